// Every shipped level keeps a known solution in its file; replayed through the real input layer
// (pointer drags, Play, the tilt and dismount buttons) it brings the rider to the chest in one piece with every
// collectable, so all three stars light. Nudged a little, it still finishes. From level 9 on a
// second, simpler line finishes too, with fewer stars. (That no level finishes without a line is
// checked with the other checks of every shipped level.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "drawing/drawing.h"
#include "levels/levels_manager.h"
#include "rider/replay.h"

namespace tolvane::test {
namespace {

float PathLength(const std::vector<tv::Vec2>& points) {
  float length = 0;
  for (size_t i = 1; i < points.size(); ++i) length += (points[i] - points[i - 1]).length();
  return length;
}

class LevelSolution : public ::testing::TestWithParam<int> {};

// Replays the solution member `key` of the level's file; the stars it lights.
int ReplayReachesTheChestInOnePiece(int level, const std::string& key) {
  SCOPED_TRACE(key);
  std::string error;
  std::optional<test::LevelSolution> s = LoadSolution(level, error, key);
  EXPECT_TRUE(s) << "level" << level << ".json: " << error;
  if (!s) return -1;

  ReplayGame g(std::max(level, kShippedLevels));
  if (!g.open(level) || g.gm->LevelState != "drawing") {
    ADD_FAILURE() << "level " << level << " did not open for drawing";
    return -1;
  }
  Drawing& drawing = *g.lm().Drawing;
  g.draw(s->strokes);

  // Each stroke became one whole line: none began on a button, ran into the no-draw zone or out of
  // material (any of these would cut it short).
  EXPECT_EQ(drawing.activeList.size(), s->strokes.size());
  for (size_t i = 0; i < s->strokes.size() && i < drawing.activeList.size(); ++i) {
    const std::string& name = drawing.activeList[i]->name();
    int units = std::atoi(name.c_str() + name.find('/') + 1);
    EXPECT_GE(units, static_cast<int>(0.9f * PathLength(s->strokes[i]) / drawing.Gap)) << "stroke " << i;
  }
  EXPECT_LE(drawing.TotalDistance, drawing.DistanceLimit);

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
    ASSERT_TRUE(g.open(level));
    g.draw(moved.strokes);
    EXPECT_GE(g.ride(moved), 0) << "strokes moved by (" << nudge.x << ", " << nudge.y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelSolution, ::testing::ValuesIn(ShippedLevelNumbers(false)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace tolvane::test
