// Preferences and the data folder: across a restart, damaged files, atomic replacement.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/log.h"
#include "platform/storage.h"
#include "support/headless.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(Preferences, SurviveARestartOfTheProgram) {
  tvtest::TempFolder dir;
  {
    // The inner block ends the first run before the second opens the same folder, as a restart
    // would; whatever the second one reads has come from disk.
    tvtest::Headless first(dir.path(), {});
    auto& prefs = first.engine().prefs();
    // An absent key reads as zero or as an empty text, depending on the getter.
    EXPECT_EQ(prefs.get_int("LastLevelOpened"), 0);
    EXPECT_EQ(prefs.get_float("TotalAirTime"), 0.0f);
    EXPECT_EQ(prefs.get_string("VantleID"), "");
    prefs.set_int("LastLevelOpened", 7);
    prefs.set_float("TotalAirTime", 12.5f);
    // The letter outside ASCII, the quotes and the line break would come back changed if the file
    // were written without proper escaping.
    prefs.set_string("LastOpened", "Zoë \"quoted\"\n");
    first.frames(2);
  }
  tvtest::Headless second(dir.path(), {});
  auto& prefs = second.engine().prefs();
  EXPECT_EQ(prefs.get_int("LastLevelOpened"), 7);
  EXPECT_EQ(prefs.get_float("TotalAirTime"), 12.5f);
  EXPECT_EQ(prefs.get_string("LastOpened"), "Zoë \"quoted\"\n");
  // A key read as another type reads as absent.
  EXPECT_EQ(prefs.get_int("TotalAirTime"), 0);
}

TEST(Preferences, WrittenAtMostAboutOnceASecondWhenChanged) {
  tvtest::TempFolder dir;
  fs::path file = dir.path() / "p.json";
  tv::Preferences prefs(file);
  prefs.set_int("a", 1);
  // The caller passes the time in seconds, so the test needs no waiting. The change at 10.0 is
  // written at once, the one at 10.5 comes half a second after that write and is held back, and at
  // 11.1 more than a second has passed, so 2 reaches the file.
  prefs.flush_if_due(10.0);
  EXPECT_TRUE(fs::exists(file));
  prefs.set_int("a", 2);
  prefs.flush_if_due(10.5);
  // A new Preferences object reads the file itself, and so shows what is on disk and not what
  // prefs holds in memory.
  EXPECT_EQ(tv::Preferences(file).get_int("a"), 1);
  prefs.flush_if_due(11.1);
  EXPECT_EQ(tv::Preferences(file).get_int("a"), 2);
  EXPECT_FALSE(prefs.dirty());
}

// The third case is valid JSON but has a list where a table belongs. That counts as damage to the
// whole file, unlike a single bad value inside a table, which costs just that key.
TEST(Preferences, DamagedFileIsMovedAsideWithOneWarning) {
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"garbage", "\x01\x02not json"},
      {"truncated", "{\"int\": {\"a\": 1"},
      {"not a table", "{\"int\": [1, 2]}"},
  };
  for (const Case& c : cases) {
    tvtest::TempFolder dir;
    fs::path file = dir.path() / "preferences.json";
    std::ofstream(file) << c.content;
    tv::LogCapture log;
    // The constructor both reads the file and moves it aside, so everything checked below has
    // happened by the time it returns.
    tv::Preferences prefs(file);
    EXPECT_EQ(prefs.source(), tv::Preferences::Source::Damaged) << c.name;
    EXPECT_EQ(prefs.get_int("a"), 0) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_TRUE(fs::exists(dir.path() / "preferences.json.damaged")) << c.name;
    EXPECT_FALSE(fs::exists(file)) << c.name;
    // The store stays usable after the damage, and a new file is written under the old name, which
    // the move left free.
    prefs.set_int("a", 3);
    prefs.flush();
    EXPECT_EQ(tv::Preferences(file).get_int("a"), 3) << c.name;
  }
}

