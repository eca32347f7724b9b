// What a player sees of a level, read back from the real drawing: the target arrow, the rider's
// face, the ground below the play area, and the view after the window changes size.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "drawing/level_game.h"
#include "game/preference_keys.h"
#include "levels/camera_follow.h"
#include "levels/chest_hint.h"
#include "levels/ground_look.h"
#include "levels/level_file.h"
#include "levels/level_scene.h"
#include "levels/slow_mo.h"
#include "platform/render/graphics.h"
#include "platform/render/line_renderer.h"
#include "platform/render/polygon_renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/rect_transform.h"
#include "wardrobe/player_manager.h"

namespace tolvane::test {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(LevelGame& g, tv::Vec2 world) {
  tv::Vec2 p = g.screen(world);
  std::uint32_t px = g.engine().display().read_pixel(static_cast<int>(p.x), static_cast<int>(p.y));
  return {static_cast<int>(px >> 24), static_cast<int>((px >> 16) & 0xFF),
          static_cast<int>((px >> 8) & 0xFF)};
}

bool White(Rgb c) {
  return c.r > 235 && c.g > 235 && c.b > 235;
}

TEST(LevelView, TheTargetArrowPointsAtTheChestOverTheLines) {
  LevelGame g;
  g.open(1);
  tv::Node& cam = *g.engine().find_by_tag("MainCamera");
  cam.set_position({-10, 0});  // the chest is off the right edge now
  g.gm->LevelState = "playing";
  g.frames(1);
  tv::Node& arrow = *g.engine().find_by_name("TargetArrow");
  ASSERT_TRUE(arrow.get<tv::SpriteRenderer>()->enabled());
  const tv::Vec2 at = arrow.position();
  // A dark drawn line straight through the arrow.
  tv::Node& n = g.engine().create_node("PlayerLine");
  auto& line = n.add<tv::LineRenderer>();
  line.start_width = line.end_width = 0.6f;
  line.start_color = line.end_color = {0.1f, 0.1f, 0.1f, 1};
  line.sorting_layer = "Lines";
  line.order_in_layer = 1000;
  line.set_positions({at - tv::Vec2{2, 0}, at + tv::Vec2{2, 0}});
  g.frames(1);

  // The picture points left before its turn: its point is where the turn sends its left side.
  tv::Vec2 dir = tv::rotate(tv::Vec2{-1, 0}, arrow.rotation());
  tv::Vec2 to_chest = (g.engine().find_by_tag("Finish")->position() - cam.position()).normalized();
  EXPECT_GT(tv::dot(dir, to_chest), 0.99f);
  tv::Vec2 side{-dir.y, dir.x};
  // Beside the head the arrow is wide, beside the tail narrow; the line shows where it is not.
  EXPECT_TRUE(White(PixelAt(g, at + dir * 0.1f + side * 0.15f))) << "the head, drawn over the line";
  EXPECT_TRUE(White(PixelAt(g, at + dir * 0.1f - side * 0.15f)));
  Rgb tail = PixelAt(g, at - dir * 0.2f + side * 0.15f);
  EXPECT_LT(tail.r, 80) << "beside the narrow tail the line shows";
}

// While drawing, a chest beyond the screen's edge is shown at that edge, pointed at, away from the
// corner buttons; in view, or once riding (the target arrow's time), it is not.
TEST(LevelView, WhileDrawingAnOffScreenChestIsPointedAtFromTheEdge) {
  LevelGame g;
  g.open(1);
  ASSERT_EQ(g.gm->LevelState, "drawing");
  tv::Node& cam = *g.engine().find_by_tag("MainCamera");
  const tv::Vec2 home = cam.position();
  tv::Node& hint = *g.engine().find_by_name("ChestHint");
  auto* rules = hint.get<ChestHint>();
  ASSERT_TRUE(rules);
  g.frames(2);
  EXPECT_FALSE(rules->shown()) << "the chest is in view";

  cam.set_position({-10, 0});  // the chest is off the right edge now
  g.frames(2);
  ASSERT_TRUE(rules->shown());
  tv::Node& arrow = *rules->Arrow.get();
  EXPECT_TRUE(arrow.active_in_hierarchy());
  EXPECT_TRUE(rules->Icon.get()->active_in_hierarchy());
  tv::Vec2 dir = tv::rotate(tv::Vec2{-1, 0}, arrow.rotation());
  tv::Vec2 to_chest = (g.engine().find_by_tag("Finish")->position() - arrow.position()).normalized();
  EXPECT_GT(tv::dot(dir, to_chest), 0.98f);
  const tv::Vec2 px = g.screen(arrow.position());
  const tv::Vec2 size{static_cast<float>(g.engine().display().width()),
                      static_cast<float>(g.engine().display().height())};
  EXPECT_GT(px.x, 0.85f * size.x);
  EXPECT_LT(px.x, size.x);
  EXPECT_GT(px.y, 0.25f * size.y);
  EXPECT_LT(px.y, 0.75f * size.y);

  g.gm->LevelState = "playing";
  g.frames(1);
  EXPECT_FALSE(rules->shown());
  EXPECT_FALSE(arrow.active_in_hierarchy());
  g.gm->LevelState = "drawing";
  cam.set_position(home);
  g.frames(1);
  EXPECT_FALSE(rules->shown());
}

TEST(LevelView, EveryRiderHasTheSameSkin) {
  struct Look {
    PlayerGender gender;
    const char* color;
  };
  LevelGame g;
  g.open(1);
  std::vector<Rgb> faces;
  for (Look look : {Look{PlayerGender::male, "red1"}, Look{PlayerGender::female, "blue1"},
                    Look{PlayerGender::female, "green2"}, Look{PlayerGender::male, "grey2"}}) {
    SCOPED_TRACE(look.color);
    g.gm->_pm->PlayerGender = look.gender;
    g.gm->_pm->PlayerColor = look.color;
    g.lm().RefreshPlayer();
    g.frames(1);
    // A point of the cheek, (60, 80) of the 128-unit head pictures.
    tv::Node& head = *g.lm().Character->find("pHead/Sprite");
    Rgb c = PixelAt(g, head.transform_point({(60 - 64) / 50.0f, (64 - 80) / 50.0f}));
    EXPECT_TRUE(c.r > 200 && c.r > c.g && c.g > c.b) << c.r << "," << c.g << "," << c.b;
    faces.push_back(c);
  }
  for (const Rgb& c : faces) {
    EXPECT_NEAR(c.r, faces[0].r, 3);
    EXPECT_NEAR(c.g, faces[0].g, 3);
    EXPECT_NEAR(c.b, faces[0].b, 3);
  }
}

TEST(LevelView, GroundThatReachesThePlayAreaEdgeGoesOnDown) {
  struct Case {
    const char* what;
    std::vector<tv::Vec2> points;
    bool extended;
  } cases[] = {
      {"slab through the edge", {{0, -16}, {10, -16}, {10, -1}, {0, -1}}, true},
      {"slab ending on the edge", {{0, -10}, {10, -10}, {10, -1}, {0, -1}}, true},
      {"rock on the ground", {{0, -1.5f}, {2, -1.5f}, {2, 0.8f}, {0, 0.8f}}, false},
      {"ledge in the air", {{0, 3}, {4, 3}, {4, 3.5f}, {0, 3.5f}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = GroundDrawnOutline(c.points, -10, -70);
    ASSERT_EQ(out.size(), c.points.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].x, c.points[i].x);
      bool lowest = c.points[i].y < -0.9f && c.extended && i < 2;
      EXPECT_EQ(out[i].y, lowest ? -70.0f : c.points[i].y);
    }
  }

  // A camera stopped just under the play area's lower edge sees ground to its bottom edge.
  LevelGame g;
  g.open(1);
  tv::Node& cam = *g.engine().find_by_tag("MainCamera");
  cam.set_position({-8, -10.5f});
  g.frames(1);
  const tv::Display& d = g.engine().display();
  std::uint32_t px = d.read_pixel(d.width() / 2, d.height() - 2);
  int r = static_cast<int>(px >> 24), gr = static_cast<int>((px >> 16) & 0xFF),
      b = static_cast<int>((px >> 8) & 0xFF);
  EXPECT_TRUE(gr > r && gr > b) << "sky or black below the ground: " << r << "," << gr << "," << b;

  // Down the pit between the two banks, well below the hills' pictures, the hills' floor goes on.
  const float pit_x = 0;  // level 1's pit lies between its banks at x -2.4 and 2.4
  cam.set_position({pit_x, -12});
  g.frames(1);
  // A few points down the pit, as a hint banner may lie over one of them.
  int green = 0;
  for (float y : {-12.5f, -13.5f, -14.5f, -15.5f, -16.5f}) {
    Rgb deep = PixelAt(g, {pit_x, y});
    green += deep.g > deep.r && deep.g > deep.b && deep.b < 200;
  }
  EXPECT_GE(green, 4) << "sky under the hills";
}

TEST(LevelView, RocksAndEarthAreDrawnNotPlainBoxes) {
  // Grass down to below the play area and a grey rock standing on it.
  const LevelRect play{{-16, -10}, {40, 18}};
  GroundPiece grass{
      {{-16, -16}, {34, -16}, {34, -1}, {-16, -1}}, {0.43f, 0.78f, 0.31f, 1}, {0.18f, 0.43f, 0.16f, 1}};
  GroundPiece rock{{{0.6f, -1.5f}, {2.4f, -1.5f}, {2.4f, 0.8f}, {0.6f, 0.8f}},
                   {0.62f, 0.63f, 0.67f, 1},
                   {0.33f, 0.34f, 0.39f, 1}};
  tvtest::Headless h;
  h.empty_scene();
  const GroundPiece* pieces[] = {&grass, &rock};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    tv::Node& piece = h.engine().create_node("Ground" + std::to_string(i));
    DressGroundPiece(piece, *pieces[i], i, play);
    tv::Node* texture = piece.find_child("Texture");
    ASSERT_NE(texture, nullptr);
    EXPECT_GE(texture->child_count(), 3u) << "marks of the material";
    EXPECT_NE(piece.find_child("Lip0"), nullptr) << "the lit top";
    EXPECT_GT(piece.get<tv::PolygonRenderer>()->outline_width, 0);
    EXPECT_EQ(GroundIsRock(pieces[i]->fill), i == 1);
  }
  // The rock is drawn as it stands, not stretched down like the slab under it.
  EXPECT_EQ(h.engine().find_by_name("Ground1")->get<tv::PolygonRenderer>()->points(), rock.points);
  EXPECT_LT(h.engine().find_by_name("Ground0")->get<tv::PolygonRenderer>()->points()[0].y, play.min.y - 20);
  h.frames(1);  // and they draw
}

