// Level layout files: the shipped ones, broken ones, and what the game shows for a broken one.
#include <gtest/gtest.h>

#include "hub/loading_screen_manager.h"

#include <filesystem>
#include <fstream>

#include "drawing/level_game.h"
#include "levels/level_file.h"
#include "levels/level_scene.h"
#include "platform/ui/text_widget.h"
#include "support/levels.h"
#include "support/temp_folder.h"

namespace tolvane::test {
namespace {

// The tests below edit this text by searching for exact pieces of it, so a change of spacing or
// number format here must be repeated in their search strings.
const char* kGood = R"({
  "camera": {"position": [0, 0], "size": 5},
  "play_area": [[-10, -8], [30, 12]],
  "no_draw_zone": [[-10, -1], [-5, 3]],
  "spawn": [-7, 0], "finish": [8, 0],
  "drawing": {"gap": 0.25, "width": 0.2},
  "ground": [{"points": [[-10, -5], [10, -5], [10, -1], [-10, -1]]}]
})";

TEST(LevelFile, ShippedLevelsAreValid) {
  // Files are tried from level 1 upwards, and the first number without a file ends the loop.
  for (int i = 1; std::filesystem::exists(LevelFilePath(i)); ++i) {
    std::string error;
    auto level = LoadLevelFile(LevelFilePath(i), error);
    ASSERT_TRUE(level) << error;
    EXPECT_FALSE(level->ground.empty());
    EXPECT_GT(level->drawing.gap, 0);
  }
}

TEST(LevelFile, ReadsCornersInEitherOrder) {
  std::string text = kGood, error;
  // The 20 is the length of the text being replaced. The corners are swapped, so the larger one
  // now comes first, and the reader must still sort them into min and max.
  text.replace(text.find("[[-10, -1], [-5, 3]]"), 20, "[[-5, 3], [-10, -1]]");
  auto level = ParseLevelFile(text, "level9.json", error);
  ASSERT_TRUE(level) << error;
  EXPECT_EQ(level->no_draw_zone.min, (tv::Vec2{-10, -1}));
  EXPECT_EQ(level->no_draw_zone.max, (tv::Vec2{-5, 3}));
  EXPECT_FLOAT_EQ(level->drawing.width, 0.2f);
}

// Each case replaces one piece of the good text and expects the complete error, including the path
// to the field. List positions in that path count from 0, so points[1][1] is the y of the second
// point.
TEST(LevelFile, BrokenFilesNameTheFileAndField) {
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  // Some values sit just past a limit: 1e39 fits a double but not a float, and a spawn x of -70 is
  // outside the play area's -10 to 30. Cases that replace the start of the ground list put an
  // objects list in front of it and keep the ground valid, so the object is the only fault.
  const Case cases[] = {
      {"\"gap\": 0.25", "\"gap\": 0", "level9.json: drawing.gap: must be above 0"},
      {"\"spawn\": [-7, 0]", "\"spawn\": [-7]", "level9.json: spawn: must be a point [x, y]"},
      {"\"spawn\": [-7, 0]", "\"spawn\": [-70, 0]", "level9.json: spawn: lies outside the play_area"},
      {"[[-10, -5], [10, -5], [10, -1], [-10, -1]]", "[[0, 0], [1, 1]]",
       "level9.json: ground[0].points: needs at least 3 points"},
      {"[[-10, -5], [10, -5]", "[[-10, -5], [10, \"x\"]",
       "level9.json: ground[0].points[1][1]: must be a number"},
      {"[[-10, -5], [10, -5]", "[[-10, -5], [1e39, -5]",
       "level9.json: ground[0].points[1][0]: must be a finite number within a float's range"},
      {"\"play_area\"", "\"playarea\"", "level9.json: play_area: is missing"},
      {"\"ground\": [", "\"objects\": [{\"type\": \"Dragon\", \"position\": [0, 0]}], \"ground\": [",
       "level9.json: objects[0].type: unknown object type \"Dragon\""},
      {"\"ground\": [", "\"objects\": [{\"type\": \"color_pickup\", \"position\": [0, 0]}], \"ground\": [",
       "level9.json: objects[0].color: is missing"},
      {"\"ground\": [",
       "\"objects\": [{\"type\": \"color_pickup\", \"position\": [0, 0], \"color\": \"violet9\"}], "
       "\"ground\": [",
       "level9.json: objects[0].color: \"violet9\" is not a colour of the catalogue"},
      {"\"ground\": [",
       "\"objects\": [{\"type\": \"material_pickup\", \"position\": [0, 0], \"award\": 0}], \"ground\": [",
       "level9.json: objects[0].award: must be at least 1"},
      {"\"ground\": [",
       "\"objects\": [{\"type\": \"material_pickup\", \"position\": [0, 0], \"award\": 2.5}], \"ground\": [",
       "level9.json: objects[0].award: must be a whole number"},
      {"\"ground\": [",
       "\"objects\": [{\"type\": \"material_pickup\", \"position\": [0, 0], \"radius\": -1}], \"ground\": [",
       "level9.json: objects[0].radius: must be above 0"},
      {"{", "[", "level9.json: not valid JSON"},
  };
  for (const Case& c : cases) {
    std::string text = kGood, error;
    // Only the first match is replaced, so the last case changes just the outermost brace. A
    // search text that is not in the good level makes replace throw, so a stale case cannot pass
    // unnoticed.
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    EXPECT_FALSE(ParseLevelFile(text, "level9.json", error)) << c.error;
    // The whole message is compared, so a reworded error needs its case changed too.
    EXPECT_EQ(error, c.error);
  }
}

