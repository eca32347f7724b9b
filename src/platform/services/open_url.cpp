/*
 * Opens web and mail addresses with the desktop's own program. open_url() looks up the UrlOpener
 * module, whose open() logs and refuses what url_allowed() rejects and passes the rest to
 * launch(). The desktop launch() starts xdg-open as a separate process and returns without waiting
 * for it, so true means that the program was started, not that a page appeared.
 */
#include "platform/services/open_url.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/log.h"

extern char** environ;

namespace tv {

namespace {

// The prefix must be in lower case, since only the text's letters are folded, and only the ASCII
// ones.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The address as it may be shown in a log line: control characters escaped.
std::string printable(std::string_view address) {
  std::string out;
  // Read as unsigned, so that UTF-8 bytes above 0x7F do not turn negative and count as control
  // characters. A line feed comes out as \x0a and cannot split the log line.
  for (unsigned char c : address.substr(0, 200)) {
    if (c < 0x20 || c == 0x7F)
      out += fmt::format("\\x{:02x}", c);
    else
      out.push_back(static_cast<char>(c));
  }
  if (address.size() > 200) out += "...";
  return out;
}

}  // namespace

bool url_allowed(std::string_view address, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (address.empty()) return refuse("");
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7F) return refuse("it holds control characters");
  for (std::string_view scheme : {"https://", "http://"})
    if (starts_with_nocase(address, scheme))
      return address.size() > scheme.size() ? true : refuse("it names no host");
  // 7 is the length of "mailto:".
  if (starts_with_nocase(address, "mailto:"))
    return address.size() > 7 ? true : refuse("it names no recipient");
  return refuse("only http, https and mailto addresses are opened");
}

bool UrlOpener::open(std::string_view address) {
  if (address.empty()) return false;
  std::string why;
  if (!url_allowed(address, &why)) {
    warningf("Web address refused ({}): {}", why, printable(address));
    return false;
  }
  return launch(std::string(address));
}

bool open_url(Engine& engine, std::string_view address) {
  if (address.empty()) return false;
  if (auto* opener = engine.module<UrlOpener>()) return opener->open(address);
  warning("There is nothing to open web addresses with in this run");
  return false;
}

bool DesktopUrlOpener::launch(const std::string& address) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling and its own process group, so a Ctrl-C meant for
  // the game does not reach the browser.
  sigset_t none, handled;
  sigemptyset(&none);
  sigemptyset(&handled);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
    sigaddset(&handled, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &handled);
  posix_spawnattr_setpgroup(&attributes, 0);
  // The mask, default signals and group set above take effect only through these flags.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Keeps the child from reading the game's terminal input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::string program = "xdg-open";
  // The address is a single argument and no shell parses it, so characters such as & or ; have no
  // special meaning here.
  char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t child = 0;
  // Returns the error number itself, hence strerror(failed) rather than errno.
  const int failed = posix_spawnp(&child, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed) {
    warningf("Cannot open the web address with xdg-open: {}", std::strerror(failed));
    return false;
  }
  // xdg-open may live as long as the browser it starts: a small thread waits for it so that it
  // never lingers as a zombie, and the frame never waits.
  std::thread([child] {
    int status = 0;
    // Waits again when a signal interrupts the call.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      warningf("xdg-open could not open the web address (exit status {})", WEXITSTATUS(status));
  }).detach();
  return true;
}

}  // namespace tv
