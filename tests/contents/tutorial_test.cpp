// The tutorial's four lessons on the real engine: a rider released on a flat meadow rides into the
// area of part 3 or 4; part 2 waits for its material drop; part 1 and 2 draw their guide.
#include <gtest/gtest.h>

#include <string>

#include "contents/material_pickup.h"
#include "contents/tutorial.h"
#include "drawing/drawing.h"
#include "drawing/level_game.h"
#include "levels/level_file.h"
#include "levels/level_manager.h"
#include "platform/clock.h"
#include "platform/render/line_renderer.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "rider/movement.h"
#include "rider/replay.h"
#include "screens/level_ui.h"
#include "support/levels.h"

namespace tolvane::test {
namespace {

// The meadow with one tutorial object ({} stands for its entry); the rider meets its area after a
// short run. Part 2's drop waits on the way.
std::string Meadow(const std::string& tutorial) {
  return R"({
  "camera": {"position": [0, 0], "size": 7},
  "play_area": [[-16, -10], [40, 18]],
  "no_draw_zone": [[-11.5, -1], [-5.8, 2.6]],
  "spawn": [-8.6, -0.66], "finish": [30, -0.4],
  "ground": [{"points": [[-16, -6], [34, -6], [34, -1], [-16, -1]]}],
  "objects": [
    {"type": "material_pickup", "position": [-3.5, 0.4], "award": 40},
    )" + tutorial +
         R"(
  ]
})";
}

class TutorialLevel : public ::testing::Test {
 protected:
  // The meadow is level 1 of the scene list; the shipped level 2 is the one to leave to.
  void Build(const std::string& tutorial) {
    std::string error;
    auto level = ParseLevelFile(Meadow(tutorial), "level1.json", error);
    ASSERT_TRUE(level) << error;
    tvtest::use_level(g.engine(), 1, *level);
    g.open(1);
  }
  void load(int level) {
    g.gm->_lui->LoadLevel(level);
    ASSERT_TRUE(g.headless().frames_until([&] {
      return g.engine().scenes().active_scene()->build_index() == 3 + level && g.gm->LevelState == "drawing";
    }));
    g.frames(2);
  }
  void play() {
    g.frames(30);
    press("Continue");
  }
  void press(const char* button) {
    g.engine().input().button_down(button);
    g.frames(1);
    g.engine().input().button_up(button);
  }
  Tutorial& tutorial() { return *g.engine().find_by_name("Tutorial")->get<Tutorial>(); }
  tv::Animator& overlay() { return *g.engine().find_by_name("CanvasOverlay")->get<tv::Animator>(); }
  tv::Animator& own() { return *g.engine().find_by_name("Tutorial")->get<tv::Animator>(); }
  Movement& rider() { return *g.gm->_m.get(); }
  float time_scale() { return g.engine().clock().time_scale(); }
  tv::Node* gameplay(const char* path) { return g.gm->GameplayCanvas->find(path); }
  bool ride_until(const std::function<bool()>& done) { return g.headless().frames_until(done, 400); }

  LevelGame g;
};

TEST_F(TutorialLevel, PartThreeStopsTheGameWheneverTheTiltIsLetGoBeforeTheFirstFlip) {
  Build(R"({"type": "tutorial", "part": 3, "position": [-5, 0], "size": [1, 8]})");
  // Found by the rider as it is made: the other tilt and the dismount are blocked, on screen too.
  EXPECT_TRUE(rider().Tutorial3Block);
  EXPECT_TRUE(gameplay("RotateRight/Overlay")->active_self());
  EXPECT_TRUE(gameplay("Dismount/Overlay")->active_self());
  EXPECT_FALSE(gameplay("RotateRight/TouchDetect")->get<tv::PressDetector>()->enabled());
  EXPECT_FALSE(gameplay("Dismount/TouchDetect")->get<tv::Button>()->interactable);

  play();
  ASSERT_TRUE(ride_until([&] { return tutorial().Triggered; }));
  g.frames(2);
  EXPECT_EQ(time_scale(), 0);
  EXPECT_TRUE(overlay().get_bool("Tutorial3"));
  const tv::Vec2 stopped = rider().node().position();
  g.frames(20);
  EXPECT_EQ(rider().node().position().x, stopped.x) << "the game stands still with the hint";
  // The blocked buttons do nothing meanwhile.
  press("Dismount");
  press("TiltRight");
  g.frames(1);
  EXPECT_FALSE(rider().Dismounted);
  EXPECT_FALSE(rider().TiltingRight);
  EXPECT_EQ(time_scale(), 0);

  // Holding the tilt runs the game; letting go before a flip stops it again, every time.
  for (int round = 0; round < 2; ++round) {
    g.engine().input().button_down("TiltLeft");
    g.frames(2);
    EXPECT_EQ(time_scale(), 1) << "round " << round;
    EXPECT_FALSE(overlay().get_bool("Tutorial3"));
    g.frames(5);
    EXPECT_GT(rider().node().position().x, stopped.x);
    g.engine().input().button_up("TiltLeft");
    g.frames(2);
    EXPECT_EQ(time_scale(), 0) << "round " << round;
    EXPECT_TRUE(overlay().get_bool("Tutorial3"));
  }

  // The first flip ends the lesson: everything is given back and the game runs on untouched.
  g.engine().input().button_down("TiltLeft");
  g.frames(1);
  rider().BackFlipCount = 1;
  g.frames(2);
  g.engine().input().button_up("TiltLeft");
  g.frames(3);
  EXPECT_EQ(time_scale(), 1);
  EXPECT_FALSE(rider().Tutorial3Block);
  EXPECT_FALSE(gameplay("RotateRight/Overlay")->active_self());
  EXPECT_FALSE(gameplay("Dismount/Overlay")->active_self());
  EXPECT_TRUE(gameplay("RotateRight/TouchDetect")->get<tv::PressDetector>()->enabled());
  EXPECT_TRUE(gameplay("Dismount/TouchDetect")->get<tv::Button>()->interactable);
  press("Dismount");
  g.frames(1);
  EXPECT_TRUE(rider().Dismounted);
}