// The numbers sit just outside what the types can hold: 1e39 is beyond the largest float, about
// 3.4e38, yet fits a double, and -2147483649 is one below the smallest 32-bit int. A reader that
// narrowed them without a check would store infinity or a wrapped number.
TEST(Preferences, ABadValueIsRefusedAloneAndNeverWrittenAsNull) {
  struct Case {
    const char* name;
    const char* section;
    const char* value;
  } cases[] = {
      {"float beyond a float", "float", "1e39"},
      {"negative float beyond a float", "float", "-1e39"},
      {"null float", "float", "null"},
      {"int beyond an int", "int", "99999999999"},
      {"huge unsigned int", "int", "18446744073709551615"},
      {"int below an int", "int", "-2147483649"},
      {"text in the int table", "int", "\"one\""},
      {"number in the text table", "text", "5"},
  };
  for (const Case& c : cases) {
    tvtest::TempFolder dir;
    fs::path file = dir.path() / "preferences.json";
    // Puts the bad value beside a good one in its own table. The first case gives {"int":
    // {"NewVersion": 20}, "float": {"TotalAirTime": 2.5, "bad": 1e39}, "text": {"VantleID": "x"}}.
    // The good neighbours must all survive.
    std::ofstream(file) << "{\"int\": {\"NewVersion\": 20"
                        << (std::string(c.section) == "int" ? ", \"bad\": " : "")
                        << (std::string(c.section) == "int" ? c.value : "")
                        << "}, \"float\": {\"TotalAirTime\": 2.5"
                        << (std::string(c.section) == "float" ? std::string(", \"bad\": ") + c.value : "")
                        << "}, \"text\": {\"VantleID\": \"x\""
                        << (std::string(c.section) == "text" ? std::string(", \"bad\": ") + c.value : "")
                        << "}}";
    tv::LogCapture log;
    tv::Preferences prefs(file);
    EXPECT_EQ(prefs.source(), tv::Preferences::Source::Read) << c.name;
    EXPECT_FALSE(prefs.has_key("bad")) << c.name;
    EXPECT_EQ(prefs.find_int("NewVersion"), 20) << c.name;
    EXPECT_EQ(prefs.get_float("TotalAirTime"), 2.5f) << c.name;
    EXPECT_EQ(prefs.get_string("VantleID"), "x") << c.name;
    // Asserted, since the next check reads the first line and needs one to exist.
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_NE(log.lines()[0].find("bad"), std::string::npos) << log.lines()[0];
    EXPECT_FALSE(fs::exists(dir.path() / "preferences.json.damaged")) << c.name;
    // Written back, the store reads whole again: nothing became null.
    prefs.set_float("TotalAirTime", 3.5f);
    // JSON has no number for infinity, and a writer that put null in its place would leave a value
    // the next start has to refuse.
    prefs.set_float("Infinite", std::numeric_limits<float>::infinity());
    prefs.flush();
    std::string written = tv::read_whole_file(file).value_or("");
    EXPECT_EQ(written.find("null"), std::string::npos) << c.name << ": " << written;
    log.clear();
    tv::Preferences again(file);
    EXPECT_EQ(again.get_float("TotalAirTime"), 3.5f) << c.name;
    // The message after << is evaluated only when the check fails, and then the log has a first
    // line to show.
    EXPECT_TRUE(log.lines().empty()) << c.name << ": " << log.lines().front();
  }
}

