#pragma once
// The persistent-data folder and the preference store.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Writes `bytes` to `file` atomically: a temporary file beside it, flushed, then renamed over it.
// On failure the old file stays whole and false is returned (with a warning logged).
bool write_file_atomically(const std::filesystem::path& file, std::string_view bytes);
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// The default data folder: $XDG_DATA_HOME/tolvane, else ~/.local/share/tolvane.
std::filesystem::path default_data_folder();

// Files in the persistent-data folder. Names may begin with "/" (they are appended to the folder's
// path as the game's records name them); a name that would leave the folder is refused.
class DataFolder {
 public:
  explicit DataFolder(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  // The full path of a file name, or empty when the name is not a plain file name.
  std::filesystem::path path_of(std::string_view name) const;

  bool exists(std::string_view name) const;
  // Creates (replacing) the file with `bytes`, atomically.
  bool create(std::string_view name, std::string_view bytes) const;
  std::optional<std::string> open(std::string_view name) const;
  bool remove(std::string_view name) const;
  // Moves an unreadable file aside as "<name>.damaged" (replacing an older one) and logs one
  // warning saying why, so that nothing the player made is overwritten unseen.
  void move_aside_damaged(std::string_view name, std::string_view why) const;

 private:
  std::filesystem::path root_;
};

// Integer, float and text values by key; an absent key reads 0, 0.0 or "".
// Kept in memory; written atomically to its file when changed (see flush_if_due) and on flush().
class Preferences {
 public:
  Preferences() = default;
  // Reads the store from `file` (absent: empty store; damaged: moved aside, warning, empty store).
  explicit Preferences(std::filesystem::path file);

  int get_int(std::string_view key) const;
  float get_float(std::string_view key) const;
  std::string get_string(std::string_view key) const;
  void set_int(std::string_view key, int value);
  void set_float(std::string_view key, float value);
  void set_string(std::string_view key, std::string_view value);
  bool has_key(std::string_view key) const;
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
};

}  // namespace tv