// Dismounted some other way during the hint (the button is blocked): the game runs on, hint off.
TEST_F(TutorialLevel, PartThreeLetsADismountedRiderGoOn) {
  Build(R"({"type": "tutorial", "part": 3, "position": [-5, 0], "size": [1, 8]})");
  play();
  ASSERT_TRUE(ride_until([&] { return tutorial().Triggered; }));
  g.frames(2);
  ASSERT_EQ(time_scale(), 0);
  rider().Dismount();
  for (int i = 0; i < 30; ++i) {
    g.frames(1);
    ASSERT_EQ(time_scale(), 1) << "frame " << i;
    ASSERT_FALSE(overlay().get_bool("Tutorial3")) << "frame " << i;
  }
}

TEST_F(TutorialLevel, PartFourStopsTheGameUntilTheRiderJumpsOff) {
  Build(R"({"type": "tutorial", "part": 4, "position": [-5, 0], "size": [1, 8]})");
  EXPECT_FALSE(rider().Tutorial3Block);
  // Only the dismount is taught: tilting and the score stay out of sight.
  EXPECT_FALSE(gameplay("RotateRight")->active_self());
  EXPECT_FALSE(gameplay("RotateLeft")->active_self());
  EXPECT_FALSE(gameplay("Score")->active_self());
  play();
  ASSERT_TRUE(ride_until([&] { return tutorial().Triggered; }));
  g.frames(2);
  EXPECT_EQ(time_scale(), 0);
  EXPECT_TRUE(overlay().get_bool("Tutorial4"));
  g.frames(10);
  EXPECT_FALSE(rider().Dismounted);
  press("Dismount");
  g.frames(2);
  EXPECT_TRUE(rider().Dismounted);
  EXPECT_EQ(time_scale(), 1);
  EXPECT_FALSE(overlay().get_bool("Tutorial4"));
}

TEST_F(TutorialLevel, PartFourEnteredAlreadyDismountedShowsNothing) {
  Build(R"({"type": "tutorial", "part": 4, "position": [-5, 0], "size": [1, 8]})");
  play();
  g.frames(3);
  press("Dismount");
  ASSERT_TRUE(rider().Dismounted);
  ASSERT_TRUE(ride_until([&] { return tutorial().Triggered; }));
  for (int i = 0; i < 20; ++i) {
    g.frames(1);
    ASSERT_EQ(time_scale(), 1);
    ASSERT_FALSE(overlay().get_bool("Tutorial4"));
  }
}

