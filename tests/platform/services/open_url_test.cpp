// Opening web addresses: what goes out to the desktop and what is refused. Accepted addresses go to
// a recording opener (no browser is started by the tests).
#include "platform/services/open_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/log.h"
#include "platform/storage.h"
#include "support/temp_folder.h"

namespace {

TEST(OpenUrl, WebAndMailAddressesGoOutAsGiven) {
  tv::LogCapture log;
  tv::RecordingUrlOpener opener;
  const std::vector<std::string> addresses = {"http://example.org", "https://example.org/path?a=1&b=two#x",
                                              "HTTPS://Example.org/",
                                              "mailto:team@example.org?subject=Hi there"};
  for (const auto& a : addresses) EXPECT_TRUE(opener.open(a)) << a;
  EXPECT_EQ(opener.opened(), addresses);
  EXPECT_TRUE(log.lines().empty());
}

TEST(OpenUrl, OtherAddressesAreRefusedWithOneWarningEach) {
  const std::vector<std::string> refused = {"javascript:x",
                                            "file:///etc/passwd",
                                            "JavaScript:alert(1)",
                                            "ftp://example.org",
                                            "data:text/html,hi",
                                            " https://x.org",
                                            "http://",
                                            "mailto:",
                                            "example.org",
                                            "https://x.org/\nrm",
                                            "https://x.org/\x01",
                                            "https://x.org/\x7f"};
  tv::RecordingUrlOpener opener;
  for (const auto& a : refused) {
    tv::LogCapture log;
    EXPECT_FALSE(opener.open(a)) << a;
    EXPECT_EQ(log.count("Web address refused"), 1) << a;
    EXPECT_FALSE(tv::url_allowed(a));
  }
  EXPECT_TRUE(opener.opened().empty());
}

TEST(OpenUrl, AnEmptyAddressDoesNothingQuietly) {
  tv::LogCapture log;
  tv::RecordingUrlOpener opener;
  EXPECT_FALSE(opener.open(""));
  EXPECT_TRUE(opener.opened().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST(OpenUrl, TheDesktopOpenerRefusesBeforeLaunchingAnything) {
  // Only refusals here: an accepted address would start a real browser.
  tv::LogCapture log;
  tv::DesktopUrlOpener desktop;
  EXPECT_FALSE(desktop.open("javascript:x"));
  EXPECT_FALSE(desktop.open("file:///etc/passwd"));
  EXPECT_FALSE(desktop.open(""));
  EXPECT_EQ(log.count("Web address refused"), 2);
}

// The desktop opener starts xdg-open itself, with no shell between: here a stand-in xdg-open on the
// PATH writes down the arguments it was given instead of starting a browser.
TEST(OpenUrl, TheDesktopOpenerPassesTheAddressAsOneArgument) {
  tvtest::TempFolder folder;
  const auto script = folder.path() / "xdg-open";
  const auto record = folder.path() / "arguments";
  ASSERT_TRUE(tv::write_file_atomically(
      script,
      "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/arguments.tmp\"\n"
      "mv \"$(dirname \"$0\")/arguments.tmp\" \"$(dirname \"$0\")/arguments\"\n"));
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder.path().string() + ":" + old_path).c_str(), 1);

  // Spaces, quotes and shell syntax stay inside the one argument and run nothing.
  const std::string address = "https://example.org/a b?q='x';touch${IFS}pwned&$(touch pwned)";
  tv::DesktopUrlOpener desktop;
  const bool launched = desktop.open(address);
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(launched);

  std::optional<std::string> got;
  for (int i = 0; i < 200 && !(got = tv::read_whole_file(record)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "[" + address + "]");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(OpenUrl, NoXdgOpenIsOneWarning) {
  tvtest::TempFolder empty;
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", empty.path().c_str(), 1);
  tv::LogCapture log;
  const bool launched = tv::DesktopUrlOpener().open("https://example.org");
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(launched);
  EXPECT_EQ(log.count("Cannot open the web address"), 1);
}

}  // namespace
