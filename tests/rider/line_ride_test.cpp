// Ordinary lines a player draws in the shipped levels, ridden at the level's speed through the
// real input layer: the rider keeps every limb and both wheels. A real crash still breaks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/text_widget.h"
#include "rider/replay.h"
#include "support/levels.h"

namespace tolvane::test {
namespace {

struct LineCase {
  const char* name;
  int level;
  std::vector<std::vector<tv::Vec2>> strokes;
  const char* fixture = nullptr;  // a level file of the tests' own standing in for that level
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LineRide : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRide, ReachesTheChestWhole) {
  const LineCase& c = GetParam();
  ReplayGame g;
  if (c.fixture)
    tvtest::use_level_file(g.engine(), c.level,
                           std::filesystem::path(__FILE__).parent_path() / "fixtures" / c.fixture);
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

// A cliff above a pit (standing in for level 3): straight V lines from the cliff's edge into the
// pit and up onto the ledge, their bottoms at different depths. Level 6: a straight line from the hillside to
// the far bank, meeting the ground at a kink.
INSTANTIATE_TEST_SUITE_P(
    Shipped, LineRide,
    ::testing::Values(
        LineCase{"VeeDeepAndEarly", 3, {{{-5.6f, 0.04f}, {0.5f, -2.0f}, {6.9f, -0.94f}}}, "pit.json"},
        LineCase{"VeeDeepAndLate", 3, {{{-5.4f, -0.04f}, {2.0f, -2.1f}, {6.9f, -0.94f}}}, "pit.json"},
        LineCase{"VeeShallow", 3, {{{-5.4f, -0.04f}, {0.6f, -1.8f}, {6.9f, -0.94f}}}, "pit.json"},
        LineCase{"KinkOnTheSlope", 6, {{{0.25f, -0.45f}, {9.4f, 0.26f}}}},
        LineCase{"KinkHighOnTheSlope", 6, {{{-0.67f, -0.09f}, {9.4f, 0.26f}}}},
        LineCase{"KinkAtTheFoot", 6, {{{3.0f, -1.0f}, {9.4f, 0.26f}}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Level 8 invites a back flip: its solution draws a curved kicker on the far rock and holds the
// tilt from before the kicker until the rider has come round above the landing hill.
TEST(LineRideFlip, HoldingTheTiltOffLevelEightsKickerLandsABackFlipAndShowsIt) {
  std::string error;
  std::optional<LevelSolution> s = LoadSolution(8, error);
  ASSERT_TRUE(s) << error;
  ReplayGame g;
  ASSERT_TRUE(g.open(8));
  g.draw(s->strokes);
  std::vector<std::string> shown;
  auto look = [&](int) {
    tv::Node* overlay = g.engine().find_by_name("OverlayCanvas");
    for (size_t i = 0; overlay && i < overlay->child_count(); ++i)
      if (overlay->child(i).name() == "TrickDone")
        if (tv::Node* label = overlay->child(i).find_child("TrickDone"))
          if (std::find(shown.begin(), shown.end(), label->get<tv::TextWidget>()->text) == shown.end())
            shown.push_back(label->get<tv::TextWidget>()->text);
  };
  ASSERT_GE(g.ride(*s, look), 0) << "the chest was not reached";
  EXPECT_EQ(g.gm->_m->BackFlipCount, 1);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "50 - Back flip"), shown.end());
  EXPECT_TRUE(g.broken_parts().empty());
  EXPECT_FALSE(g.gm->_m->Dismounted);
}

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