// Every picture a shipped level shows is in the game, and its marked areas (the start, the slow
// motion zones) are soft tinted areas with a badge, not boxes drawn round their edges.
TEST(LevelView, EveryShippedLevelsPicturesAreThereAndItsZonesAreSoft) {
  tvtest::Headless h;
  add_modules(h.engine());
  auto& graphics = *h.engine().module<tv::Graphics>();
  int slow_zones = 0;
  for (int number = 1;; ++number) {
    if (!std::filesystem::exists(LevelFilePath(number))) break;
    SCOPED_TRACE("level " + std::to_string(number));
    std::string error;
    auto level = LoadLevelFile(LevelFilePath(number), error);
    ASSERT_TRUE(level) << error;
    tv::Scene& scene = h.empty_scene();
    BuildLevelNodes(scene, *level);
    std::function<void(tv::Node&)> visit = [&](tv::Node& n) {
      if (auto* sprite = n.get<tv::SpriteRenderer>(); sprite && !sprite->sprite.empty()) {
        EXPECT_TRUE(graphics.has_sprite(sprite->sprite)) << sprite->sprite << " of " << n.name();
      }
      const bool slow = n.get<SlowMo>() != nullptr;
      if (slow || n.name() == "Start") {
        slow_zones += slow;
        tv::Node* area = n.find_child("Area");
        ASSERT_NE(area, nullptr) << n.name();
        EXPECT_GE(area->child_count(), 3u) << "an edge that fades in";
        for (const auto& layer : area->children()) {
          auto* fill = layer->get<tv::PolygonRenderer>();
          ASSERT_NE(fill, nullptr);
          EXPECT_LT(fill->fill_color.a, 0.15f) << "each layer faint";
          EXPECT_LE(fill->outline_width, 0.04f) << "no heavy frame";
        }
        tv::Node* badge = n.find_child("Badge");
        ASSERT_NE(badge, nullptr) << n.name();
        EXPECT_EQ(badge->get<tv::SpriteRenderer>()->sprite, slow ? "SlowMo" : "NoDraw");
      }
      for (const auto& child : n.children()) visit(*child);
    };
    visit(scene.root());
    h.frames(1);
  }
  EXPECT_GE(slow_zones, 4) << "the levels with slow motion";
}