TEST(ReadWholeFile, OnlyRegularFilesAreRead) {
  tvtest::TempFolder dir;
  fs::create_directories(dir.path() / "folder");
  // The link points to its own name, so following it ends in the system's error for too many
  // links.
  fs::create_symlink("loop", dir.path() / "loop");
  // Opening a pipe for reading normally blocks until someone opens it for writing, and /dev/zero
  // never reaches an end. The kind of file therefore has to be checked before reading, or the test
  // would hang here.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    fs::path file;
    const char* why;
  } cases[] = {
      {"folder", dir.path() / "folder", "it is a folder, not a file"},
      {"symlink loop", dir.path() / "loop", "Too many levels of symbolic links"},
      {"named pipe", dir.path() / "pipe", "it is not a regular file"},
      {"device", "/dev/zero", "it is not a regular file"},
      {"missing", dir.path() / "none", "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(tv::read_whole_file(c.file, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  std::ofstream(dir.path() / "plain") << "plain";
  EXPECT_EQ(tv::read_whole_file(dir.path() / "plain"), "plain");
}

TEST(DataFolderLock, OneHolderPerFolderUntilItLetsGo) {
  tvtest::TempFolder a, b;
  std::unique_ptr<tv::DataFolderLock> first, second, other;
  std::string why;
  using Outcome = tv::DataFolderLock::Outcome;
  // The folder "new" does not exist yet; taking the lock must cope with that.
  ASSERT_EQ(tv::DataFolderLock::take(a.path() / "new", first, why), Outcome::Taken) << why;
  // The second attempt comes from the same process, so the lock must belong to its holder and not
  // to the process.
  EXPECT_EQ(tv::DataFolderLock::take(a.path() / "new", second, why), Outcome::InUse);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(tv::DataFolderLock::take(b.path(), other, why), Outcome::Taken) << "another folder is free";
  // Destroying the holder is what releases the folder; there is no separate call for it.
  first.reset();
  EXPECT_EQ(tv::DataFolderLock::take(a.path() / "new", second, why), Outcome::Taken) << why;
}

TEST(DataFolder, DamagedCopiesAreKeptNumberedUpToALimit) {
  tvtest::TempFolder dir;
  tv::DataFolder data(dir.path());
  tv::LogCapture log;
  // Two more rounds than there are places, so the oldest copies must drop out. If the limit were
  // 3, rounds 0 to 4 would leave 4 in ".damaged", 3 in ".damaged.1" and 2 in ".damaged.2", with no
  // ".damaged.3".
  const int n = tv::DataFolder::kDamagedCopies + 2;
  for (int i = 0; i < n; ++i) {
    // Written anew in each round, because moving the file aside leaves nothing under its name.
    ASSERT_TRUE(data.create("/LevelsData.qz", "damage " + std::to_string(i)));
    data.move_aside_damaged("/LevelsData.qz", "bad");
  }
  EXPECT_EQ(data.open("/LevelsData.qz.damaged"), "damage " + std::to_string(n - 1));
  for (int k = 1; k < tv::DataFolder::kDamagedCopies; ++k)
    EXPECT_EQ(data.open("/LevelsData.qz.damaged." + std::to_string(k)),
              "damage " + std::to_string(n - 1 - k));
  EXPECT_FALSE(
      fs::exists(dir.path() / ("LevelsData.qz.damaged." + std::to_string(tv::DataFolder::kDamagedCopies))));
  EXPECT_EQ(log.count("kept as LevelsData.qz.damaged"), n);
}

TEST(FileWriter, WritesInOrderOffTheCallersThreadAndKeepsTheNewest) {
  tvtest::TempFolder dir;
  tv::DataFolder data(dir.path());
  data.write_in_background();
  // Atomic, because the callbacks count on the writer's thread. The thread id is a plain variable,
  // which holds up because it is read after finish_writes() has waited for the writer.
  std::atomic<int> made{0};
  std::thread::id caller = std::this_thread::get_id(), writer_thread;
  for (int i = 0; i < 50; ++i)
    data.create_with("/a", [&, i] {
      // The content is made when the write takes place, not when it is handed over. That is why i
      // is captured by value, and why the other variables must live until finish_writes() returns.
      ++made;
      writer_thread = std::this_thread::get_id();
      return "a" + std::to_string(i);
    });
  data.create("/b", "b");
  data.create("/a", "last");
  data.finish_writes();
  EXPECT_EQ(tv::read_whole_file(dir.path() / "a"), "last");
  EXPECT_EQ(tv::read_whole_file(dir.path() / "b"), "b");
  EXPECT_NE(writer_thread, caller);
  EXPECT_LT(made.load(), 50) << "writes of a file still waiting were replaced by newer ones";
  auto reports = data.writer()->take_reports();
  ASSERT_FALSE(reports.empty());
  // "last" was handed over after "b", so its report must come last, even if an older write of "a"
  // was still waiting ahead of "b".
  EXPECT_EQ(reports.back().file.filename(), "a");
  for (const auto& r : reports) EXPECT_EQ(r.error, 0);
  // The other operations see what was handed over.
  data.create("/c", "c");
  // There is no finish_writes() before this, so exists() and open() have to take a pending write
  // into account.
  EXPECT_TRUE(data.exists("/c"));
  EXPECT_EQ(data.open("/c"), "c");
  // Whatever is pending when the folder goes (the game exits) is written first.
  {
    tv::DataFolder leaving(dir.path());
    leaving.write_in_background();
    // Two million bytes in all make it likely that some files are still waiting when the block
    // ends. Nothing waits for them here, so the destructor has to.
    for (int i = 0; i < 20; ++i) leaving.create("/d" + std::to_string(i), std::string(100000, 'x'));
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(fs::file_size(dir.path() / ("d" + std::to_string(i))), 100000u) << i;
}

TEST(FileWriter, AFailedWriteIsReportedWithItsReasonAndTriedAgain) {
  tvtest::TempFolder dir;
  tv::DataFolder data(dir.path());
  data.write_in_background();
  ASSERT_TRUE(data.create("/LevelsData.qz", "old"));
  data.finish_writes();
  // Empties the list, so that the count of one below covers just the failing write.
  data.writer()->take_reports();
  // A temporary file that is the full device: the write fails with ENOSPC, the old file stays.
  fs::create_symlink("/dev/full", dir.path() / "LevelsData.qz.tmp");
  data.create("/LevelsData.qz", "new");
  data.finish_writes();
  auto reports = data.writer()->take_reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].error, ENOSPC);
  EXPECT_TRUE(data.writer()->has_failed());
  EXPECT_EQ(tv::read_whole_file(dir.path() / "LevelsData.qz"), "old");
  // Tried again, it succeeds (the failed attempt took the link away).
  data.writer()->retry_failed();
  data.finish_writes();
  // Nobody handed "new" over again: the writer keeps the content of a failed write until it
  // succeeds.
  reports = data.writer()->take_reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].error, 0);
  EXPECT_FALSE(data.writer()->has_failed());
  EXPECT_EQ(tv::read_whole_file(dir.path() / "LevelsData.qz"), "new");
}

