// Every shipped level from 1 to 8 keeps a known solution in its file; replayed through the real
// input layer (pointer drags, Play, the tilt and dismount buttons) it brings the rider to the chest in one piece
// with every collectable, so all three stars light. Nudged a little, it still finishes; with no line
// at all, no level can be finished.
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

TEST_P(LevelSolution, ReplayReachesTheChestInOnePiece) {
  const int level = GetParam();
  std::string error;
  std::optional<test::LevelSolution> s = LoadSolution(level, error);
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
  Movement* m = g.gm->_m.get();
  ASSERT_TRUE(m && m->Scooter);
  // Only the level that teaches jumping off arrives without the scooter.
  EXPECT_EQ(m->Dismounted, s->dismount >= 0);
  float tilt = std::remainder(m->Scooter->rotation(), 360.0f);
  if (!m->Dismounted) {
    EXPECT_LT(std::fabs(tilt), 60.0f) << "the scooter arrived at " << tilt << " degrees";
  }

  // Every collectable was on the way: the results light all three stars.
  const Level& record = g.gm->_lms->AllLevels[static_cast<size_t>(level - 1)];
  ASSERT_TRUE(g.frames_until([&] { return record.Completed; }));
  EXPECT_EQ(g.gm->_lms->StarsGotAmount(level - 1), 3) << record.ConfirmedPickups << " collectables of "
                                                       << record.Star3Threshold;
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
    ReplayGame g;
    ASSERT_TRUE(g.open(level));
    g.draw(moved.strokes);
    EXPECT_GE(g.ride(moved), 0) << "strokes moved by (" << nudge.x << ", " << nudge.y << ")";
  }
}

// Without a line the rider never gets there, whatever it crashes into on the way: it falls out of
// the play area (and the level starts again) or lies still.
TEST_P(LevelSolution, NoLevelFinishesWithoutALine) {
  const int level = GetParam();
  ReplayGame g;
  ASSERT_TRUE(g.open(level));
  test::LevelSolution none;
  none.frames = 900;
  EXPECT_EQ(g.ride(none), -1);
  EXPECT_NE(g.gm->LevelState, "completed");
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelSolution, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace tolvane::test
