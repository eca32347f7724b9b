// Ordinary lines a player draws in the shipped levels, ridden at the level's speed through the
// real input layer: the rider keeps every limb and both wheels. A real crash still breaks them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rider/replay.h"

namespace tolvane::test {
namespace {

struct LineCase {
  const char* name;
  int level;
  std::vector<std::vector<tv::Vec2>> strokes;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineRide : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRide, ReachesTheChestWhole) {
  const LineCase& c = GetParam();
  ReplayGame g;
  ASSERT_TRUE(g.open(c.level));
  g.draw(c.strokes);
  LevelSolution ride;
  ride.frames = 300;
  EXPECT_GE(g.ride(ride), 0) << "the chest was not reached";
  std::string broken;
  for (const std::string& part : g.broken_parts()) broken += part + " ";
  EXPECT_EQ(broken, "");
  EXPECT_FALSE(g.gm->_m->Dismounted);
}

// Level 3: straight V lines from the cliff's edge into the pit and up onto the ledge, their
// bottoms at different depths. Level 6: a straight line from the hillside to the far bank, meeting
// the ground at a kink.
INSTANTIATE_TEST_SUITE_P(
    Shipped, LineRide,
    ::testing::Values(LineCase{"VeeDeepAndEarly", 3, {{{-5.6f, 0.04f}, {0.5f, -2.0f}, {6.9f, -0.94f}}}},
                      LineCase{"VeeDeepAndLate", 3, {{{-5.4f, -0.04f}, {2.0f, -2.1f}, {6.9f, -0.94f}}}},
                      LineCase{"VeeShallow", 3, {{{-5.4f, -0.04f}, {0.6f, -1.8f}, {6.9f, -0.94f}}}},
                      LineCase{"KinkOnTheSlope", 6, {{{0.25f, -0.45f}, {9.4f, 0.26f}}}},
                      LineCase{"KinkHighOnTheSlope", 6, {{{-0.67f, -0.09f}, {9.4f, 0.26f}}}},
                      LineCase{"KinkAtTheFoot", 6, {{{3.0f, -1.0f}, {9.4f, 0.26f}}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Riding into level 5's rock wall with no way over it drawn is a crash.
TEST(LineRideCrash, TheRockWallBreaksTheRider) {
  ReplayGame g;
  ASSERT_TRUE(g.open(5));
  LevelSolution ride;
  ride.frames = 120;
  g.ride(ride);
  EXPECT_FALSE(g.broken_parts().empty());
}

}  // namespace
}  // namespace tolvane::test
