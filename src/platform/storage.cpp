/*
 * Stores files so that a crash in the middle of a save leaves the old content whole, and keeps
 * typed preferences in one such JSON file. DataFolder and Preferences turn a save into a path and
 * bytes. These go straight to replace_file_atomically() or, when a FileWriter is set, into its
 * queue, from which one thread calls the same function. The outcomes gather as reports, which
 * SaveHealth turns into log lines and notices. The queue, the failed jobs and the reports are
 * shared between threads and touched only under the writer's mutex. DataFolder waits for the queue
 * before it reads, removes or renames a file.
 */
#include "platform/storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/log.h"

namespace tv {

namespace fs = std::filesystem;

// The temporary name is fixed, so two writes of one file must not overlap; FileWriter keeps to
// this by running its jobs one at a time.
int replace_file_atomically(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  // A failure here is not looked at, because the open below then fails and gives the reason.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  fs::path temporary = file;
  temporary += ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  // One write may take only part of the bytes: with 10 to write and 4 taken, the next call starts
  // at offset 4 with 6 left. An interrupted call changes neither `done` nor `error` and is simply
  // repeated. Empty content skips the loop and gives an empty file.
  for (std::size_t done = 0; done < bytes.size() && !error;) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // The sync must come before the rename, or a power loss could leave the final name on content
  // that never reached the disk.
  if (!error && ::fsync(fd) != 0) error = errno;
  // Closed even after an error, so the descriptor is not leaked; the first error is the one kept.
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error) {
    fs::remove(temporary, ec);
    return error;
  }
  // The rename itself reaches the disk with the folder.
  int dir =
      ::open(file.has_parent_path() ? file.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // By now the file is already replaced, so trouble with syncing the folder does not turn the
  // result into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

bool write_file_atomically(const fs::path& file, std::string_view bytes) {
  int error = replace_file_atomically(file, bytes);
  if (error) warningf("Cannot write {}: {}", file.string(), std::strerror(error));
  return error == 0;
}

std::optional<std::string> read_whole_file(const fs::path& file, std::string* why) {
  auto fail = [&](std::string reason) -> std::optional<std::string> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // Opened without blocking (a named pipe would wait for a writer), then checked to be a regular
  // file: a folder reports a size that is no length at all.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // `st` starts zeroed, so after a failed fstat this is false and the second message is used.
    bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return fail(folder ? "it is a folder, not a file" : "it is not a regular file");
  }
  // Checked before the buffer is made, so a huge file costs no memory. The shift by 20 turns bytes
  // into MiB, here 256.
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxReadBytes) {
    ::close(fd);
    return fail(fmt::format("it is larger than {} MiB", kMaxReadBytes >> 20));
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  // Only a read of 0 bytes proves the end, so a full buffer is enlarged before the next read. A
  // 100-byte file fills its 100 bytes, the buffer grows to 65636, the next read gives 0 and the
  // final resize trims it back to 100.
  for (;;) {
    if (done == bytes.size()) {
      // Whatever grew meanwhile is read too, up to the limit.
      if (bytes.size() >= kMaxReadBytes) break;
      bytes.resize(std::min<std::size_t>(kMaxReadBytes, bytes.size() + 65536));
    }
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close() may change errno.
      int error = errno;
      ::close(fd);
      return fail(std::strerror(error));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

// ---------------------------------------------------------------------------------------------

FileWriter::FileWriter() : thread_([this] { run(); }) {}

// finish() comes first so that pending jobs are written. The flag is set under the mutex so that
// the thread cannot miss the wake-up between testing its condition and going to sleep.
FileWriter::~FileWriter() {
  finish();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Only the last queued job is compared: A, B, A stays three jobs, and one more A then replaces the
// third.
void FileWriter::write(fs::path file, std::function<std::string()> make_bytes) {
  {
    std::lock_guard lock(mutex_);
    // An older failed write of this file is dropped, or retry_failed() could later put its stale
    // content over this one.
    failed_.erase(file);
    // Only the newest content of a file matters; replacing the last job keeps the order of the
    // files' writes as they were handed over.
    if (!queue_.empty() && queue_.back().file == file)
      queue_.back() = Job{std::move(file), std::move(make_bytes), {}};
    else
      queue_.push_back(Job{std::move(file), std::move(make_bytes), {}});
  }
  wake_.notify_one();
}

// An empty queue is not enough, since run() takes a job out before writing it; `busy_` covers that
// time. Failed jobs are not waited for and stay in `failed_`.
void FileWriter::finish() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

// The jobs keep their finished bytes, so nothing is encoded twice. A file is never in both
// `failed_` and `queue_`, as write() erases it from the one and run() checks the other, so a retry
// cannot overtake newer content.
void FileWriter::retry_failed() {
  {
    std::lock_guard lock(mutex_);
    for (auto& [file, job] : failed_) queue_.push_back(std::move(job));
    failed_.clear();
  }
  wake_.notify_one();
}

bool FileWriter::has_failed() const {
  std::lock_guard lock(mutex_);
  return !failed_.empty();
}

std::vector<WriteReport> FileWriter::take_reports() {
  std::lock_guard lock(mutex_);
  return std::exchange(reports_, {});
}

// The mutex is held except while the bytes are made and written, so write() on another thread does
// not wait for the disk.
void FileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    // Reached with an empty queue only after a stop, so jobs still queued at that time are written
    // first.
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    // A retried job already has its bytes. A job without a maker writes an empty file.
    if (!job.bytes) job.bytes = job.make_bytes ? job.make_bytes() : std::string();
    // Lets go of the snapshot held by the maker, as its result is now in `bytes`.
    job.make_bytes = nullptr;
    int error = replace_file_atomically(job.file, *job.bytes);
    lock.lock();
    // Cleared under the same lock that adds the report and keeps the failed job, so whoever
    // returns from finish() finds both in place.
    busy_ = false;
    reports_.push_back({job.file, error});
    // Kept for a retry unless a newer write of the file came meanwhile.
    if (error && std::none_of(queue_.begin(), queue_.end(), [&](const Job& j) { return j.file == job.file; }))
      failed_[job.file] = std::move(job);
    if (queue_.empty()) done_.notify_all();
  }
}

// ---------------------------------------------------------------------------------------------

std::string SaveHealth::reason_text(int error) {
  switch (error) {
    case ENOSPC:
      return "no space left on the disk";
    case EDQUOT:
      return "the disk quota is used up";
    case EROFS:
      return "the disk is read-only";
    case EACCES:
    case EPERM:
      return "the data folder may not be written to";
    case EISDIR:
      return "a folder stands where a save file belongs";
    case EIO:
      return "the disk reports an error";
    default: {
      std::string text = std::strerror(error);
      // The text follows a colon, so "File too large" becomes "file too large". The cast is needed
      // because tolower() is undefined for negative char values.
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

// `failing_` holds the last error of each file that is not yet written. If A and B both fail with
// ENOSPC, there is one log line and one notice. A success of A alone says nothing; the success of
// B empties the map and clears `shown_`, so the next failure gives a notice again.
std::optional<std::string> SaveHealth::take(const std::vector<WriteReport>& reports) {
  std::optional<std::string> notice;
  for (const WriteReport& r : reports) {
    auto was = failing_.find(r.file);
    if (r.error == 0) {
      if (was == failing_.end()) continue;
      failing_.erase(was);
      if (failing_.empty()) {
        infof("Saving works again ({} written)", r.file.filename().string());
        shown_ = 0;
      }
      continue;
    }
    // Looked up before this file's error is stored, or the entry would find itself. The search
    // covers all files, so a second file failing for the same reason is not logged.
    bool known =
        std::any_of(failing_.begin(), failing_.end(), [&](const auto& f) { return f.second == r.error; });
    failing_[r.file] = r.error;
    if (!known) warningf("Cannot save {}: {}", r.file.filename().string(), std::strerror(r.error));
    // Compared with the last notice only, so ENOSPC, EIO, ENOSPC gives three. Within one batch the
    // latest change is the one returned.
    if (r.error != shown_) {
      shown_ = r.error;
      notice = "Your progress cannot be saved: " + reason_text(r.error);
    }
  }
  return notice;
}

fs::path default_data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative path is passed over, since it would make the folder depend on where the game was
  // started.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "tolvane";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "share" / "tolvane";
  return fs::current_path() / "tolvane-data";
}

DataFolderLock::Outcome DataFolderLock::take(const fs::path& root, std::unique_ptr<DataFolderLock>& lock,
                                             std::string& why) {
  // A lock already held is let go first. flock() ties a lock to the opened file, so opening the
  // same one again would otherwise collide with our own. After any failure `lock` is null.
  lock.reset();
  std::error_code ec;
  fs::create_directories(root, ec);
  fs::path file = root / kFileName;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // flock() also works on a file opened for reading, so an existing lock file that may not be
  // written can still be locked.
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return Outcome::Unavailable;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved before close() can change it, as it decides between InUse and Unavailable.
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      why = "another copy of the game is using it";
      return Outcome::InUse;
    }
    why = std::strerror(error);
    return Outcome::Unavailable;
  }
  lock.reset(new DataFolderLock(fd));
  return Outcome::Taken;
}

// Closing the descriptor gives the lock back; the file itself stays in the folder.
DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

DataFolder::DataFolder(fs::path root) : root_(std::move(root)) {
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (ec) warningf("Cannot create the data folder {}: {}", root_.string(), ec.message());
}

// One leading slash is cut off, because joining a path with "/save" would give "/save" itself and
// not a file under the root. "/save" and "save" therefore name the same file, while "//save" still
// holds a slash and is refused, as is "/" alone.
fs::path DataFolder::path_of(std::string_view name) const {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  // Only plain names: no folders, no way out of the data folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    warningf("Refused data file name \"{}\"", name);
    return {};
  }
  return root_ / fs::path(std::string(name));
}

// Calling it again keeps the first writer and its queue.
void DataFolder::write_in_background() {
  if (!writer_) writer_ = std::make_shared<FileWriter>();
}

void DataFolder::finish_writes() const {
  if (writer_) writer_->finish();
}

bool DataFolder::exists(std::string_view name) const {
  fs::path p = path_of(name);
  finish_writes();
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// The bytes are copied because the view may be gone when the writer thread runs. The maker gives
// its copy away, so it can be called only once.
bool DataFolder::create(std::string_view name, std::string_view bytes) const {
  return create_with(name, [copy = std::string(bytes)]() mutable { return std::move(copy); });
}

bool DataFolder::create_with(std::string_view name, std::function<std::string()> make_bytes) const {
  fs::path p = path_of(name);
  if (p.empty()) return false;
  if (writer_) {
    writer_->write(std::move(p), std::move(make_bytes));
    return true;
  }
  return write_file_atomically(p, make_bytes());
}

std::optional<std::string> DataFolder::open(std::string_view name) const {
  fs::path p = path_of(name);
  if (p.empty()) return std::nullopt;
  finish_writes();
  return read_whole_file(p);
}

// Without the wait, a write still in the queue would bring the file back after its removal.
bool DataFolder::remove(std::string_view name) const {
  fs::path p = path_of(name);
  finish_writes();
  std::error_code ec;
  return !p.empty() && fs::remove(p, ec);
}

void DataFolder::move_aside_damaged(std::string_view name, std::string_view why) const {
  fs::path p = path_of(name);
  if (p.empty()) return;
  finish_writes();
  auto copy = [&](int n) {
    fs::path c = p;
    c += ".damaged";
    if (n > 0) c += "." + std::to_string(n);
    return c;
  };
  // The older copies move one number on; the oldest beyond the last kept goes.
  std::error_code ec;
  fs::remove(copy(kDamagedCopies - 1), ec);
  // Runs from the oldest down so that each target is free. With five copies kept, ".damaged.4"
  // goes, then .3 becomes .4, .2 becomes .3, .1 becomes .2 and ".damaged" becomes ".damaged.1".
  for (int n = kDamagedCopies - 2; n >= 0; --n)
    if (fs::exists(fs::symlink_status(copy(n), ec))) fs::rename(copy(n), copy(n + 1), ec);
  fs::path aside = copy(0);
  ec.clear();
  fs::rename(p, aside, ec);
  if (ec)
    warningf("{} cannot be read ({}) and cannot be moved aside: {}", p.filename().string(), why,
             ec.message());
  else
    warningf("{} cannot be read ({}); kept as {} and ignored", p.filename().string(), why,
             aside.filename().string());
  set_aside_.push_back(p.filename().string());
}

std::vector<std::string> DataFolder::take_set_aside() const {
  return std::exchange(set_aside_, {});
}

// ---------------------------------------------------------------------------------------------

Preferences::Preferences(fs::path file) : file_(std::move(file)) {
  load();
}

std::vector<std::string> Preferences::take_set_aside() {
  if (source_ != Source::Damaged || damage_told_) return {};
  damage_told_ = true;
  return {file_.filename().string()};
}

const Preferences::Value* Preferences::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

// Nothing is converted between types: a key holding the float 3.0 reads 0 here.
int Preferences::get_int(std::string_view key) const {
  const Value* v = find(key);
  return v && v->kind == Value::Kind::Int ? v->i : 0;
}

float Preferences::get_float(std::string_view key) const {
  const Value* v = find(key);
  return v && v->kind == Value::Kind::Float ? v->f : 0.0f;
}

std::string Preferences::get_string(std::string_view key) const {
  const Value* v = find(key);
  return v && v->kind == Value::Kind::Text ? v->s : std::string();
}

// Setting an equal value leaves the store clean and so causes no write. Floats are compared by
// their bits, so a change from 0.0 to -0.0 counts.
void Preferences::set(std::string_view key, Value value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
  } else {
    const Value& old = it->second;
    if (old.kind == value.kind && old.i == value.i && old.s == value.s &&
        std::memcmp(&old.f, &value.f, sizeof(float)) == 0)
      return;
    it->second = std::move(value);
  }
  dirty_ = true;
}

void Preferences::set_int(std::string_view key, int value) {
  set(key, Value{Value::Kind::Int, value, 0.0f, {}});
}

// JSON has no form for NaN or infinity, so such a value could not be read back.
void Preferences::set_float(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    warningf("Preference {} refused a value that is not a finite number", key);
    return;
  }
  set(key, Value{Value::Kind::Float, 0, value, {}});
}

