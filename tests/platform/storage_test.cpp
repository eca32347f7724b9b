// Preferences and the data folder: across a restart, damaged files, atomic replacement.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/log.h"
#include "platform/storage.h"
#include "support/headless.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(Preferences, SurviveARestartOfTheProgram) {
  tvtest::TempFolder dir;
  {
    tvtest::Headless first(dir.path(), {});
    auto& prefs = first.engine().prefs();
    EXPECT_EQ(prefs.get_int("LastLevelOpened"), 0);
    EXPECT_EQ(prefs.get_float("TotalAirTime"), 0.0f);
    EXPECT_EQ(prefs.get_string("VantleID"), "");
    prefs.set_int("LastLevelOpened", 7);
    prefs.set_float("TotalAirTime", 12.5f);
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
  prefs.flush_if_due(10.0);
  EXPECT_TRUE(fs::exists(file));
  prefs.set_int("a", 2);
  prefs.flush_if_due(10.5);
  EXPECT_EQ(tv::Preferences(file).get_int("a"), 1);
  prefs.flush_if_due(11.1);
  EXPECT_EQ(tv::Preferences(file).get_int("a"), 2);
  EXPECT_FALSE(prefs.dirty());
}

TEST(Preferences, DamagedFileIsMovedAsideWithOneWarning) {
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"garbage", "\x01\x02not json"},
      {"truncated", "{\"int\": {\"a\": 1"},
      {"wrong type", "{\"int\": {\"a\": \"one\"}}"},
      {"out of range", "{\"int\": {\"a\": 99999999999}}"},
  };
  for (const Case& c : cases) {
    tvtest::TempFolder dir;
    fs::path file = dir.path() / "preferences.json";
    std::ofstream(file) << c.content;
    tv::LogCapture log;
    tv::Preferences prefs(file);
    EXPECT_EQ(prefs.get_int("a"), 0) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_TRUE(fs::exists(dir.path() / "preferences.json.damaged")) << c.name;
    EXPECT_FALSE(fs::exists(file)) << c.name;
    prefs.set_int("a", 3);
    prefs.flush();
    EXPECT_EQ(tv::Preferences(file).get_int("a"), 3) << c.name;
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
  for (const char* bad : {"/../escape", "a/b", "..", ""}) {
    EXPECT_FALSE(data.create(bad, "x")) << bad;
    EXPECT_FALSE(data.exists(bad)) << bad;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
  data.move_aside_damaged("/LevelsData.qz", "bad header");
  EXPECT_FALSE(data.exists("/LevelsData.qz"));
  EXPECT_TRUE(data.exists("/LevelsData.qz.damaged"));
  EXPECT_TRUE(data.remove("/LevelsData.qz.damaged"));
  // A folder that cannot be written to leaves the old file whole.
  fs::create_directories(dir.path() / "ro");
  tv::DataFolder ro(dir.path() / "ro");
  ASSERT_TRUE(ro.create("x", "old"));
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    EXPECT_FALSE(ro.create("x", "new"));
    EXPECT_EQ(ro.open("x").value_or(""), "old");
  }
  fs::permissions(dir.path() / "ro", fs::perms::owner_all);
}

}  // namespace
