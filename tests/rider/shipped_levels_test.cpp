// One table over every shipped level: its file is sound (it parses with only known object kinds,
// the rider starts in the no-draw zone, the chest sits on ground inside the play area), the files
// and the catalogue agree, and the level cannot be finished without drawing a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "levels/level_catalogue.h"
#include "levels/level_object_kinds.h"
#include "platform/render/assets.h"
#include "rider/replay.h"

namespace tolvane::test {
namespace {

bool Inside(const LevelRect& r, tv::Vec2 p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

bool InsidePolygon(const std::vector<tv::Vec2>& poly, tv::Vec2 p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const tv::Vec2 a = poly[i], b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The highest ground surface straight below `p`, or the play area's floor when there is none.
float GroundBelow(const LevelFile& level, tv::Vec2 p) {
  for (float y = p.y; y > level.play_area.min.y; y -= 0.05f)
    for (const GroundPiece& g : level.ground)
      if (InsidePolygon(g.points, {p.x, y})) return y;
  return level.play_area.min.y;
}

TEST(ShippedLevels, FilesAndCatalogueAgree) {
  const LevelCatalogue& catalogue = ShippedLevelCatalogue();
  int files = 0;
  while (std::filesystem::exists(LevelFilePath(files + 1))) ++files;
  EXPECT_EQ(files, kShippedLevels) << "the level files are level1.json to level" << files << ".json";
  // No file beyond the catalogue, and no file after a missing one.
  EXPECT_LE(files, static_cast<int>(catalogue.levels.size()));
  for (int n = files + 2; n <= static_cast<int>(catalogue.levels.size()) + 1; ++n)
    EXPECT_FALSE(std::filesystem::exists(LevelFilePath(n)))
        << "level" << n << ".json follows a missing level";
}

class ShippedLevel : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevel, FileIsSound) {
  const int n = GetParam();
  std::string error;
  std::optional<LevelFile> level = LoadLevelFile(LevelFilePath(n), error);
  ASSERT_TRUE(level) << error;
  for (const LevelObject& o : level->objects) EXPECT_TRUE(FindLevelObjectKind(o.type)) << o.type;

  EXPECT_TRUE(Inside(level->no_draw_zone, level->spawn)) << "the spawn lies outside the no-draw zone";
  for (const GroundPiece& g : level->ground)
    EXPECT_FALSE(InsidePolygon(g.points, level->spawn)) << "the rider starts inside the ground";

  // The chest: its whole box inside the play area, in the open, resting on ground close below it.
  const tv::Vec2 chest = level->finish;
  for (tv::Vec2 corner : {tv::Vec2{-0.7f, -0.7f}, tv::Vec2{0.7f, 0.7f}})
    EXPECT_TRUE(Inside(level->play_area, chest + corner)) << "the chest reaches out of the play area";
  for (const GroundPiece& g : level->ground)
    EXPECT_FALSE(InsidePolygon(g.points, chest)) << "the chest is buried";
  float floor = GroundBelow(*level, chest);
  EXPECT_GT(floor, level->play_area.min.y) << "nothing to stand on below the chest";
  EXPECT_LT(chest.y - floor, 1.5f) << "the chest floats " << chest.y - floor << " units above the ground";
  EXPECT_FALSE(Inside(level->no_draw_zone, chest)) << "the chest sits in the no-draw zone";

  for (const SceneryPiece& p : level->scenery)
    EXPECT_TRUE(std::filesystem::exists(tv::assets_folder() / "sprites" / (p.sprite + ".svg"))) << p.sprite;

  std::optional<test::LevelSolution> s = LoadSolution(n, error);
  EXPECT_TRUE(s) << error;
}

// Levels 1 to 10, 11 to 20 and 21 to 30 are worlds of their own: one sky inside a world, another
// in the next, and level-list colours closer inside a world than to any level of another world.
TEST(ShippedLevels, EachWorldHasALookOfItsOwn) {
  auto world = [](int n) { return (n - 1) / 10; };
  std::map<int, tv::Color> sky;
  const int last = ShippedLevelNumbers().back();
  tv::Color final_sky;
  for (int n : ShippedLevelNumbers()) {
    std::string error;
    std::optional<LevelFile> level = LoadLevelFile(LevelFilePath(n), error);
    ASSERT_TRUE(level) << error;
    if (n == last) {  // the last level is its world at night
      final_sky = level->sky;
      continue;
    }
    auto [it, first] = sky.emplace(world(n), level->sky);
    EXPECT_TRUE(first || it->second == level->sky) << "level " << n << " has another sky than its world";
  }
  auto brightness = [](const tv::Color& c) { return c.r + c.g + c.b; };
  ASSERT_TRUE(sky.count(world(last)));
  EXPECT_LT(brightness(final_sky), brightness(sky[world(last)]) / 2) << "the last level's sky is night";
  for (auto a = sky.begin(); a != sky.end(); ++a)
    for (auto b = std::next(a); b != sky.end(); ++b)
      EXPECT_FALSE(a->second == b->second) << "worlds share a sky";

  const std::vector<Level>& levels = ShippedLevelCatalogue().levels;
  auto distance = [](const tv::Color& a, const tv::Color& b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
  };
  float inside = 0, across = 1e9f;
  for (size_t i = 0; i + 1 < levels.size(); ++i)  // the final level's entry has a colour of its own
    for (size_t j = i + 1; j + 1 < levels.size(); ++j) {
      float d = distance(levels[i].LevelListColor, levels[j].LevelListColor);
      if (world(static_cast<int>(i) + 1) == world(static_cast<int>(j) + 1))
        inside = std::max(inside, d);
      else
        across = std::min(across, d);
    }
  EXPECT_LT(inside, across) << "the level list does not tell the worlds apart";
}

TEST_P(ShippedLevel, CannotBeFinishedWithoutALine) {
  const int n = GetParam();
  std::string error;
  std::optional<test::LevelSolution> known = LoadSolution(n, error);
  ASSERT_TRUE(known) << error;
  ReplayGame g(std::max(n, kShippedLevels));
  ASSERT_TRUE(g.open(n));
  // Well past the time the known way takes, with no line and no tilt: the rider falls out of the
  // play area (and the level starts again) or lies still, whatever it crashes into on the way.
  test::LevelSolution nothing;
  nothing.frames = std::max(900, known->frames + 300);
  EXPECT_EQ(g.ride(nothing), -1) << "level " << n << " was finished without a line";
  EXPECT_NE(g.gm->LevelState, "completed");
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLevel, ::testing::ValuesIn(ShippedLevelNumbers()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace tolvane::test