TEST(SaveHealth, TellsEachReasonOnceUntilSavingWorksAgain) {
  using R = tv::WriteReport;
  tv::SaveHealth health;
  tv::LogCapture log;
  // One SaveHealth goes through all the steps, so their order matters. Step 1 tells of the full
  // disk, step 2 has the same reason for a second file and stays silent, and step 3 brings a new
  // reason and speaks. Step 5 lets both files succeed, which is why the full disk is told again in
  // step 6.
  struct Step {
    std::vector<R> reports;
    const char* notice;  // "" for none
    int warnings;        // "Cannot save" lines logged by this step
  } steps[] = {
      {{{"/d/LevelsData.qz", 0}}, "", 0},
      {{{"/d/LevelsData.qz", ENOSPC}}, "Your progress cannot be saved: no space left on the disk", 1},
      {{{"/d/LevelsData.qz", ENOSPC}, {"/d/preferences.json", ENOSPC}}, "", 0},
      {{{"/d/preferences.json", EROFS}}, "Your progress cannot be saved: the disk is read-only", 1},
      {{{"/d/preferences.json", EROFS}}, "", 0},
      {{{"/d/LevelsData.qz", 0}, {"/d/preferences.json", 0}}, "", 0},
      {{{"/d/LevelsData.qz", ENOSPC}}, "Your progress cannot be saved: no space left on the disk", 1},
  };
  int i = 0;
  for (const Step& s : steps) {
    // Cleared at each step, so that the warnings counted are those of this step alone.
    log.clear();
    EXPECT_EQ(health.take(s.reports).value_or(""), s.notice) << "step " << i;
    EXPECT_EQ(log.count("Cannot save"), s.warnings) << "step " << i;
    ++i;
  }
  EXPECT_TRUE(health.failing());
}

