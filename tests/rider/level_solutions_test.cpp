// Every shipped level keeps a known solution in its file; replayed through the real input layer
// (pointer drags, Play, the tilt and dismount buttons) it brings the rider to the chest in one piece with
// every collectable, so all three stars light. Nudged a little, it still finishes. From level 9 on a second,
// simpler line finishes too, with fewer stars. (That no level finishes without a line is checked with the
// other checks of every shipped level.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "drawing/drawing.h"
#include "levels/level_file.h"
#include "levels/levels_manager.h"
#include "rider/replay.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane::test {
namespace {

float PathLength(const std::vector<tv::Vec2>& points) {
  float length = 0;
  for (size_t i = 1; i < points.size(); ++i) length += (points[i] - points[i - 1]).length();
  return length;
}

// The material units of each drawn line, in drawing order.
std::vector<int> LineUnits(const Drawing& drawing) {
  std::vector<int> out;
  for (const tv::Node* line : drawing.activeList) {
    const std::string& name = line->name();
    out.push_back(std::atoi(name.c_str() + name.find('/') + 1));
  }
  return out;
}

// Each stroke became one whole line: none began on a button, ran into the no-draw zone or out of
// material (any of these would cut it short).
void ExpectWholeLines(const Drawing& drawing, const std::vector<std::vector<tv::Vec2>>& strokes) {
  std::vector<int> units = LineUnits(drawing);
  EXPECT_EQ(units.size(), strokes.size());
  for (size_t i = 0; i < strokes.size() && i < units.size(); ++i)
    EXPECT_GE(units[i], static_cast<int>(0.9f * PathLength(strokes[i]) / drawing.Gap)) << "stroke " << i;
  EXPECT_LE(drawing.TotalDistance, drawing.DistanceLimit);
}

class LevelSolution : public ::testing::TestWithParam<int> {};

// The good line takes every material drop of the level and its colour pickup, if it has one.
void ExpectEveryCollectable(ReplayGame& g, int level) {
  const Level& record = g.gm->_lms->AllLevels[static_cast<size_t>(level - 1)];
  for (size_t i = 0; i < record.MaterialInfo.size(); ++i)
    EXPECT_TRUE(record.MaterialInfo[i]) << "material pickup " << i << " was not collected";
  ShopManager& shop = *g.gm->_sm;
  if (shop.ColorsData.empty()) shop.LoadColors();
  std::ifstream in(LevelFilePath(level));
  nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(file.is_object());
  for (const auto& o : file["objects"])
    if (o.value("type", "") == "color_pickup") {
      int c = Colors::GetColorIndexByName(o.value("color", ""));
      EXPECT_TRUE(c >= 0 && shop.ColorsData[static_cast<size_t>(c)])
          << "the colour pickup " << o.value("color", "") << " was not collected";
    }
}

// Replays the solution member `key` of the level's file; the stars it lights.
int ReplayReachesTheChestInOnePiece(int level, const std::string& key) {
  SCOPED_TRACE(key);
  std::string error;
  std::optional<test::LevelSolution> s = LoadSolution(level, error, key);
  EXPECT_TRUE(s) << "level" << level << ".json: " << error;
  if (!s) return -1;

  ReplayGame g(std::max(level, kShippedLevels));
  if (!g.open(level, *s) || g.gm->LevelState != "drawing") {
    ADD_FAILURE() << "level " << level << " did not open for drawing";
    return -1;
  }
  g.draw(s->strokes);
  ExpectWholeLines(*g.lm().Drawing, s->strokes);

  const int frame = g.ride(*s);
  if (frame < 0) {
    ADD_FAILURE() << "the chest was not reached within " << s->frames << " frames";
    return -1;
  }
  EXPECT_EQ(g.gm->LevelState, "completed");
  // Riding, not tumbling, into the chest.
  std::string broken;
  for (const std::string& part : g.broken_parts()) broken += part + " ";
  EXPECT_EQ(broken, "");
  Movement* m = g.gm->_m.get();
  EXPECT_TRUE(m && m->Scooter);
  if (m && m->Scooter) {
    // Only the level that teaches jumping off arrives without the scooter.
    EXPECT_EQ(m->Dismounted, s->dismount >= 0);
    float tilt = std::remainder(m->Scooter->rotation(), 360.0f);
    if (!m->Dismounted) {
      EXPECT_LT(std::fabs(tilt), 60.0f) << "the scooter arrived at " << tilt << " degrees";
    }
  }

  const Level& record = g.gm->_lms->AllLevels[static_cast<size_t>(level - 1)];
  EXPECT_TRUE(g.frames_until([&] { return record.Completed; }));
  if (key == "solution") ExpectEveryCollectable(g, level);
  return g.gm->_lms->StarsGotAmount(level - 1);
}

// Every collectable is on the way: the results light all three stars.
TEST_P(LevelSolution, ReplayReachesTheChestInOnePiece) {
  EXPECT_EQ(ReplayReachesTheChestInOnePiece(GetParam(), "solution"), 3);
}

// From level 9 on every level also keeps a simpler line, which finishes with fewer stars: the easy
// way exists, and the good line is worth finding.
TEST_P(LevelSolution, EasyLineFinishesWithFewerStars) {
  if (GetParam() < 9) GTEST_SKIP() << "no easy line kept";
  int stars = ReplayReachesTheChestInOnePiece(GetParam(), "easy_solution");
  EXPECT_GE(stars, 1);
  EXPECT_LT(stars, 3);
}

// A player never draws exactly the stored strokes: the same lines a little off still finish.
TEST_P(LevelSolution, NudgedStrokesStillFinish) {
  const int level = GetParam();
  std::string error;
  std::optional<test::LevelSolution> s = LoadSolution(level, error);
  ASSERT_TRUE(s) << error;
  for (tv::Vec2 nudge : {tv::Vec2{0.1f, 0.1f}, tv::Vec2{-0.1f, -0.1f}}) {
    test::LevelSolution moved = *s;
    for (auto& stroke : moved.strokes)
      for (tv::Vec2& p : stroke) p = p + nudge;
    ReplayGame g(std::max(level, kShippedLevels));
    ASSERT_TRUE(g.open(level, moved));
    g.draw(moved.strokes);
    EXPECT_GE(g.ride(moved), 0) << "strokes moved by (" << nudge.x << ", " << nudge.y << ")";
  }
}

// The level that starts with too little material for the line to the chest.
constexpr int kLittleMaterialLevel = 17;

// A first short ride collects the pickup half-way, the level is tried again, and its award pays for
// the whole line. Both tries run in one game, as a player plays them.
TEST(LittleMaterial, AFirstRideCollectsThePickupThatPaysForTheWholeLine) {
  const int level = kLittleMaterialLevel;
  std::string error;
  std::optional<test::LevelSolution> first = LoadSolution(level, error, "first_ride");
  ASSERT_TRUE(first) << error;
  std::optional<test::LevelSolution> full = LoadSolution(level, error);
  ASSERT_TRUE(full) << error;
  ASSERT_FALSE(full->collected.empty()) << "the solution does not start from the first ride's pickups";

  ReplayGame g;
  auto clear = [&g] {  // the Clear button
    g.engine().input().button_down("Clear");
    g.frames(1);
    g.engine().input().button_up("Clear");
    g.frames(1);
  };
  ASSERT_TRUE(g.open(level));
  Drawing* drawing = g.lm().Drawing;
  const int budget = drawing->DistanceLimit;
  // The whole line does not fit: the material runs out before the last stroke is done.
  g.draw(full->strokes);
  EXPECT_EQ(drawing->TotalDistance, budget);
  std::vector<int> cut = LineUnits(*drawing);
  ASSERT_FALSE(cut.empty());
  const size_t last = cut.size() - 1;
  EXPECT_TRUE(cut.size() < full->strokes.size() ||
              cut[last] < static_cast<int>(0.9f * PathLength(full->strokes[last]) / drawing->Gap))
      << "the whole line fits the first budget";
  clear();
  ASSERT_TRUE(drawing->activeList.empty()) << "the Clear button left lines";

  g.draw(first->strokes);
  ExpectWholeLines(*drawing, first->strokes);
  EXPECT_EQ(g.ride(*first), -1) << "the first ride finished";
  EXPECT_NE(g.gm->LevelState, "completed");
  // It collected just the pickups the full line is stored to start from, and remembered them.
  auto record = [&]() -> const Level& { return g.gm->_lms->AllLevels[static_cast<size_t>(level - 1)]; };
  std::vector<int> collected;
  for (size_t i = 0; i < record().MaterialInfo.size(); ++i)
    if (record().MaterialInfo[i]) collected.push_back(static_cast<int>(i));
  EXPECT_EQ(collected, full->collected);

  ASSERT_TRUE(g.restart());
  drawing = g.lm().Drawing;
  EXPECT_GT(drawing->DistanceLimit, budget);
  EXPECT_EQ(drawing->activeList.size(), first->strokes.size()) << "the first ride's line is not kept";
  clear();
  ASSERT_TRUE(drawing->activeList.empty());
  g.draw(full->strokes);
  ExpectWholeLines(*drawing, full->strokes);
  EXPECT_GT(drawing->TotalDistance, budget);

  ASSERT_GE(g.ride(*full), 0) << "the second try did not reach the chest";
  EXPECT_TRUE(g.frames_until([&] { return record().Completed; }));
  EXPECT_EQ(g.gm->_lms->StarsGotAmount(level - 1), 3);
}

// Before the middle pickup, the budget buys the first bridge and a few steps more: not a kicker at
// the middle bank's edge nor a run-out over the second gap carries the rider to the far bank.
TEST(LittleMaterial, TheFirstBudgetCannotJumpTheSecondGap) {
  const std::vector<tv::Vec2> bridge = {{-3.3f, 0}, {5.3f, -1.5f}};
  const std::vector<std::vector<tv::Vec2>> extras = {
      {{10.5f, -1.5f}, {11.95f, -0.9f}},            // a kicker
      {{10, -1.5f}, {11.95f, -1}, {13.5f, -0.6f}},  // a longer ramp
      {{11.9f, -1.5f}, {16.5f, -1}},                // rising over the gap
      {{11.9f, -1.5f}, {17, -2.2f}},                // falling over the gap
  };
  for (const auto& extra : extras) {
    test::LevelSolution s;
    s.strokes = {bridge, extra};
    s.frames = 700;
    s.collected = {0};  // the pickup before the first gap
    ReplayGame g;
    ASSERT_TRUE(g.open(kLittleMaterialLevel, s));
    g.draw(s.strokes);
    EXPECT_EQ(g.lm().Drawing->activeList.size(), 2u);
    EXPECT_EQ(g.ride(s), -1) << "a line of " << g.lm().Drawing->TotalDistance << " units finished, from ("
                             << extra.front().x << ", " << extra.front().y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelSolution, ::testing::ValuesIn(ShippedLevelNumbers(false)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace tolvane::test
