#pragma once
// The persistent-data folder and the preference store.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tv {

// Writes `bytes` to `file` atomically: a temporary file beside it, flushed and synced, then renamed
// over it. On failure the old file stays whole and the errno value is returned (0 on success).
int replace_file_atomically(const std::filesystem::path& file, std::string_view bytes);
// The same, with a warning logged on failure.
bool write_file_atomically(const std::filesystem::path& file, std::string_view bytes);
// The whole content of a regular file; nullopt for anything else (a folder, a device, a missing or
// unreadable file, one larger than kMaxReadBytes), with the reason in `why` when given.
inline constexpr std::uintmax_t kMaxReadBytes = 256u << 20;
std::optional<std::string> read_whole_file(const std::filesystem::path& file, std::string* why = nullptr);

// What became of one background write.
struct WriteReport {
  std::filesystem::path file;
  int error = 0;  // 0: written; else the errno value of the failure
};

// Writes files on its own thread, one after another in the order they were handed over, so that
// the frame never waits for the disk. A write handed over while the same file's previous one is
// still the last in the queue replaces it (only the newest content matters). A write that fails
// is kept and tried again by retry_failed() until it succeeds or a newer one replaces it.
// Destroying the writer completes every pending write.
class FileWriter {
 public:
  FileWriter();
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // `make_bytes` runs on the writer thread: hand over a snapshot, and encode it there.
  void write(std::filesystem::path file, std::function<std::string()> make_bytes);
  // Blocks until everything handed over so far has been written or has failed.
  void finish();
  // Hands the failed writes over again.
  void retry_failed();
  bool has_failed() const;
  // Outcomes since the last call, in order.
  std::vector<WriteReport> take_reports();

 private:
  struct Job {
    std::filesystem::path file;
    std::function<std::string()> make_bytes;
    std::optional<std::string> bytes;  // made once, kept for retries
  };
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> queue_;
  std::map<std::filesystem::path, Job> failed_;
  std::vector<WriteReport> reports_;
  bool busy_ = false, stop_ = false;
  std::thread thread_;
};

// Turns write outcomes into what the player and the log are told: each failure reason is logged
// once until saving works again, and a notice is due the first time saving fails and whenever the
// reason changes.
class SaveHealth {
 public:
  // The notice to show now, if one is due.
  std::optional<std::string> take(const std::vector<WriteReport>& reports);
  bool failing() const { return !failing_.empty(); }
  // "no space left on the disk" and the like: the end of "Your progress cannot be saved: ...".
  static std::string reason_text(int error);

 private:
  std::map<std::filesystem::path, int> failing_;  // file -> reason
  int shown_ = 0;                                 // reason of the last notice
};

// The default data folder: $XDG_DATA_HOME/tolvane, else ~/.local/share/tolvane.
std::filesystem::path default_data_folder();

// One running copy of the game per data folder: an advisory lock on a file in the folder, which
// the system lets go when the process ends, however it ends (a crash never leaves it held).
class DataFolderLock {
 public:
  enum class Outcome { Taken, InUse, Unavailable };
  // Takes the lock of `root`, creating the folder and its lock file when needed. InUse: another
  // process holds it. Unavailable: it cannot be taken (a read-only folder, a file system without
  // locks); `why` says why, and the caller may go on without it.
  static Outcome take(const std::filesystem::path& root, std::unique_ptr<DataFolderLock>& lock,
                      std::string& why);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  static constexpr std::string_view kFileName = "tolvane.lock";

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Files in the persistent-data folder. Names may begin with "/" (they are appended to the folder's
// path as the game's records name them); a name that would leave the folder is refused.
class DataFolder {
 public:
  explicit DataFolder(std::filesystem::path root);

  // From now on, create() hands its writes to a writer thread (the other operations first wait
  // for the pending writes, so they see what was handed over).
  void write_in_background();
  const std::shared_ptr<FileWriter>& writer() const { return writer_; }
  // Blocks until every pending write is done (at exit, on a termination signal).
  void finish_writes() const;

  const std::filesystem::path& root() const { return root_; }
  // The full path of a file name, or empty when the name is not a plain file name.
  std::filesystem::path path_of(std::string_view name) const;

  bool exists(std::string_view name) const;
  // Creates (replacing) the file with `bytes`, atomically. With a writer thread, true means handed
  // over; the outcome comes back through the writer's reports.
  bool create(std::string_view name, std::string_view bytes) const;
  // The same with the bytes made by `make_bytes`, on the writer thread when there is one.
  bool create_with(std::string_view name, std::function<std::string()> make_bytes) const;
  std::optional<std::string> open(std::string_view name) const;
  bool remove(std::string_view name) const;
  // Moves an unreadable file aside as "<name>.damaged" and logs one warning saying why, so that
  // nothing the player made is overwritten unseen. Older copies move on to "<name>.damaged.1" and
  // so on; the last kDamagedCopies are kept.
  void move_aside_damaged(std::string_view name, std::string_view why) const;
  static constexpr int kDamagedCopies = 5;
  // The file names moved aside as damaged since the last call, in order, for telling the player.
  std::vector<std::string> take_set_aside() const;

 private:
  std::filesystem::path root_;
  std::shared_ptr<FileWriter> writer_;
  mutable std::vector<std::string> set_aside_;
};

// Integer, float and text values by key; an absent key reads 0, 0.0 or "".
// Kept in memory; written atomically to its file when changed (see flush_if_due) and on flush().
class Preferences {
 public:
  Preferences() = default;
  // Reads the store from `file` (absent: empty store; damaged: moved aside, warning, empty store).
  // A single value that is not of its table's type, out of its type's range or not finite is left
  // out with a warning; the others are kept.
  explicit Preferences(std::filesystem::path file);

  // How the file was found when the store was read.
  enum class Source { Absent, Read, Damaged };
  Source source() const { return source_; }
  // The file's name once when it was damaged and moved aside (then nothing), for telling the player.
  std::vector<std::string> take_set_aside();
  // Writes go through `writer` from now on (null: written on the calling thread).
  void write_through(std::shared_ptr<FileWriter> writer) { writer_ = std::move(writer); }
  const std::filesystem::path& file() const { return file_; }

  int get_int(std::string_view key) const;
  float get_float(std::string_view key) const;
  std::string get_string(std::string_view key) const;
  void set_int(std::string_view key, int value);
  void set_float(std::string_view key, float value);
  void set_string(std::string_view key, std::string_view value);
  bool has_key(std::string_view key) const;
  // The integer stored under `key`, or nullopt when there is none (absent, or another type).
  std::optional<int> find_int(std::string_view key) const;
  std::optional<float> find_float(std::string_view key) const;
  std::optional<std::string> find_string(std::string_view key) const;
  void delete_key(std::string_view key);
  void delete_all();

  bool dirty() const { return dirty_; }
  // Writes the file now if anything changed since the last write.
  void flush();
  // Writes when changed and at least `min_interval` seconds of real time passed since the last write.
  void flush_if_due(double real_time_now, double min_interval = 1.0);

 private:
  struct Value {
    enum class Kind { Int, Float, Text } kind = Kind::Int;
    int i = 0;
    float f = 0.0f;
    std::string s;
  };
  const Value* find(std::string_view key) const;
  void set(std::string_view key, Value value);
  bool load();

  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  double last_write_ = -1e9;
  Source source_ = Source::Absent;
  bool damage_told_ = false;
  std::shared_ptr<FileWriter> writer_;
};

}  // namespace tv