TEST(LevelView, AResizedWindowGetsItsViewAndInterfaceFittedAgain) {
  tvtest::HeadlessOptions o;
  o.window = true;
  o.width = 1280;
  o.height = 720;
  LevelGame g({}, o);
  g.open(1);
  SDL_Window* window = g.engine().display().window();
  ASSERT_NE(window, nullptr);
  tv::Camera& cam = *tv::Camera::main(g.engine());
  const float designed = cam.orthographic_size;
  auto chest_on_screen = [&] {
    tv::Vec3 v = cam.world_to_viewport(tv::Vec3(g.engine().find_by_tag("Finish")->position(), 0));
    return v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1;
  };
  auto play_button_inside = [&] {
    tv::Rectangle r = g.gm->DrawingCanvas->find("Play")->get<tv::RectTransform>()->pixel_rect();
    const tv::Display& d = g.engine().display();
    return r.min.x >= 0 && r.min.y >= 0 && r.max.x <= float(d.width()) && r.max.y <= float(d.height());
  };
  EXPECT_TRUE(chest_on_screen());

  SDL_SetWindowSize(window, 800, 600);
  g.frames(2);
  EXPECT_EQ(g.engine().display().width(), 800);
  EXPECT_NEAR(cam.orthographic_size, designed * 16 / 9 * 600 / 800, 1e-3);
  EXPECT_TRUE(chest_on_screen());
  EXPECT_TRUE(play_button_inside());

  // Back to 16:9: the designed size again, not a widening of the widened one.
  SDL_SetWindowSize(window, 1280, 720);
  g.frames(2);
  EXPECT_FLOAT_EQ(cam.orthographic_size, designed);

  // Fullscreen covers the desktop (by the window manager or by the game itself) and leaving it
  // gives the window its size back.
  SDL_Rect desk{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &desk), 0);
  g.engine().display().toggle_fullscreen();
  for (int i = 0; i < 60; ++i) {
    g.frames(1);
    SDL_Delay(10);
  }
  EXPECT_TRUE(g.engine().display().fullscreen());
  EXPECT_EQ(Get(g.engine().prefs(), keys::Fullscreen), 1) << "kept for the next start";
  EXPECT_EQ(g.engine().display().width(), desk.w);
  EXPECT_EQ(g.engine().display().height(), desk.h);
  EXPECT_NEAR(cam.orthographic_size, CameraFollow::WidenTo16by9(designed, float(desk.w), float(desk.h)),
              1e-3);
  EXPECT_TRUE(play_button_inside());
  g.engine().display().toggle_fullscreen();
  g.frames(2);
  EXPECT_FALSE(g.engine().display().fullscreen());
  EXPECT_EQ(Get(g.engine().prefs(), keys::Fullscreen), 0);
  EXPECT_EQ(g.engine().display().width(), 1280);
  EXPECT_EQ(g.engine().display().height(), 720);
  EXPECT_FLOAT_EQ(cam.orthographic_size, designed);
}

}  // namespace
}  // namespace tolvane::test
