// Build settings: shipped defaults, overrides from the data folder, bad files.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/log.h"
#include "platform/settings.h"
#include "support/temp_folder.h"

namespace {

TEST(Settings, OverridesReplaceSingleValuesAndBadInputIsSkipped) {
  tvtest::TempFolder dir;
  // The unnamed stream is destroyed at the end of the statement, which closes the file before
  // load() reads it.
  std::ofstream(dir.path() / "defaults.json")
      << R"({"_comment": "x", "store_link_android": "https://a", "salt": "s1"})";
  std::ofstream(dir.path() / "mine.json") << R"({"salt": "salt-value-never-logged", "count": 3})";
  tv::LogCapture log;
  tv::Settings s;
  s.load(dir.path() / "defaults.json", dir.path() / "mine.json");
  EXPECT_EQ(s.get("store_link_android"), "https://a");
  // The second file wins key by key: "salt" changes from "s1", while the store link it does not
  // mention keeps its default. A number such as count is skipped with a warning.
  EXPECT_EQ(s.get("salt"), "salt-value-never-logged");
  EXPECT_FALSE(s.has("_comment"));
  EXPECT_FALSE(s.has("count"));
  EXPECT_EQ(s.get("missing", "fallback"), "fallback");
  EXPECT_EQ(log.count("\"count\" is not a text"), 1);
  // A value no temporary path can hold by chance.
  for (const auto& line : log.lines())
    EXPECT_EQ(line.find("salt-value-never-logged"), std::string::npos) << "values are not logged";

  std::ofstream(dir.path() / "broken.json") << "{nope";
  tv::Settings broken;
  // An empty path means no overrides. The unreadable defaults leave the store empty, so get()
  // returns its own default.
  broken.load(dir.path() / "broken.json", {});
  EXPECT_EQ(log.count("not a JSON object"), 1);
  EXPECT_EQ(broken.get("salt"), "");
}

}  // namespace