void Preferences::set_string(std::string_view key, std::string_view value) {
  set(key, Value{Value::Kind::Text, 0, 0.0f, std::string(value)});
}

bool Preferences::has_key(std::string_view key) const {
  return find(key) != nullptr;
}

// Unlike get_int(), this tells a stored 0 from a missing key.
std::optional<int> Preferences::find_int(std::string_view key) const {
  const Value* v = find(key);
  if (!v || v->kind != Value::Kind::Int) return std::nullopt;
  return v->i;
}

std::optional<float> Preferences::find_float(std::string_view key) const {
  const Value* v = find(key);
  if (!v || v->kind != Value::Kind::Float) return std::nullopt;
  return v->f;
}

std::optional<std::string> Preferences::find_string(std::string_view key) const {
  const Value* v = find(key);
  if (!v || v->kind != Value::Kind::Text) return std::nullopt;
  return v->s;
}

void Preferences::delete_key(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void Preferences::delete_all() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

// Returns false only for a damaged file. An absent file or an empty path gives an empty store and
// true.
bool Preferences::load() {
  values_.clear();
  source_ = Source::Absent;
  if (file_.empty()) return true;
  std::error_code ec;
  // Looks at a link itself, so one with a missing target is handled as damaged and not as absent.
  if (!fs::exists(fs::symlink_status(file_, ec))) return true;
  // Values already read from earlier tables are dropped too, so a damaged file never gives half a
  // store.
  auto damaged = [&](const std::string& why) {
    values_.clear();
    source_ = Source::Damaged;
    DataFolder(file_.parent_path()).move_aside_damaged(file_.filename().string(), why);
    return false;
  };
  std::string why;
  auto text = read_whole_file(file_, &why);
  if (!text) return damaged(why);
  // With exceptions turned off, a syntax error gives a discarded value, tested on the next line.
  nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return damaged("not a preference file");
  std::vector<std::string> refused;
  // Values outside the three tables (written there by hand) are read by nobody: say so.
  for (const auto& [key, value] : doc.items())
    if (key != "int" && key != "float" && key != "text")
      warningf("{}: \"{}\" stands outside the int, float and text tables; it is ignored",
               file_.filename().string(), key);
  for (const char* section : {"int", "float", "text"}) {
    if (!doc.contains(section)) continue;
    const auto& table = doc[section];
    if (!table.is_object()) return damaged(std::string("\"") + section + "\" is not a table");
    for (const auto& [key, value] : table.items()) {
      Value v;
      // The first letter of the table's name picks the type. Unsigned numbers are tested as such,
      // since a huge one would turn negative as int64. 2147483647 is kept; 2147483648 and 1.0 are
      // refused.
      if (section[0] == 'i' && value.is_number_integer() &&
          (value.is_number_unsigned()
               ? value.get<std::uint64_t>() <= INT32_MAX
               : value.get<std::int64_t>() >= INT32_MIN && value.get<std::int64_t>() <= INT32_MAX)) {
        v.kind = Value::Kind::Int;
        v.i = value.get<int>();
      } else if (section[0] == 'f' && value.is_number() && std::isfinite(value.get<double>()) &&
                 std::fabs(value.get<double>()) <= static_cast<double>(FLT_MAX)) {
        // Whole numbers are welcome here, so 3 reads as 3.0, while 1e39 lies beyond the float
        // range and is refused.
        v.kind = Value::Kind::Float;
        v.f = value.get<float>();
      } else if (section[0] == 't' && value.is_string()) {
        v.kind = Value::Kind::Text;
        v.s = value.get<std::string>();
      } else {
        // One bad value costs only itself: the rest of the store is kept.
        refused.push_back(key);
        continue;
      }
      // A key found in two tables keeps the later one's value, in the order int, float, text.
      values_[key] = std::move(v);
    }
  }
  source_ = Source::Read;
  if (!refused.empty()) {
    std::string list;
    for (const auto& k : refused) list += (list.empty() ? "" : ", ") + k;
    warningf("{}: refused {} (not a valid value of its type); the default is used", file_.filename().string(),
             list);
  }
  return true;
}

void Preferences::flush() {
  if (!dirty_ || file_.empty()) return;
  nlohmann::json doc = {{"int", nlohmann::json::object()},
                        {"float", nlohmann::json::object()},
                        {"text", nlohmann::json::object()}};
  for (const auto& [key, v] : values_) {
    switch (v.kind) {
      case Value::Kind::Int:
        doc["int"][key] = v.i;
        break;
      case Value::Kind::Float:
        doc["float"][key] = v.f;
        break;
      case Value::Kind::Text:
        doc["text"][key] = v.s;
        break;
    }
  }
  // Invalid UTF-8 in a text value is replaced rather than failing the whole write.
  std::string bytes = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (writer_) {
    // A failed write stays with the writer, which tries it again.
    writer_->write(file_, [bytes = std::move(bytes)]() mutable { return std::move(bytes); });
    dirty_ = false;
  } else if (write_file_atomically(file_, bytes)) {
    // After a failed direct write the store stays dirty, so a later flush tries again.
    dirty_ = false;
  }
}

// The time is noted before the attempt, so a failing write is also tried only once per interval.
// With an interval of 1 and a last write at 10.0, a call at 10.4 waits and one at 11.0 writes. The
// very low starting time makes the first change due at once.
void Preferences::flush_if_due(double real_time_now, double min_interval) {
  if (!dirty_ || real_time_now - last_write_ < min_interval) return;
  last_write_ = real_time_now;
  flush();
}

}  // namespace tv