TEST(FileWriter, AFullDiskLeavesTheOldFileWhole) {
  // A real small disk; mounting needs the right to, which not every machine gives.
  tvtest::TempFolder dir;
  fs::path disk = dir.path() / "disk";
  fs::create_directories(disk);
  // 64k is 65,536 bytes: the first write of 20,000 fits, the second of 200,000 cannot.
  std::string mount = "mount -t tmpfs -o size=64k tmpfs " + disk.string() + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
  // Locals are destroyed in reverse order, so the disk is unmounted before dir removes the folder
  // that holds it, also when a failed ASSERT leaves the test early.
  struct Unmount {
    fs::path disk;
    ~Unmount() { std::system(("umount " + disk.string()).c_str()); }
  } unmount{disk};
  {
    tv::DataFolder data(disk);
    data.write_in_background();
    data.create("/LevelsData.qz", std::string(20000, 'o'));
    // Waiting here keeps the second write from replacing the first in the queue; otherwise there
    // would be one report and no old file to protect.
    data.finish_writes();
    data.create("/LevelsData.qz", std::string(200000, 'n'));
    data.finish_writes();
    auto reports = data.writer()->take_reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].error, 0);
    EXPECT_EQ(reports[1].error, ENOSPC);
    EXPECT_EQ(tv::read_whole_file(disk / "LevelsData.qz"), std::string(20000, 'o'));
    // The partly written temporary file must go, or it would keep the small disk full.
    EXPECT_FALSE(fs::exists(disk / "LevelsData.qz.tmp"));
  }
}

TEST(DataFolder, ReplacesAtomicallyAndRefusesNamesOutsideIt) {
  tvtest::TempFolder dir;
  tv::DataFolder data(dir.path() / "tolvane");
  EXPECT_FALSE(data.exists("/LevelsData.qz"));
  EXPECT_TRUE(data.create("/LevelsData.qz", "one"));
  EXPECT_TRUE(data.create("/LevelsData.qz", "two"));
  EXPECT_EQ(data.open("/LevelsData.qz").value_or(""), "two");
  EXPECT_FALSE(fs::exists(dir.path() / "tolvane" / "LevelsData.qz.tmp"));
  tv::LogCapture log;
  // One leading slash is accepted, as in "/LevelsData.qz", and so is a bare name like "x" below. A
  // slash further in, a step to the parent folder and an empty name are refused.
  for (const char* bad : {"/../escape", "a/b", "..", ""}) {
    EXPECT_FALSE(data.create(bad, "x")) << bad;
    EXPECT_FALSE(data.exists(bad)) << bad;
  }
  // This is where "/../escape" would have landed, one level above the data folder.
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
  data.move_aside_damaged("/LevelsData.qz", "bad header");
  EXPECT_FALSE(data.exists("/LevelsData.qz"));
  EXPECT_TRUE(data.exists("/LevelsData.qz.damaged"));
  EXPECT_TRUE(data.remove("/LevelsData.qz.damaged"));
  // A folder that cannot be written to leaves the old file whole.
  fs::create_directories(dir.path() / "ro");
  tv::DataFolder ro(dir.path() / "ro");
  ASSERT_TRUE(ro.create("x", "old"));
  // Without the write permission no temporary file can be made in the folder; read and search
  // stay, so the old file can still be opened.
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  // Root is not bound by permission bits and would succeed in writing, so the check is left out
  // for it.
  if (::geteuid() != 0) {
    EXPECT_FALSE(ro.create("x", "new"));
    EXPECT_EQ(ro.open("x").value_or(""), "old");
  }
  // Given back so that the temporary folder can be deleted at the end.
  fs::permissions(dir.path() / "ro", fs::perms::owner_all);
}

}  // namespace
