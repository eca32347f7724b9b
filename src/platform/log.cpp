/*
 * Sends each line under one mutex to a single process-wide sink, which holds the log file and the
 * innermost live capture. Captures form a stack through previous_, so they must be destroyed in
 * the reverse order of their creation. A quiet capture ends the line's journey early: it reaches
 * neither stderr nor the file.
 */
#include "platform/log.h"

#include <cstdio>
#include <fstream>
#include <mutex>

namespace tv {
namespace {

struct LogSink {
  std::mutex mutex;
  std::ofstream file;
  LogCapture* capture = nullptr;
};

LogSink& sink() {
  // Built on first use, so code running during static initialisation can already log.
  static LogSink instance;
  return instance;
}

const char* prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "";
    case LogLevel::Warning:
      return "warning: ";
    case LogLevel::Error:
      return "error: ";
  }
  return "";
}

}  // namespace

void open_log_file(const std::filesystem::path& file) {
  LogSink& s = sink();
  std::lock_guard lock(s.mutex);
  s.file.close();
  s.file.open(file, std::ios::out | std::ios::trunc);
}

void close_log_file() {
  LogSink& s = sink();
  std::lock_guard lock(s.mutex);
  s.file.close();
}

void log(LogLevel level, std::string_view line) {
  LogSink& s = sink();
  std::lock_guard lock(s.mutex);
  std::string text = std::string(prefix(level)) + std::string(line);
  // A line is one line: embedded newlines would split it in the log.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  if (s.capture) {
    s.capture->lines_.push_back(text);
    if (s.capture->quiet()) return;
  }
  // With a file open, Info goes only there; warnings and errors go to both.
  if (level != LogLevel::Info || !s.file.is_open()) std::fprintf(stderr, "%s\n", text.c_str());
  if (s.file.is_open()) {
    s.file << text << '\n';
    // Flushed per line so that a crash loses nothing already logged.
    s.file.flush();
  }
}

LogCapture::LogCapture() {
  LogSink& s = sink();
  std::lock_guard lock(s.mutex);
  previous_ = s.capture;
  s.capture = this;
}

LogCapture::~LogCapture() {
  LogSink& s = sink();
  std::lock_guard lock(s.mutex);
  s.capture = previous_;
}

int LogCapture::count(std::string_view text) const {
  int n = 0;
  for (const auto& line : lines_)
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace tv
