// The play area, the camera's width rule and its smoothing.
#include <gtest/gtest.h>

#include "levels/level_file.h"
#include "levels/target_arrow.h"

#include "drawing/level_game.h"
#include "levels/area_bounds.h"
#include "levels/camera_follow.h"
#include "levels/level_catalogue.h"
#include "platform/render/camera.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/rect_transform.h"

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

// The start zone (the no-draw zone with the rider's spawn point) on screen, in output pixels.
tv::Rectangle StartZoneOnScreen(tv::Engine& e) {
  tv::Camera& cam = *tv::Camera::main(e);
  auto* zone = e.find_by_tag("Start")->get<AreaBounds>();
  tv::Vec2 spawn = e.find_by_name("SpawnPoint")->position();
  tv::Vec2 lo{std::min(zone->X1Y1_world.x, spawn.x), std::min(zone->X1Y1_world.y, spawn.y)};
  tv::Vec2 hi{std::max(zone->X2Y2_world.x, spawn.x), std::max(zone->X2Y2_world.y, spawn.y)};
  tv::Vec2 a = cam.world_to_screen(lo), b = cam.world_to_screen(hi);
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

bool Overlaps(const tv::Rectangle& a, const tv::Rectangle& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

TEST(StartView, EveryLevelsStartZoneIsOnScreenAndClearOfTheButtonsAndItsChestIsNeverCutInEveryWindowShape) {
  const int levels = static_cast<int>(ShippedLevelCatalogue().levels.size());
  ASSERT_GT(levels, 0);
  for (auto [w, h] :
       {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{1080, 1350}, std::pair{800, 600}}) {
    SCOPED_TRACE(fmt::format("{}x{}", w, h));
    tvtest::reset_hub();
    tvtest::HeadlessOptions o;
    o.width = w;
    o.height = h;
    tvtest::Headless run(o);
    add_modules(run.engine());
    GameManager* gm = tvtest::start_with_levels(run, levels);
    for (int n = 1; n <= levels; ++n) {
      SCOPED_TRACE(n);
      ASSERT_TRUE(tvtest::open_level(run, n));
      tv::Rectangle zone = StartZoneOnScreen(run.engine());
      EXPECT_TRUE(zone.min.x >= 0 && zone.min.y >= 0 && zone.max.x <= float(w) && zone.max.y <= float(h))
          << "zone " << zone.min.x << "," << zone.min.y << " to " << zone.max.x << "," << zone.max.y;
      for (const char* button : {"MenuButton", "Material", "LevelNumber", "Clear", "Undo", "Redo", "Play"}) {
        tv::Rectangle r = gm->DrawingCanvas->find(button)->get<tv::RectTransform>()->pixel_rect();
        EXPECT_FALSE(Overlaps(zone, r)) << "under " << button;
      }
      // The chest's picture is wholly on screen or wholly off it (then the hint points to it).
      tv::Node* chest = run.engine().find_by_tag("Finish")->find_child("ChestClosed");
      const tv::Vec2 half = chest->get<tv::SpriteRenderer>()->size * 0.5f;
      tv::Camera& cam = *tv::Camera::main(run.engine());
      const tv::Vec2 a = cam.world_to_screen(chest->position() - half),
                     b = cam.world_to_screen(chest->position() + half);
      const tv::Rectangle picture{{std::min(a.x, b.x), std::min(a.y, b.y)},
                                  {std::max(a.x, b.x), std::max(a.y, b.y)}};
      const tv::Rectangle screen{{0, 0}, {float(w), float(h)}};
      const bool inside = screen.contains(picture.min) && screen.contains(picture.max);
      EXPECT_TRUE(inside || !Overlaps(picture, screen))
          << "chest cut at " << picture.min.x << "," << picture.min.y << " to " << picture.max.x << ","
          << picture.max.y;
    }
  }
}

TEST(StartView, TheSmallestChangeThatClearsTheZoneAndKeepsTheChestInView) {
  const tv::Vec2 out{1920, 1080};
  const tv::Rectangle zone{{-12, 0}, {-8, 4}};
  auto inside = [&](const tv::Rectangle& r, float from_x = 0) {
    return r.min.x >= from_x && r.min.y >= 0 && r.max.x <= out.x && r.max.y <= out.y;
  };
  // Already clear: the designed view stays.
  CameraFollow::View fits = CameraFollow::FrameStart({{0, 2}, 8}, out, zone, {});
  EXPECT_EQ(fits.position, (tv::Vec2{0, 2}));
  EXPECT_FLOAT_EQ(fits.size, 8);
  // Off the left edge: brought in, and no further than a little.
  CameraFollow::View in = CameraFollow::FrameStart({{4, 2}, 8}, out, zone, {});
  EXPECT_TRUE(inside(CameraFollow::ZoneOnScreen(in, out, zone)));
  EXPECT_LT(std::fabs(in.position.x - 4), 2.5f);
  EXPECT_LT(in.size, 8 * 1.2f);
  // With a chest at the right edge it cannot just move over: it zooms out and keeps the chest.
  const tv::Vec2 chest{4 + 8 * 16.0f / 9 - 0.5f, 2};
  CameraFollow::View kept = CameraFollow::FrameStart({{4, 2}, 8}, out, zone, {}, {chest});
  EXPECT_TRUE(inside(CameraFollow::ZoneOnScreen(kept, out, zone)));
  EXPECT_GT(kept.size, 8);
  EXPECT_TRUE(inside(CameraFollow::ZoneOnScreen(kept, out, {chest, chest})));
  // A button over the whole left third: the zone goes right of it.
  CameraFollow::View moved = CameraFollow::FrameStart({{0, 2}, 8}, out, zone, {{{0, 0}, {640, 1080}}});
  EXPECT_TRUE(inside(CameraFollow::ZoneOnScreen(moved, out, zone), 640));
  // Nothing fits (the zone is bigger than the screen allows): the designed view is kept.
  CameraFollow::View none = CameraFollow::FrameStart({{0, 2}, 1}, out, {{-100, -100}, {100, 100}}, {});
  EXPECT_EQ(none.position, (tv::Vec2{0, 2}));
  EXPECT_FLOAT_EQ(none.size, 1);
}

// A pickup and the chest under the buttons: the view that keeps them clear, where there is one;
// where there is none, the start alone decides.
TEST(StartView, ThePickupsAndTheChestKeepClearOfTheButtonsWhereAViewDoesThat) {
  const tv::Vec2 out{1920, 1080};
  const tv::Rectangle zone{{-12, 0}, {-8, 4}};
  const tv::Rectangle play{{1700, 860}, {1900, 1060}};
  const tv::Vec2 chest{13.6f, -5.3f};  // under the Play button in the designed view
  auto on_screen = [&](CameraFollow::View v, tv::Vec2 w) {
    return CameraFollow::ZoneOnScreen(v, out, {w, w}).min;
  };
  ASSERT_TRUE(play.contains(on_screen({{0, 2}, 8}, chest)));
  CameraFollow::View v = CameraFollow::FrameStart({{0, 2}, 8}, out, zone, {play}, {chest}, {chest});
  tv::Vec2 p = on_screen(v, chest);
  EXPECT_FALSE(play.contains(p)) << p.x << ", " << p.y;
  EXPECT_TRUE(p.x > 0 && p.y > 0 && p.x < out.x && p.y < out.y);
  EXPECT_LT(v.size, 8 * 1.6f + 0.01f);
  // A button over the whole screen but the zone's corner: no view clears the chest; the start's
  // own framing stands.
  const std::vector<tv::Rectangle> most{{{700, 0}, {1920, 1080}}};
  CameraFollow::View start_only = CameraFollow::FrameStart({{0, 2}, 8}, out, zone, most, {});
  CameraFollow::View with_chest = CameraFollow::FrameStart({{0, 2}, 8}, out, zone, most, {}, {chest});
  EXPECT_EQ(with_chest.position, start_only.position);
  EXPECT_FLOAT_EQ(with_chest.size, start_only.size);
}

// A chest cut by the designed view's corner, beside the Play button: the start's view brings its
// picture wholly in and off the button, even where a pickup cannot be cleared as well.
TEST(StartView, AChestCutByTheEdgeIsBroughtWhollyInAndOffTheButtons) {
  const tv::Vec2 out{1920, 1080};
  const tv::Rectangle zone{{-12, 0}, {-8, 4}};
  const tv::Rectangle play{{1700, 860}, {1900, 1060}};
  const tv::Vec2 chest{14.0f, -6.2f};
  const tv::Vec2 half{0.7f, 0.6f};  // the chest's picture about its point
  const CameraFollow::View designed{{0, 2}, 8};
  auto picture = [&](CameraFollow::View v) {
    return CameraFollow::ZoneOnScreen(v, out, {chest - half, chest + half});
  };
  ASSERT_GT(picture(designed).max.y, out.y) << "cut by the bottom edge";
  ASSERT_LT(picture(designed).min.y, out.y) << "but seen";
  struct Case {
    const char* name;
    std::vector<tv::Rectangle> buttons;
    std::vector<tv::Vec2> pickups;
  } cases[] = {
      {"the chest alone", {play}, {}},
      // A pickup in the middle of the screen under a wide panel that no zoom moves it off.
      {"beside a pickup no view clears", {play, {{510, 240}, {1410, 840}}}, {{0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tv::Vec2> clear = c.pickups;
    clear.push_back(chest);
    const CameraFollow::View v = CameraFollow::FrameStart(designed, out, zone, c.buttons, {chest}, clear);
    const tv::Rectangle r = picture(v);
    EXPECT_TRUE(r.min.x > 0 && r.min.y > 0 && r.max.x < out.x && r.max.y < out.y)
        << r.min.x << ", " << r.min.y << " - " << r.max.x << ", " << r.max.y;
    EXPECT_FALSE(Overlaps(r, play));
    EXPECT_LE(v.size, 8 * 1.6f + 0.01f);
  }
}

}  // namespace
}  // namespace tolvane::test