// Part 2 points at the first drop and draws a way through it; collected, the closing hint shows.
// On a later visit the drop is gone and the lesson goes straight to its end.
TEST_F(TutorialLevel, PartTwoWaitsForItsDropAndOnASecondVisitGoesStraightToItsEnd) {
  Build(
      R"({"type": "tutorial", "part": 2, "position": [-6, -0.9], "guide": [[0, 0], [2.5, 1.3], [5, 0.3]]})");
  g.frames(2);
  EXPECT_TRUE(own().get_bool("Tutorial21"));
  EXPECT_FALSE(own().get_bool("Tutorial23"));
  EXPECT_TRUE(g.engine().find_by_name("Tutorial")->find_child("LineFollow")->active_self())
      << "the hand draws while the player draws";
  play();
  auto* drop = g.engine().find_by_name("MaterialPickup0")->get<MaterialPickup>();
  ASSERT_TRUE(ride_until([&] { return drop->PickedUp; }));
  g.frames(2);
  EXPECT_FALSE(own().get_bool("Tutorial21"));
  EXPECT_TRUE(overlay().get_bool("Tutorial22"));
  EXPECT_FALSE(g.engine().find_by_name("Tutorial")->find_child("LineFollow")->active_self());
  EXPECT_FALSE(g.engine().find_by_name("Tutorial")->find_child("Line")->active_self());

  load(1);
  load(0);
  ASSERT_EQ(g.engine().find_by_name("MaterialPickup0"), nullptr);
  EXPECT_TRUE(own().get_bool("Tutorial21"));
  EXPECT_TRUE(own().get_bool("Tutorial23"));
  EXPECT_FALSE(overlay().get_bool("Tutorial22"));
  EXPECT_FALSE(g.engine().find_by_name("Tutorial")->find_child("Pointer")->active_self());
}

// Part 1: the hand draws its line while the player draws; each pass starts a new line, and a hand
// standing still adds no points.
TEST_F(TutorialLevel, PartOneDrawsTheGuideBehindTheHand) {
  Build(
      R"({"type": "tutorial", "part": 1, "position": [-5, -0.9], "guide": [[0, 0], [3, 0.5], [6, 0]], "gap": 0.3})");
  Tutorial& t = tutorial();
  ASSERT_TRUE(own().get_bool("Tutorial1"));
  ASSERT_TRUE(g.headless().frames_until([&] { return t.pointsList.size() >= 5; }, 200));
  for (size_t i = 1; i < t.pointsList.size(); ++i)
    EXPECT_GT((t.pointsList[i] - t.pointsList[i - 1]).length(), 0.3f);
  EXPECT_EQ(t.Line->position_count(), static_cast<int>(t.pointsList.size()));
  // At the end of its pass the hand rests: standing still, it adds no points. The next pass starts
  // a new line.
  const tv::Vec2 end{1, -0.9f};
  ASSERT_TRUE(
      g.headless().frames_until([&] { return (t.TargetObject->position() - end).length() < 0.01f; }, 200));
  g.frames(1);
  const size_t drawn = t.pointsList.size();
  g.frames(20);
  EXPECT_EQ(t.pointsList.size(), drawn);
  ASSERT_TRUE(g.headless().frames_until([&] { return t.pointsList.size() < drawn; }, 200));
  EXPECT_LE(t.Line->position_count(), 2);
  // Once the player has drawn, the hand steps aside and the banner says what comes next.
  g.stroke({-4, -0.9f}, {0.3f, 0}, 10);
  g.frames(2);
  EXPECT_FALSE(t.TargetObject->active_self());
  EXPECT_TRUE(g.engine().find_by_name("CanvasOverlay")->find_child("Hint1Play")->active_self());
}

TEST_F(TutorialLevel, TheLevelsWordGoesOnceALineIsDrawnAndTheBannerSaysToPlay) {
  Build(
      R"({"type": "tutorial", "part": 3, "position": [2, 0], "hint": "Draw a jump at the end of the rock"})");
  tv::Node& overlay = *g.engine().find_by_name("CanvasOverlay");
  g.frames(2);
  EXPECT_TRUE(overlay.find_child("HintDraw")->active_self());
  EXPECT_FALSE(overlay.find_child("HintPlay")->active_self());
  g.stroke({-4, -0.9f}, {0.3f, 0}, 10);
  g.frames(2);
  EXPECT_FALSE(overlay.find_child("HintDraw")->active_self()) << "its line is drawn";
  EXPECT_TRUE(overlay.find_child("HintPlay")->active_self());
  press("Undo");
  g.frames(2);
  EXPECT_TRUE(overlay.find_child("HintDraw")->active_self()) << "nothing drawn again";
  EXPECT_FALSE(overlay.find_child("HintPlay")->active_self());
  g.stroke({-4, -0.9f}, {0.3f, 0}, 10);
  play();
  g.frames(2);
  EXPECT_FALSE(overlay.find_child("HintDraw")->active_self());
  EXPECT_FALSE(overlay.find_child("HintPlay")->active_self()) << "riding";
}

TEST(TutorialFile, ABadEntryNamesTheObjectAndTheField) {
  for (auto [entry, field] :
       {std::pair{R"({"type": "tutorial", "position": [0, 0]})", "objects[1].part"},
        std::pair{R"({"type": "tutorial", "part": 5, "position": [0, 0]})", "objects[1].part"},
        std::pair{R"({"type": "tutorial", "part": 1, "position": [0, 0], "guide": [[0, 0]]})",
                  "objects[1].guide"},
        std::pair{R"({"type": "tutorial", "part": 1, "position": [0, 0], "gap": 0})", "objects[1].gap"}}) {
    std::string error;
    EXPECT_FALSE(ParseLevelFile(Meadow(entry), "level1.json", error)) << entry;
    EXPECT_NE(error.find(field), std::string::npos) << error;
    EXPECT_NE(error.find("level1.json"), std::string::npos) << error;
  }
}

