// The level catalogue file: the shipped design values, and one clear error for a bad entry.
#include "levels/level_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "support/temp_folder.h"
#include "wardrobe/catalogues.h"

namespace tolvane {
namespace {

using Json = nlohmann::json;

// Walks the shipped catalogue once to gather totals, then checks those totals after the loop,
// because rules such as one chest per accessory can only be judged over the whole list.
TEST(LevelCatalogue, TheShippedCatalogueHoldsEveryLevelOfTheBuild) {
  // An empty string means the catalogue passed; anything else is the error text.
  EXPECT_EQ(CheckShippedLevelCatalogue(30), "");
  // Passing 29 against the 30 shipped levels proves that the count is really compared.
  EXPECT_NE(
      CheckShippedLevelCatalogue(29).find("catalogue.json: 30 levels, but the build has 29 level scenes"),
      std::string::npos);
  const LevelCatalogue& c = ShippedLevelCatalogue();
  ASSERT_TRUE(c.ok()) << c.error;
  // This has to stop the test on failure, since front() and back() further down need a list that
  // is not empty.
  ASSERT_EQ(c.levels.size(), 30u);

  std::map<std::string, int> drops;
  std::set<std::string> scooters;
  int advert_locked = 0;
  for (size_t i = 0; i < c.levels.size(); ++i) {
    const Level& l = c.levels[i];
    scooters.insert(l.Scooter);
    // A true flag adds 1 and a false one 0, so this counts the levels behind an advert.
    advert_locked += l.HasToBeUnlocked;
    // The map starts a new name at 0, so after the loop each name holds the number of times it is
    // dropped across the levels.
    for (const std::string& a : l.AccessoriesDrop) ++drops[a];
    // The level built around a pickup that pays for the rest of the line starts with little.
    EXPECT_GE(l.DefaultMaterial, 40) << "level " << i + 1;
    // The index runs from 0 while levels are numbered from 1, hence i + 1 in the message; the
    // addition binds tighter than the stream operator.
    EXPECT_LE(l.DefaultMaterial, 600) << "level " << i + 1;
    EXPECT_EQ(l.BestScore, 0) << "a catalogue carries no progress";
    EXPECT_FALSE(l.Completed);
  }
  EXPECT_FALSE(c.levels.front().HasToBeUnlocked) << "level 1 is always open";
  EXPECT_GE(advert_locked, 1);
  // Comparing whole sets checks two things: each of the three scooters is used somewhere, and no
  // level names another one.
  EXPECT_EQ(scooters, (std::set<std::string>{"scooter1", "scooter2", "scooter3"}));
  // Only the first and last budgets are compared, so a level in between may have more material
  // than the one before it.
  EXPECT_LT(c.levels.back().DefaultMaterial, c.levels.front().DefaultMaterial) << "budgets tighten";
  // Every accessory can be won, each from one chest.
  for (const AccessoryInfo& a : Accessories::AccessoriesInfo)
    EXPECT_EQ(drops[std::string(a.Name)], 1) << a.Name;
  // The lookups above add a missing accessory with a count of 0, which fails there. A larger size
  // here therefore means that some level drops a name outside the accessory table.
  EXPECT_EQ(drops.size(), Accessories::AccessoriesInfo.size());
}

TEST(LevelCatalogue, ReadsTheDesignValuesAndSkipsNotes) {
  // Keys that begin with an underscore, at the top and inside a level, are the notes to be
  // skipped. Other unknown keys are errors, as the misspelt field case below shows.
  const char* text = R"({
    "_comment": "two levels", "version": 1,
    "levels": [
      {"_level": 1, "DefaultMaterial": 400, "HasToBeUnlocked": false, "Scooter": "scooter2", "Boost": 12.5,
       "Star1Threshold": 1, "Star2Threshold": 3, "Star3Threshold": 5, "UnlockedByLevels": [],
       "AccessoriesDrop": ["cap", "watch"], "LevelListColor": [0.5, 0.25, 1, 0.75]},
      {"DefaultMaterial": 200, "HasToBeUnlocked": true, "Scooter": "scooter3", "Boost": 0,
       "Star1Threshold": 0, "Star2Threshold": 0, "Star3Threshold": 0, "UnlockedByLevels": [0],
       "AccessoriesDrop": [], "LevelListColor": [1, 1, 1, 1]}
    ]})";
  // No level count is passed here, so a catalogue of two levels is accepted.
  LevelCatalogue c = ParseLevelCatalogue(text, "two.json");
  ASSERT_TRUE(c.ok()) << c.error;
  ASSERT_EQ(c.levels.size(), 2u);
  const Level& a = c.levels[0];
  EXPECT_EQ(a.DefaultMaterial, 400);
  EXPECT_EQ(a.Scooter, "scooter2");
  EXPECT_FLOAT_EQ(a.Boost, 12.5f);
  EXPECT_EQ(a.Star2Threshold, 3);
  EXPECT_EQ(a.AccessoriesDrop, (std::vector<std::string>{"cap", "watch"}));
  // These colour parts are exact in binary, so reading them as floats loses nothing.
  EXPECT_EQ(a.LevelListColor, (tv::Color{0.5f, 0.25f, 1, 0.75f}));
  EXPECT_TRUE(c.levels[1].HasToBeUnlocked);
  // The numbers in this list are catalogue indexes counted from 0, so 0 stands for level 1.
  EXPECT_EQ(c.levels[1].UnlockedByLevels, std::vector<int>{0});
}