TEST(LevelFile, ABrokenLevelIsExplainedAndLeft) {
  tvtest::TempFolder folder;
  std::filesystem::path file = folder.path() / "level1.json";
  // With only a camera given, the play area is the missing field that gets reported.
  std::ofstream(file) << R"({"camera": {"position": [0, 0]}})";
  LevelGame g;
  tvtest::use_level_file(g.engine(), 1, file);
  // This is static and outlives a single test, so it is reset to keep an earlier test from
  // deciding where the game goes back to.
  LoadingScreenManager::previousScene = -1;
  // Level scenes follow two others in build order, so level 1 has build index 3.
  g.engine().scenes().load(3);
  g.frames(3);
  tv::Node* reason = g.engine().find_by_name("Reason");
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->get<tv::TextWidget>()->text, "level1.json: play_area: is missing");
  // Without a level manager no play has started behind the message.
  EXPECT_EQ(g.engine().find_by_tag("LevelManager"), nullptr);
  // Back after a few seconds, through the loading scene: with no earlier scene (the first level
  // itself is the broken one) to the character creator. The file is untouched.
  EXPECT_TRUE(
      g.headless().frames_until([&] { return g.engine().scenes().active_scene()->build_index() == 1; }, 900));
  EXPECT_TRUE(std::filesystem::exists(file));
}

// A level of the list whose file is not made yet says so and goes back to where the player came
// from, never a black scene.
TEST(LevelScene, ALevelNotMadeYetSaysSoAndGoesBack) {
  LevelGame g;
  // Opening level 1 first gives the game a scene to return to, which the last check expects.
  g.open(1);
  register_scenes(g.engine(), 99);  // the game's own scene list, long enough for a level not made
  // Level n has build index 2 + n, so this asks for level 99.
  LoadingScreenManager::LoadScene(g.engine(), 2 + 99);
  // The loading scene comes first, so the test waits up to 300 frames for the message to appear.
  ASSERT_TRUE(g.headless().frames_until([&] { return g.engine().find_by_name("Reason") != nullptr; }, 300));
  EXPECT_EQ(g.engine().find_by_name("Title")->get<tv::TextWidget>()->text, "COMING SOON");
  EXPECT_NE(
      g.engine().find_by_name("Reason")->get<tv::TextWidget>()->text.find("Level 99 is still being made"),
      std::string::npos);
  EXPECT_EQ(g.engine().find_by_tag("LevelManager"), nullptr);
  EXPECT_TRUE(g.headless().frames_until(
      [&] {
        // The active scene can be null, so it is tested before its index is read. Index 3 together
        // with a level manager means that level 1 is really running again, not just named as the
        // active scene.
        tv::Scene* s = g.engine().scenes().active_scene();
        return s && s->build_index() == 3 && g.engine().find_by_tag("LevelManager");
      },
      900));
}

}  // namespace
}  // namespace tolvane::test
