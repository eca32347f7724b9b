#pragma once
// Build settings: values of the build (service addresses, links, ids, salts) read from a settings
// file instead of being constants in the code. The shipped file holds the documented defaults; a
// settings.json in the data folder overrides single values. Values named as secret are never logged.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tv {

class Settings {
 public:
  Settings() = default;
  // Reads `defaults` (the shipped file), then `overrides` if it exists. A file that cannot be
  // parsed is reported in one warning and skipped.
  void load(const std::filesystem::path& defaults, const std::filesystem::path& overrides);
  // Reads a JSON object of text values from a string (tests).
  bool load_text(std::string_view json, std::string_view source);

  // The value, or `fallback` when the key is not set.
  std::string get(std::string_view key, std::string_view fallback = {}) const;
  bool has(std::string_view key) const;
  void set(std::string_view key, std::string_view value) { values_[std::string(key)] = value; }
  // Secret keys: their values never appear in the log.
  static bool is_secret(std::string_view key);

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace tv
