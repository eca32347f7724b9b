// The last level played as a player plays it: its one line drawn through the real input layer,
// Play, the ride down. On the way the waiting figure is thrown into the air and the cannon starts
// its salute, the colour on the way is won, the camera moves only up and down, no trick is scored, and the
// chest's fireworks go off; the ending screen follows, whose PLAY AGAIN starts the game over from level 1.
#include <gtest/gtest.h>

#include <cmath>

#include "contents/ball_shooter.h"
#include "game/level_canvas_names.h"
#include "levels/level_manager.h"
#include "levels/ragdoll_figure.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "rider/replay.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane::test {
namespace {

TEST(FinalLevel, TheLastRideEndsOnTheEndingScreen) {
  std::string error;
  std::optional<test::LevelSolution> s = LoadSolution(kFinalLevelNumber, error);
  ASSERT_TRUE(s) << error;
  ReplayGame g(kFinalLevelNumber);
  ASSERT_TRUE(g.open(kFinalLevelNumber));
  ASSERT_TRUE(g.lm().FinalLevel);

  tv::Engine& e = g.engine();
  tv::Node* figure = e.find_by_name("Ragdoll");
  ASSERT_TRUE(figure);
  tv::Node* head = figure->find_child("rHead");
  ASSERT_TRUE(head && head->get<tv::RigidBody>());
  tv::Node* shooter = e.find_by_name("BallShooter");
  ASSERT_TRUE(shooter && shooter->get<BallShooter>());

  // A colour no new player owns waits on the way down.
  auto owned = [&](const char* color) {
    const std::vector<bool>& colors = g.gm->_sm->ColorsData;
    const int c = Colors::GetColorIndexByName(color);
    return c >= 0 && static_cast<size_t>(c) < colors.size() && colors[static_cast<size_t>(c)];
  };
  ASSERT_FALSE(owned("orange2"));

  // Before the events the figure stands, held by its head, through drawing and Play.
  const tv::Vec2 head_at = head->position();
  g.draw(s->strokes);
  const int material = static_cast<int>(g.lm().Drawing->DistanceLimit - g.lm().Drawing->TotalDistance);

  float camera_x = tv::Camera::main(e)->node().position().x;
  float highest_head = head_at.y, lowest_camera = 1e9f;
  bool camera_moved_sideways = false;
  int thrown_at = -1, shot_at = -1;
  const int frame = g.ride(*s, [&](int f) {
    highest_head = std::max(highest_head, head->position().y);
    if (thrown_at < 0 && head->get<tv::RigidBody>()->constraints() == tv::kFreezeNone) thrown_at = f;
    if (shot_at < 0 && shooter->get<BallShooter>()->DidShoot) shot_at = f;
    tv::Vec2 cam = tv::Camera::main(e)->node().position();
    camera_moved_sideways |= std::fabs(cam.x - camera_x) > 1e-4f;
    lowest_camera = std::min(lowest_camera, cam.y);
  });
  ASSERT_GE(frame, 0) << "the chest was not reached within " << s->frames << " frames";
  EXPECT_TRUE(g.broken_parts().empty());
  EXPECT_TRUE(owned("orange2")) << "the colour waiting on the way down was not won";

  EXPECT_GE(thrown_at, 0) << "the figure was never let go";
  EXPECT_GT(highest_head, head_at.y + 1.0f) << "the figure was not thrown up";
  EXPECT_GT(shot_at, thrown_at) << "the salute comes after the throw";
  EXPECT_FALSE(camera_moved_sideways);
  EXPECT_LT(lowest_camera, s->strokes[0].front().y - 8) << "the camera did not follow the fall";
  // No trick counted: the score is the material left at Play, and is not shown.
  EXPECT_EQ(g.lm().Score, material);
  EXPECT_FALSE(g.gm->GameplayCanvas->find(level_canvas::Score)->active_self());

  // The chest's fireworks instead of the usual burst, then the ending screen.
  EXPECT_FALSE(e.find_by_name("FinishParticles"));
  EXPECT_TRUE(e.find_by_name("TheEndingParticles"));
  ASSERT_TRUE(g.frames_until([&] { return g.gm->EndingCanvas->active_self(); }));
  EXPECT_FALSE(g.gm->CompletedCanvas->active_self());
  EXPECT_TRUE(g.gm->_lms->AllLevels.back().Completed);
  // Opened straight, with the other levels still to do: the ending does not claim they are done.
  tv::Node* subtitle = g.gm->EndingCanvas->find("Panel/Subtitle");
  ASSERT_TRUE(subtitle && subtitle->get<tv::TextWidget>());
  EXPECT_EQ(subtitle->get<tv::TextWidget>()->text,
            "Levels done: 1 of " + std::to_string(kShippedLevels) + ". Can you finish the rest?");

  // PLAY AGAIN, tapped: the game starts over at level 1.
  g.frames(60);
  tv::Node* again = g.gm->EndingCanvas->find("Panel/PlayAgain");
  ASSERT_TRUE(again);
  tv::Rectangle r = again->get<tv::RectTransform>()->pixel_rect();
  e.input().pointer_down(r.center());
  g.frames();
  e.input().pointer_up(r.center());
  EXPECT_TRUE(g.frames_until([&] {
    tv::Scene* scene = e.scenes().active_scene();
    return scene && scene->name() == "level 1" && e.find_by_tag("LevelManager");
  }));
}

// The line a little off, as a player draws it, still brings the rider down to the chest.
TEST(FinalLevel, NudgedLineStillFinishes) {
  std::string error;
  std::optional<test::LevelSolution> s = LoadSolution(kFinalLevelNumber, error);
  ASSERT_TRUE(s) << error;
  for (tv::Vec2 nudge : {tv::Vec2{0.1f, 0.1f}, tv::Vec2{-0.1f, -0.1f}}) {
    test::LevelSolution moved = *s;
    for (auto& stroke : moved.strokes)
      for (tv::Vec2& p : stroke) p = p + nudge;
    ReplayGame g(kFinalLevelNumber);
    ASSERT_TRUE(g.open(kFinalLevelNumber));
    g.draw(moved.strokes);
    EXPECT_GE(g.ride(moved), 0) << "line moved by (" << nudge.x << ", " << nudge.y << ")";
    EXPECT_TRUE(g.broken_parts().empty());
  }
}

}  // namespace
}  // namespace tolvane::test
