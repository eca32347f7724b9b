#pragma once
// Diagnostics: single warning lines to stderr and to the log file in the data folder.
#include <fmt/format.h>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

enum class LogLevel { Info, Warning, Error };

// Opens (replacing the previous run's) the log file; without it, lines go to stderr only.
void open_log_file(const std::filesystem::path& file);
void close_log_file();

void log(LogLevel level, std::string_view line);
inline void info(std::string_view line) {
  log(LogLevel::Info, line);
}
inline void warning(std::string_view line) {
  log(LogLevel::Warning, line);
}
inline void error(std::string_view line) {
  log(LogLevel::Error, line);
}

template <class... Args>
void warningf(fmt::format_string<Args...> fmt, Args&&... args) {
  warning(fmt::format(fmt, std::forward<Args>(args)...));
}
template <class... Args>
void infof(fmt::format_string<Args...> fmt, Args&&... args) {
  info(fmt::format(fmt, std::forward<Args>(args)...));
}

// Collects every line logged while it lives (tests read what was said).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // Number of captured lines containing `text`.
  int count(std::string_view text) const;
  bool contains(std::string_view text) const { return count(text) > 0; }
  void clear() { lines_.clear(); }
  // Quiet captures keep lines off stderr.
  void set_quiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }

 private:
  friend void log(LogLevel, std::string_view);
  std::vector<std::string> lines_;
  LogCapture* previous_ = nullptr;
  bool quiet_ = true;
};

}  // namespace tv
