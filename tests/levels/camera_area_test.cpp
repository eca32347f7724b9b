// The play area, the camera's width rule and its smoothing.
#include <gtest/gtest.h>

#include "levels/level_file.h"
#include "levels/target_arrow.h"

#include "drawing/level_game.h"
#include "levels/area_bounds.h"
#include "levels/camera_follow.h"

namespace tolvane::test {
namespace {

TEST(CameraFollowRules, KeepsAtLeastASixteenByNineWidth) {
  struct Case {
    float w, h, size;
  };
  for (Case c : {Case{1024, 768, 5 * 16.0f / 9 * 3 / 4}, Case{2560, 1080, 5}, Case{1920, 1080, 5}}) {
    SCOPED_TRACE(c.w);
    EXPECT_NEAR(CameraFollow::WidenTo16by9(5, c.w, c.h), c.size, 1e-4);
  }
}

TEST(CameraFollowRules, SmoothingSettlesWithoutOvershoot) {
  float x = 0, v = 0, last = 0;
  for (int i = 0; i < 120; ++i) {
    x = CameraFollow::SmoothDamp(x, 10, v, 0.2f, 1 / 60.0f);
    EXPECT_GE(x, last);
    EXPECT_LE(x, 10);
    last = x;
  }
  EXPECT_NEAR(x, 10, 0.01f);
}

TEST(PlayArea, EdgesCountAndCompletionOpensEverything) {
  LevelGame g;
  g.open(1);
  auto* area = g.engine().find_by_tag("LevelManager")->get<AreaBounds>();
  tv::Vec2 lo = area->X1Y1_world, hi = area->X2Y2_world;
  EXPECT_TRUE(area->CheckIfInBounds(lo));
  EXPECT_TRUE(area->CheckIfInBounds(hi));
  EXPECT_FALSE(area->CheckIfInBounds({hi.x + 0.01f, hi.y}));
  EXPECT_FALSE(area->CheckIfInBounds({lo.x, lo.y - 0.01f}));
  g.gm->LevelState = "completed";
  EXPECT_TRUE(area->CheckIfInBounds({hi.x + 100, lo.y - 100}));
  // The 1920 x 1080 test output is 16:9 already: the designed size stays.
  std::string error;
  auto file = LoadLevelFile(LevelFilePath(1), error);
  ASSERT_TRUE(file) << error;
  EXPECT_FLOAT_EQ(tv::Camera::main(g.engine())->orthographic_size, file->camera_size);
}

TEST(TargetArrowRules, TheArrowOutlivesTheChest) {
  LevelGame g;
  g.open(1);
  g.gm->LevelState = "playing";
  auto* arrow = g.engine().find_by_name("TargetArrow")->get<TargetArrow>();
  ASSERT_NE(arrow->Target.get(), nullptr);
  g.engine().destroy(*g.engine().find_by_tag("Finish"));
  g.frames(3);  // the arrow asks for its chest every frame
  EXPECT_EQ(arrow->Target.get(), nullptr);
}

}  // namespace
}  // namespace tolvane::test