// Rides with the flip lesson's hint answered as a player would: the tilt held from the moment the
// lesson begins until the first flip. Returns how long the rider had been in the air, at most, before
// the lesson began (-1: it never did).
template <typename Game>
float LessonLateness(Game& g, Movement& m, Tutorial& lesson) {
  tv::Input& in = g.engine().input();
  float longest = 0;
  bool holding = false;
  for (int f = 0; f < 900 && g.gm->LevelState == "playing" && !lesson.Triggered; ++f) {
    longest = std::max(longest, m.AirTime);
    g.frames(1);
  }
  if (!lesson.Triggered) return -1;
  in.button_down("TiltLeft");
  holding = true;
  for (int f = 0; f < 600 && g.gm->LevelState == "playing" && holding; ++f) {
    g.frames(1);
    if (m.BackFlipCount > 0 || m.FrontFlipCount > 0) holding = false;
  }
  in.button_up("TiltLeft");
  g.frames(2);
  return longest;
}

// The lesson's area lies on the ground before the level's own jump. A line that takes off before
// it and flies over it still gets the lesson, at the take-off.
TEST_F(TutorialLevel, PartThreeBeginsAtTheTakeOffOfAJumpThatMissesItsArea) {
  struct Case {
    const char* name;
    std::vector<tv::Vec2> line;
  } cases[] = {
      {"no line: along the ground through the area", {}},
      {"a kicker past the area", {{3.6f, -1}, {4.6f, -0.8f}, {5.4f, -0.4f}}},
      {"a kicker before the area, over it", {{-4.5f, -1}, {-3.0f, -0.7f}, {-2.0f, -0.2f}, {-1.4f, 0.4f}}},
      {"a steep kicker far before it", {{-5.5f, -1}, {-4.8f, -0.6f}, {-4.3f, 0.1f}, {-4.0f, 0.8f}}},
  };
  Build(R"({"type": "tutorial", "part": 3, "position": [3, -0.2], "size": [0.6, 1.6]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      g.gm->_lui->Restart();
      ASSERT_TRUE(g.headless().frames_until([&] { return g.gm->LevelState == "loading"; }));
      load(0);
      g.lm().Drawing->ClearAll();  // the line of the case before was saved with the level
      g.frames(1);
    }
    if (!c.line.empty()) {
      g.down(c.line.front());
      for (size_t i = 1; i < c.line.size(); ++i) g.move(c.line[i]);
      g.up(c.line.back());
    }
    play();
    float late = LessonLateness(g, rider(), tutorial());
    EXPECT_GE(late, 0) << "the lesson never began";
    EXPECT_LE(late, 0.3f) << "the lesson began late in the flight";
  }
}

// The shipped level 3 with lines a player might draw for its jump: the lesson comes by the take-off
// every time.
TEST(TiltLesson, ComesByTheTakeOffOfAnyJumpOfTheLevel) {
  struct Case {
    const char* name;
    std::vector<std::vector<tv::Vec2>> strokes;
  } cases[] = {
      {"the level's own kicker",
       {{{-7.0f, 1.44f}, {-5, 1.42f}, {-3.3f, 1.44f}},
        {{-3.2f, 1.5f}, {-2.68f, 1.55f}, {-2.17f, 1.68f}, {-1.7f, 1.9f}, {-1.27f, 2.2f}, {-1.08f, 2.38f}}}},
      {"a kicker at the rock's end", {{{-2.6f, 1.5f}, {-1.6f, 1.62f}, {-0.8f, 1.9f}, {-0.2f, 2.3f}}}},
      {"no kicker, off the edge", {}},
      {"an early steep kicker", {{{-7.4f, 1.5f}, {-6.8f, 1.7f}, {-6.3f, 2.1f}, {-5.9f, 2.6f}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayGame g(4);
    ASSERT_TRUE(g.open(3));
    g.draw(c.strokes);
    g.frames(30);
    g.engine().input().button_down("Continue");
    g.frames(1);
    g.engine().input().button_up("Continue");
    float late = LessonLateness(g, *g.gm->_m.get(), *g.engine().find_by_name("Tutorial")->get<Tutorial>());
    EXPECT_GE(late, 0) << "the lesson never began";
    EXPECT_LE(late, 0.3f) << "the lesson began late in the flight";
  }
}

}  // namespace
}  // namespace tolvane::test
