// Every shipped level keeps a known solution in its file; replayed through the real
// input layer (pointer drags, Play, the tilt buttons) it brings the rider to the chest in one piece.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "drawing/drawing.h"
#include "rider/replay.h"

namespace tolvane::test {
namespace {

float PathLength(const std::vector<tv::Vec2>& points) {
  float length = 0;
  for (size_t i = 1; i < points.size(); ++i) length += (points[i] - points[i - 1]).length();
  return length;
}

class LevelSolution : public ::testing::TestWithParam<int> {};

// Replays one solution member of the level's file.
void ReplayReachesTheChestInOnePiece(int level, const std::string& key) {
  SCOPED_TRACE(key);
  std::string error;
  std::optional<test::LevelSolution> s = LoadSolution(level, error, key);
  ASSERT_TRUE(s) << "level" << level << ".json: " << error;

  ReplayGame g;
  ASSERT_TRUE(g.open(level));
  ASSERT_EQ(g.gm->LevelState, "drawing");
  Drawing& drawing = *g.lm().Drawing;
  g.draw(s->strokes);

  // Each stroke became one whole line: none began on a button, ran into the no-draw zone or out of
  // material (any of these would cut it short).
  ASSERT_EQ(drawing.activeList.size(), s->strokes.size());
  for (size_t i = 0; i < s->strokes.size(); ++i) {
    const std::string& name = drawing.activeList[i]->name();
    int units = std::atoi(name.c_str() + name.find('/') + 1);
    EXPECT_GE(units, static_cast<int>(0.9f * PathLength(s->strokes[i]) / drawing.Gap)) << "stroke " << i;
  }
  EXPECT_LE(drawing.TotalDistance, drawing.DistanceLimit);

  const int frame = g.ride(*s);
  ASSERT_GE(frame, 0) << "the chest was not reached within " << s->frames << " frames";
  EXPECT_EQ(g.gm->LevelState, "completed");
  // Riding, not tumbling, into the chest.
  std::string broken;
  for (const std::string& part : g.broken_parts()) broken += part + " ";
  EXPECT_EQ(broken, "");
  Movement* m = g.gm->_m;
  ASSERT_TRUE(m && m->Scooter);
  EXPECT_FALSE(m->Dismounted);
  float tilt = std::remainder(m->Scooter->rotation(), 360.0f);
  EXPECT_LT(std::fabs(tilt), 60.0f) << "the scooter arrived at " << tilt << " degrees";
}

TEST_P(LevelSolution, ReplayReachesTheChestInOnePiece) { ReplayReachesTheChestInOnePiece(GetParam(), "solution"); }

// From level 9 on every level also keeps a simpler line, which shows that an easy way exists.
TEST_P(LevelSolution, EasyLineReachesTheChestToo) {
  if (GetParam() < 9) GTEST_SKIP() << "no easy line kept";
  ReplayReachesTheChestInOnePiece(GetParam(), "easy_solution");
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelSolution, ::testing::Range(1, kShippedLevels + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace tolvane::test