// A good three-level catalogue that each case spoils in one place.
Json good_catalogue() {
  // Thresholds of 1, 2 and 3 are in rising order, so lowering the third to 1 is enough to break
  // the order in a case below.
  Json level = {{"DefaultMaterial", 300},
                {"HasToBeUnlocked", false},
                {"Scooter", "scooter1"},
                {"Boost", 0},
                {"Star1Threshold", 1},
                {"Star2Threshold", 2},
                {"Star3Threshold", 3},
                {"UnlockedByLevels", Json::array()},
                {"AccessoriesDrop", Json::array()},
                {"LevelListColor", {0.9, 0.8, 0.7, 1}}};
  Json doc = {{"version", 1}, {"levels", {level, level, level}}};
  // Only the first level drops the cap, which gives the duplicate cases something to clash with.
  // The last level has to keep an empty list, because a drop from the final level is an error.
  doc["levels"][0]["AccessoriesDrop"] = {"cap"};
  return doc;
}

// Each case changes one thing in a fresh good catalogue and names the message that must come back.
// Messages count levels from 1, so an edit to levels[1] is reported as level 2.
TEST(LevelCatalogue, ABadEntryGivesOneErrorNamingTheFileTheLevelAndTheField) {
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
    const char* error;
    // Only the last case sets this. The others pass -1, which must not bring up the level count
    // message in place of their own error.
    int expected_levels = -1;
  } cases[] = {
      {"unknown accessory", [](Json& d) { d["levels"][1]["AccessoriesDrop"] = {"tophat"}; },
       "level 2: AccessoriesDrop: \"tophat\" is not an accessory"},
      {"unknown scooter", [](Json& d) { d["levels"][0]["Scooter"] = "Scooter1"; },
       "level 1: Scooter: \"Scooter1\" is not a scooter"},
      {"wrong type", [](Json& d) { d["levels"][2]["DefaultMaterial"] = "lots"; },
       "level 3: DefaultMaterial: must be a whole number"},
      {"a fraction where a whole number goes", [](Json& d) { d["levels"][2]["Star1Threshold"] = 1.5; },
       "level 3: Star1Threshold: must be a whole number"},
      {"missing field", [](Json& d) { d["levels"][1].erase("Boost"); }, "level 2: Boost: missing"},
      {"misspelt field", [](Json& d) { d["levels"][1]["Star1Treshold"] = 1; },
       "level 2: Star1Treshold: not a level field"},
      {"thresholds out of order", [](Json& d) { d["levels"][0]["Star3Threshold"] = 1; },
       "level 1: Star3Threshold: 1 is below Star2Threshold 2"},
      {"an accessory in two lists",
       [](Json& d) {
         // The watch is dropped nowhere else, so the cap, already in level 1, is the one reported.
         d["levels"][1]["AccessoriesDrop"] = {"watch", "cap"};
       },
       "level 2: AccessoriesDrop: \"cap\" is already dropped by level 1"},
      {"an accessory twice in one list",
       [](Json& d) {
         // A repeat within one list has its own message, separate from a clash between two levels.
         d["levels"][0]["AccessoriesDrop"] = {"cap", "cap"};
       },
       "level 1: AccessoriesDrop: \"cap\" is listed twice"},
      {"a drop from the final level", [](Json& d) { d["levels"][2]["AccessoriesDrop"] = {"watch"}; },
       "level 3: AccessoriesDrop: the final level has no reward chest"},
      {"three colour numbers",
       [](Json& d) {
         d["levels"][1]["LevelListColor"] = {1, 1, 1};
       },
       "level 2: LevelListColor: must be four numbers"},
      {"a colour above 1",
       [](Json& d) {
         // Colour parts run from 0 to 1, so a 255 from the byte scale is refused with the same
         // message as a wrong number of parts.
         d["levels"][1]["LevelListColor"] = {1, 255, 1, 1};
       },
       "level 2: LevelListColor: must be four numbers"},
      {"unlocked by a level that does not exist", [](Json& d) { d["levels"][1]["UnlockedByLevels"] = {3}; },
       "level 2: UnlockedByLevels: 3 is not a catalogue index (0 to 2)"},
      {"unlocked by itself", [](Json& d) { d["levels"][1]["UnlockedByLevels"] = {1}; },
       "level 2: UnlockedByLevels: the level cannot open itself"},
      {"the first level behind an advert", [](Json& d) { d["levels"][0]["HasToBeUnlocked"] = true; },
       "level 1: HasToBeUnlocked: level 1 is always open"},
      {"negative boost", [](Json& d) { d["levels"][2]["Boost"] = -5; },
       "level 3: Boost: must not be negative"},
      {"a level that is no object", [](Json& d) { d["levels"][1] = 7; }, "level 2: must be an object"},
      {"another version", [](Json& d) { d["version"] = 2; }, "version 2 is not the version this build reads"},
      {"no levels", [](Json& d) { d["levels"] = Json::array(); }, "there are no levels"},
      {"fewer levels than the build", [](Json&) {}, "3 levels, but the build has 4 level scenes", 4},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that one case's damage cannot carry over into the next.
    Json doc = good_catalogue();
    c.spoil(doc);
    LevelCatalogue got = ParseLevelCatalogue(doc.dump(), "levels.json", c.expected_levels);
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // message begins with the file name.
    EXPECT_EQ(got.error.rfind("levels.json: ", 0), 0u) << c.name << ": " << got.error;
    EXPECT_NE(got.error.find(c.error), std::string::npos) << c.name << ": " << got.error;
    EXPECT_EQ(got.error.find('\n'), std::string::npos) << c.name << ": one line";
    EXPECT_TRUE(got.levels.empty()) << c.name << ": a broken catalogue gives no levels";
  }
  // The unspoilt catalogue passes with its true count of 3, which shows that the errors above come
  // from the spoiling and not from the base text.
  EXPECT_TRUE(ParseLevelCatalogue(good_catalogue().dump(), "levels.json", 3).ok());
}

TEST(LevelCatalogue, AFileThatIsNoJsonOrIsMissingIsNamed) {
  tvtest::TempFolder dir;
  std::filesystem::path file = dir.path() / "catalogue.json";
  std::ofstream(file) << "{\n  \"version\": 1,\n  \"levels\": [ {\"DefaultMaterial\": 300,, } ]\n}\n";
  LevelCatalogue broken = LoadLevelCatalogue(file);
  EXPECT_EQ(broken.error.rfind(file.string() + ": not valid JSON", 0), 0u) << broken.error;
  EXPECT_NE(broken.error.find("line 3"), std::string::npos) << broken.error;

  // Nothing creates this file in the new folder, so opening it must fail, with a message different
  // from the one for bad JSON.
  LevelCatalogue missing = LoadLevelCatalogue(dir.path() / "none.json");
  EXPECT_NE(missing.error.find("none.json: the level catalogue cannot be read"), std::string::npos)
      << missing.error;
  EXPECT_TRUE(missing.levels.empty());
}

}  // namespace
}  // namespace tolvane
