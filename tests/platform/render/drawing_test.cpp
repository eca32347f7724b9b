// The world and overlays drawn offscreen, checked pixel by pixel: a small scene through both draw
// paths, sorting, sprite transforms, lines, polygons, particles, clipping, and the --screenshot
// output of the engine.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/log.h"
#include "platform/render/canvas.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_burst.h"
#include "platform/render/polygon_renderer.h"
#include "platform/render/sprites.h"
#include "render_fixture.h"
#include "support/temp_folder.h"

namespace {

using tv::Color;
using tv::Vec2;
using tvtest::near;
using tvtest::Rgb;
using tvtest::to_rgb;

// Channels run from 0 to 1. All four colours are opaque, so a pixel they cover shows the colour
// itself with nothing of the sky mixed in.
constexpr Color kRed{0.9f, 0.1f, 0.1f, 1};
constexpr Color kGreen{0.1f, 0.8f, 0.2f, 1};
constexpr Color kBlue{0.1f, 0.2f, 0.9f, 1};
constexpr Color kInk{0.05f, 0.05f, 0.05f, 1};

// Left half red, right half blue: shows which way a sprite faces.
const char* kHalves =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
    "<rect width='50' height='100' fill='#ff0000'/><rect x='50' width='50' height='100' "
    "fill='#0000ff'/></svg>";

// The draw path is the test parameter, so the same scene and the same pixel checks run once for
// each way of drawing.
class SmallScene : public tvtest::RenderTest, public testing::WithParamInterface<tv::DrawPath> {};

// A sprite, a line, a text box and a button-like sprite with a label, drawn through each path.
TEST_P(SmallScene, SpriteLineTextAndButtonShowWhereTheyShould) {
  graphics().set_draw_path(GetParam());
  add_sprite("Square", {-5, 2}, kRed, 2);
  auto& line = engine().create_node("Line").add<tv::LineRenderer>();
  line.set_positions({{-7, -2}, {7, -2}});
  line.start_width = line.end_width = 0.5f;
  line.start_color = line.end_color = kGreen;
  // Overlays draw over the world in output pixels with y down, unlike the sprite and line above,
  // which are placed in world units with y up.
  graphics().add_overlay([](tv::Graphics& g) {
    tv::TextStyle style;
    style.size = 24;
    style.color = kInk;
    g.draw_text("Score: <color=#FAC710>1234</color>", style, {380, 20, 240, 40});
    g.draw_sprite("Button", {400, 280, 200, 60}, kBlue);
  });
  frames(2);
  // Asked again after drawing, so a silent fall back to the other path cannot pass as a test of
  // this one.
  EXPECT_EQ(graphics().draw_path(), GetParam());

  EXPECT_TRUE(near(pixel_at({-5, 2}), to_rgb(kRed))) << pixel_at({-5, 2});
  EXPECT_TRUE(near(pixel_at({0, -2}), to_rgb(kGreen))) << pixel_at({0, -2});
  // The line is centred on y = -2 and 0.5 wide, so it covers -2.25 to -1.75 and leaves -2.4 to the
  // sky.
  EXPECT_TRUE(near(pixel_at({0, -2.4f}), to_rgb(kSky))) << "the line is half a unit wide";
  EXPECT_TRUE(near(pixel(20, 20), to_rgb(kSky))) << pixel(20, 20);
  // Text: dark and gold pixels inside its box, nothing drawn right of where it ends.
  EXPECT_GT(count_unlike({380, 20, 240, 40}, to_rgb(kSky)), 30);
  // The text box ends at y = 20 + 40 = 60. This strip starts two pixels under it, so text spilling
  // out downwards is caught.
  EXPECT_EQ(count_unlike({380, 62, 240, 20}, to_rgb(kSky)), 0);
  // The button: its face tinted at the centre, the sky around it.
  EXPECT_TRUE(near(pixel(500, 300), to_rgb(kBlue), 30)) << pixel(500, 300);
  // The button covers x from 400 to 600, so this pixel is five to the left of its edge.
  EXPECT_TRUE(near(pixel(395, 310), to_rgb(kSky))) << pixel(395, 310);
}

// Each path gets a readable name as the suffix of its test, in place of the index that would be
// used by default.
INSTANTIATE_TEST_SUITE_P(DrawPaths, SmallScene,
                         testing::Values(tv::DrawPath::Software, tv::DrawPath::Renderer),
                         [](const auto& info) {
                           return info.param == tv::DrawPath::Software ? "Software" : "Renderer";
                         });

class Drawing : public tvtest::RenderTest {};

TEST_F(Drawing, LayersThenOrderThenDepthDecideWhatIsOnTop) {
  // The table lists layers from back to front. Each pair of overlapping squares below isolates one
  // rule, and the square meant to win is added first, so adding order alone would give the wrong
  // picture.
  graphics().set_sorting_layers({"Background", "Default", "Foreground"});
  auto& front = add_sprite("Square", {0, 0}, kRed, 2);
  front.sorting_layer = "Foreground";
  auto& back = add_sprite("Square", {0, 0}, kBlue, 2);
  back.sorting_layer = "Background";
  // A high order inside a layer behind must not lift this square over one in a layer in front: the
  // layer is compared before the order.
  back.order_in_layer = 100;
  auto& low = add_sprite("Square", {4, 0}, kRed, 2);
  low.order_in_layer = 2;
  add_sprite("Square", {4, 0}, kBlue, 2).order_in_layer = 1;
  auto& near_one = add_sprite("Square", {-4, 0}, kGreen, 2);
  // Both squares of this pair share layer and order, so only the depth is left to decide. The
  // smaller z is nearer and is drawn last.
  near_one.node().set_z(-1);
  add_sprite("Square", {-4, 0}, kBlue, 2).node().set_z(1);  // farther, drawn first
  frames(2);
  EXPECT_TRUE(near(pixel_at({0, 0}), to_rgb(kRed)));
  EXPECT_TRUE(near(pixel_at({4, 0}), to_rgb(kRed)));
  EXPECT_TRUE(near(pixel_at({-4, 0}), to_rgb(kGreen)));
  // Three pairs make six: a renderer hidden behind another still counts as drawn.
  EXPECT_EQ(graphics().renderers_drawn(), 6);

  // A table of layers put in another order changes what is on top.
  graphics().set_sorting_layers({"Foreground", "Background", "Default"});
  // Foreground now stands first in the table and so lies at the back, which puts the blue
  // Background square on top without touching either sprite.
  frames(1);
  EXPECT_TRUE(near(pixel_at({0, 0}), to_rgb(kBlue)));
}

TEST_F(Drawing, UnknownSortingLayerWarnsOnceAndDrawsOnDefault) {
  tv::LogCapture log;
  add_sprite("Square", {0, 0}, kRed, 2).sorting_layer = "NoSuchLayer";
  // Blue is added last but has order -1. Red stays on top if its unknown layer is treated as
  // Default, where its order of 0 wins.
  add_sprite("Square", {0, 0}, kBlue, 2).order_in_layer = -1;
  // Several frames are drawn because the bad name is met again in each one, yet may be reported
  // just once.
  frames(3);
  EXPECT_EQ(log.count("NoSuchLayer"), 1);
  EXPECT_TRUE(near(pixel_at({0, 0}), to_rgb(kRed)));
}

TEST_F(Drawing, UnknownSpriteDrawsNothingAndWarnsOnce) {
  tv::LogCapture log;
  add_sprite("NoSuchSprite", {0, 0}, kRed, 2);
  add_sprite("NoSuchSprite", {8, 0}, kRed, 2);  // off to the side, and again
  // The same missing name is now used by two renderers and an overlay over four frames. One
  // warning in total means that it is remembered by name, not by the object asking for it.
  graphics().add_overlay([](tv::Graphics& g) { g.draw_sprite("NoSuchSprite", {0, 0, 50, 50}, kRed); });
  frames(4);
  EXPECT_EQ(log.count("NoSuchSprite"), 1);
  EXPECT_TRUE(near(pixel_at({0, 0}), to_rgb(kSky)));
  EXPECT_TRUE(near(pixel(25, 25), to_rgb(kSky)));
}

TEST_F(Drawing, SpritesFollowFlipPivotRotationAndMirroredParents) {
  ASSERT_TRUE(graphics().add_sprite_svg("Halves", kHalves));
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  add_sprite("Halves", {-6, 2}, {1, 1, 1, 1}, 2);
  auto& flipped = add_sprite("Halves", {-2, 2}, {1, 1, 1, 1}, 2);
  flipped.flip_x = true;
  auto& turned = add_sprite("Halves", {2, 2}, {1, 1, 1, 1}, 2);
  // A counter-clockwise quarter turn takes left to down, so red is expected at y = 1.5 and blue at
  // 2.5.
  turned.node().set_rotation(90);  // the left half now points down
  tv::Node& mirror = engine().create_node("Mirror");
  mirror.set_position({6, 2});
  // The child has no offset and sits at (6, 2) with the parent. Its own scale is untouched, so the
  // swapped halves can only come from the parent's negative x scale.
  mirror.set_local_scale({-1, 1});
  tv::Node& child = mirror.add_child("Child");
  auto& mirrored = child.add<tv::SpriteRenderer>();
  mirrored.sprite = "Halves";
  mirrored.size = {2, 2};
  auto& pinned = add_sprite("Halves", {-6, -3}, {1, 1, 1, 1}, 2);
  // The square now covers x from -6 to -4 and y from -3 to -1. A centred one would cover (-6.5,
  // -2), which has to show sky.
  pinned.pivot = {0, 0};  // its bottom-left corner at the node
  frames(2);
  // The sprites are tinted white and the halves are pure red and blue, so the pixels are compared
  // exactly. Each sample lies half a unit from the middle of its two-unit sprite, well away from
  // the seam.
  EXPECT_EQ(pixel_at({-6.5f, 2}), red);
  EXPECT_EQ(pixel_at({-5.5f, 2}), blue);
  EXPECT_EQ(pixel_at({-2.5f, 2}), blue);
  EXPECT_EQ(pixel_at({-1.5f, 2}), red);
  EXPECT_EQ(pixel_at({2, 1.5f}), red);
  EXPECT_EQ(pixel_at({2, 2.5f}), blue);
  EXPECT_EQ(pixel_at({5.5f, 2}), blue);
  EXPECT_EQ(pixel_at({6.5f, 2}), red);
  EXPECT_EQ(pixel_at({-5.5f, -2}), red);
  EXPECT_EQ(pixel_at({-4.5f, -2}), blue);
  EXPECT_TRUE(near(pixel_at({-6.5f, -2}), to_rgb(kSky)));
}

TEST_F(Drawing, TranslucentTrianglesSharingAnEdgeBlendOnce) {
  // A turned quad of two triangles at half opacity: the diagonal they share looks like the rest.
  graphics().add_overlay([](tv::Graphics& g) {
    const Color c{1, 1, 1, 0.5f};
    const Vec2 centre{320, 180};
    tv::Vertex v[4];
    // The corners lie 100 pixels from the centre, a quarter turn apart. Starting at 33 degrees
    // keeps the shared diagonal off the pixel grid, where the decision which triangle owns a pixel
    // is hard.
    for (int i = 0; i < 4; ++i) v[i] = {centre + tv::rotate({100, 0}, 33.0f + 90.0f * float(i)), c, {}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    g.draw_triangles(v, 4, idx, 6);
  });
  frames(2);
  // The reference pixel is about 19 pixels away from the diagonal, inside a single triangle, so it
  // was certainly blended once.
  const Rgb inside = pixel(340, 170);
  // Samples reach 60 pixels to either side of the centre and stay clear of the corners at 100. A
  // pixel drawn by both triangles would be blended twice and one drawn by neither would show plain
  // sky, so both mistakes break the exact match.
  for (int d = -60; d <= 60; d += 3) {
    // Points on the diagonal from corner 0 to corner 2.
    const Vec2 p = Vec2{320, 180} + tv::rotate({float(d), 0}, 33.0f);
    EXPECT_EQ(pixel(int(std::lround(p.x)), int(std::lround(p.y))), inside) << "at " << d;
  }
}

TEST_F(Drawing, BadGeometryDrawsNothing) {
  const float nan = std::nanf(""), inf = INFINITY;
  graphics().add_overlay([=](tv::Graphics& g) {
    g.fill_rect({nan, 10, 100, 100}, kRed);
    g.fill_rect({10, 10, -100, 100}, kRed);
    g.fill_rect({10, 10, inf, 100}, kRed);
    g.draw_sprite("Square", {10, 10, nan, 50}, kRed);
    // These numbers are finite but far beyond what an integer pixel coordinate can hold, so a
    // check for finite values alone does not catch them.
    g.draw_sprite("Square", {1e30f, -1e30f, 1e30f, 1e30f}, kRed, 45);
    g.draw_sprite_filled("Square", {10, 10, 100, 100}, kRed, tv::FillMethod::Radial360, nan);
    tv::TextStyle s;
    s.size = nan;
    g.draw_text("nothing", s, {10, 10, 100, 100});
    s.size = 20;
    g.draw_text("nowhere", s, {nan, nan, 100, 100});
    const tv::Vertex v[3] = {{{nan, 0}, kRed, {}}, {{100, inf}, kRed, {}}, {{0, 100}, kRed, {}}};
    // The bad list points past the three vertices and before the first one. The last of the three
    // calls passes good indices but only two of them, too few for a triangle.
    const int good[3] = {0, 1, 2}, bad[3] = {0, 7, -1};
    g.draw_triangles(v, 3, good, 3);
    g.draw_triangles(v, 3, bad, 3);
    g.draw_triangles(v, 3, good, 2);
    const SDL_Rect nowhere{5000, 5000, 10, 10};
    // The clip comes last on purpose: set earlier, it would hide whatever the calls above it
    // wrongly drew. It lies outside the 640 x 360 output, so even a fill of the whole picture must
    // leave no trace.
    g.set_clip(&nowhere);
    g.fill_rect({0, 0, 640, 360}, kRed);
  });
  auto& line = engine().create_node("Line").add<tv::LineRenderer>();
  // Each point has a value that is not finite or is enormous, so the world's line renderer gets
  // the same treatment as the overlay calls.
  line.set_positions({{nan, 0}, {1e30f, 1}, {2, inf}});
  frames(2);
  EXPECT_EQ(count_unlike({0, 0, 640, 360}, to_rgb(kSky)), 0);
}

TEST_F(Drawing, ClipKeepsDrawingInsideItsRectangle) {
  graphics().add_overlay([](tv::Graphics& g) {
    const SDL_Rect clip{100, 100, 50, 50};
    g.set_clip(&clip);
    g.fill_rect({0, 0, 640, 360}, kRed);
    // The turned sprite covers the clip rectangle as well, so clipping is checked for rotated
    // drawing and not just for plain fills.
    g.draw_sprite("Square", {0, 0, 640, 360}, kRed, 10);
  });
  // This overlay sets no clip itself. Its square at 300 would be cut away if the clip of the
  // overlay before it were still in force.
  graphics().add_overlay([](tv::Graphics& g) { g.fill_rect({300, 300, 10, 10}, kGreen); });  // clip is gone
  frames(2);
  EXPECT_TRUE(near(pixel(125, 125), to_rgb(kRed)));
  EXPECT_TRUE(near(pixel(99, 125), to_rgb(kSky)));
  // The rectangle starts at 100 and is 50 high, so 149 is the last row inside and 150 the first
  // one outside.
  EXPECT_TRUE(near(pixel(125, 150), to_rgb(kSky)));
  EXPECT_TRUE(near(pixel(305, 305), to_rgb(kGreen)));
}

TEST_F(Drawing, FilledSpritesShowTheirShare) {
  graphics().add_overlay([](tv::Graphics& g) {
    // A share of 0.3 fills the first 30 of the 100 pixels, so x = 20 is red and x = 40 is sky. The
    // vertical fill counts from below and covers y from 70 to 100.
    g.draw_sprite_filled("Square", {0, 0, 100, 100}, kRed, tv::FillMethod::Horizontal, 0.3f);
    g.draw_sprite_filled("Square", {200, 0, 100, 100}, kRed, tv::FillMethod::Vertical, 0.3f);
    // 0.3 of a turn is 108 degrees clockwise from the top, around the centre (450, 50). The sample
    // (470, 40) lies at about 63 degrees and is filled, while (470, 80) lies at about 146 and is
    // not.
    g.draw_sprite_filled("Square", {400, 0, 100, 100}, kRed, tv::FillMethod::Radial360, 0.3f);
  });
  frames(2);
  const Rgb red = to_rgb(kRed), sky = to_rgb(kSky);
  EXPECT_TRUE(near(pixel(20, 50), red));
  EXPECT_TRUE(near(pixel(40, 50), sky));
  EXPECT_TRUE(near(pixel(250, 80), red));  // from the bottom
  EXPECT_TRUE(near(pixel(250, 60), sky));
  EXPECT_TRUE(near(pixel(470, 40), red));  // clockwise from the top: the upper right
  EXPECT_TRUE(near(pixel(470, 80), sky));  // 0.3 of a turn stops short of the lower right
  EXPECT_TRUE(near(pixel(430, 30), sky));
}

TEST_F(Drawing, SlicedSpritesKeepTheirBordersWhenStretched) {
  // A blue middle in a red frame 20 units wide.
  ASSERT_TRUE(graphics().add_sprite_svg(
      "Framed",
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><rect width='100' height='100' "
      "fill='#ff0000'/><rect x='20' y='20' width='60' height='60' fill='#0000ff'/></svg>"));
  graphics().add_overlay([](tv::Graphics& g) {
    // The border stays 20 pixels, so the blue begins at x = 40. Plain stretching would widen the
    // picture four times, put the border's end at x = 100 and leave the sample at 45 red.
    g.draw_sprite_sliced("Framed", {20, 20, 400, 100}, {1, 1, 1, 1}, {20, 20, 20, 20});
    // The last argument scales the border to 10 pixels, so the blue begins at x = 30 and the
    // sample at 35 is already past the frame.
    g.draw_sprite_sliced("Framed", {20, 200, 400, 100}, {1, 1, 1, 1}, {20, 20, 20, 20}, 0.5f);
    // Two corners of 20 need 40 pixels but only 20 are there. The checks ask that something red is
    // drawn and that nothing reaches past the right edge at 520.
    g.draw_sprite_sliced("Framed", {500, 20, 20, 20}, {1, 1, 1, 1},
                         {20, 20, 20, 20});  // smaller than its corners
  });
  frames(2);
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  EXPECT_EQ(pixel(30, 70), red);
  EXPECT_EQ(pixel(45, 70), blue) << "the frame stays 20 pixels wide";
  EXPECT_EQ(pixel(410, 70), red);
  EXPECT_EQ(pixel(200, 30), red);
  EXPECT_EQ(pixel(200, 45), blue);
  EXPECT_EQ(pixel(25, 250), red);
  EXPECT_EQ(pixel(35, 250), blue) << "half the scale, half the frame";
  EXPECT_EQ(pixel(505, 25), red);
  EXPECT_TRUE(near(pixel(525, 25), to_rgb(kSky)));
}

TEST_F(Drawing, LinesBlendColourAlongTheirLengthWithRoundEndsAndCorners) {
  auto& line = engine().create_node("Line").add<tv::LineRenderer>();
  line.set_positions({{-6, 0}, {0, 0}, {0, 4}});  // a sharp left turn at the origin
  line.start_width = line.end_width = 1;
  line.start_color = kRed;
  line.end_color = kBlue;
  line.corner_vertices = 4;
  line.cap_vertices = 4;
  frames(2);
  // The path is 6 + 4 = 10 units long. Both samples lie 0.1 from an end, where the blend is about
  // one percent of the way, so a small tolerance is enough.
  EXPECT_TRUE(near(pixel_at({-5.9f, 0}), to_rgb(kRed), 12));
  EXPECT_TRUE(near(pixel_at({0, 3.9f}), to_rgb(kBlue), 12));
  EXPECT_FALSE(near(pixel_at({-6.4f, 0}), to_rgb(kSky))) << "a round cap past the start";
  // The cap has a radius of 0.5 around (-6, 0). The point before is 0.4 away and covered; this one
  // is about 0.57 away, inside a square end but outside a round one.
  EXPECT_TRUE(near(pixel_at({-6.4f, 0.4f}), to_rgb(kSky))) << "but round, not square";
  EXPECT_FALSE(near(pixel_at({0.3f, -0.3f}), to_rgb(kSky))) << "the outer corner is filled";
  // Measured from the corner at the origin, (0.3, -0.3) is 0.42 away and inside the rounding.
  // (0.45, -0.45) is 0.64 away and would be covered only by a pointed corner.
  EXPECT_TRUE(near(pixel_at({0.45f, -0.45f}), to_rgb(kSky))) << "and rounded";

  // In the node's space, the line moves with its node.
  line.use_world_space = false;
  // The points now count from the node, so (-3, 0) on the line shows at (-3, -3) and its old place
  // is empty again.
  line.node().set_position({0, -3});
  frames(1);
  EXPECT_FALSE(near(pixel_at({-3, -3}), to_rgb(kSky)));
  EXPECT_TRUE(near(pixel_at({-3, 0}), to_rgb(kSky)));
}

TEST_F(Drawing, ConcavePolygonFillsOnlyItsInside) {
  tv::Node& n = engine().create_node("Ground");
  // The points below are local, so everything appears one unit lower: the floor of the notch, at y
  // = 0 in the list, is expected at world y = -1.
  n.set_position({0, -1});
  auto& poly = n.add<tv::PolygonRenderer>();
  // A U shape, clockwise: the notch between the arms must stay empty.
  poly.set_points({{-4, 3}, {-2, 3}, {-2, 0}, {2, 0}, {2, 3}, {4, 3}, {4, -2}, {-4, -2}});
  poly.fill_color = kGreen;
  poly.outline_color = kInk;
  poly.outline_width = 0.2f;
  frames(2);
  // A simple polygon of 8 corners splits into 8 - 2 = 6 triangles, with three entries for each.
  EXPECT_EQ(poly.triangles().size(), 6u * 3u);
  EXPECT_TRUE(near(pixel_at({-3, 1}), to_rgb(kGreen)));
  EXPECT_TRUE(near(pixel_at({3, 1}), to_rgb(kGreen)));
  EXPECT_TRUE(near(pixel_at({0, -2}), to_rgb(kGreen)));
  // In local terms this is (0, 2.5), between the arms. A fill that joined the corners as a fan, or
  // covered the convex hull, would paint it.
  EXPECT_TRUE(near(pixel_at({0, 1.5f}), to_rgb(kSky)));
  EXPECT_TRUE(near(pixel_at({0, -1}), to_rgb(kInk))) << "the outline along the notch's floor";
}

TEST_F(Drawing, ParticlesFlyFadeAndGoWithTheirNode) {
  tv::Node& n = engine().create_node("Burst");
  auto& burst = n.add<tv::ParticleBurst>();
  burst.count = 30;
  burst.lifetime = 0.5f;
  // With all the spreads at zero the thirty particles fly as one, so a single pixel tells where
  // they are and all of them end together.
  burst.lifetime_spread = 0;
  burst.speed = 4;
  burst.speed_spread = 0;
  burst.spread = 0;  // straight up
  burst.start_color = burst.end_color = kRed;
  burst.start_size = burst.end_size = 0.5f;
  frames(1);
  EXPECT_EQ(burst.alive(), 30);
  frames(14);  // 0.25 s: about a unit up
  EXPECT_TRUE(near(pixel_at({0, 1}), to_rgb(kRed), 12)) << pixel_at({0, 1});
  EXPECT_TRUE(near(pixel_at({0, 0}), to_rgb(kSky)));
  // About 35 frames have now passed, near 0.58 s and beyond the lifetime of 0.5 s, so no particle
  // may be left.
  frames(20);
  EXPECT_EQ(burst.alive(), 0);

  // World-space particles stay where they were emitted; local ones move with the node.
  burst.lifetime = 10;
  // Without speed the particles stay where they start, and the long lifetime keeps them visible,
  // so only moving the node can change the picture.
  burst.speed = 0;
  burst.play();
  frames(1);
  n.set_position({3, 0});
  frames(1);
  EXPECT_TRUE(near(pixel_at({0, 0}), to_rgb(kRed), 12));
  // The old particles would live for ten seconds and still be seen at the origin, where the last
  // check of this part expects sky. They have to go before the local ones are played.
  burst.clear();
  burst.world_space = false;
  burst.play();
  frames(1);
  n.set_position({-3, 0});
  frames(1);
  EXPECT_TRUE(near(pixel_at({-3, 0}), to_rgb(kRed), 12));
  EXPECT_TRUE(near(pixel_at({0, 0}), to_rgb(kSky)));

  // The particles still have most of their ten seconds left, so their disappearance is due to the
  // node being destroyed and not to age.
  engine().destroy(n);
  frames(2);
  EXPECT_TRUE(near(pixel_at({-3, 0}), to_rgb(kSky)));
}

TEST_F(Drawing, CameraRectAndCullingMask) {
  // The view is now 320 pixels wide from x = 320, so the world's origin shows at x = 480 rather
  // than in the middle of the output.
  camera().rect = {0.5f, 0, 0.5f, 1};  // the right half of the output
  add_sprite("Square", {0, 0}, kRed, 1).node().set_layer(3);
  frames(2);
  EXPECT_TRUE(near(pixel(100, 180), Rgb{0, 0, 0})) << "outside the camera's rectangle";
  EXPECT_TRUE(near(pixel(480, 180), to_rgb(kRed)));
  // Clearing bit 3 hides the sprite on layer 3 and leaves the others set. The camera goes on
  // painting its background, so sky appears where the square was.
  camera().culling_mask &= ~(1u << 3);
  frames(1);
  EXPECT_TRUE(near(pixel(480, 180), to_rgb(kSky)));
}

// The engine's --screenshot output of a drawn scene: a PNG with the scene's pixels.
TEST(Screenshot, EngineWritesTheDrawnFrameAsPng) {
  tvtest::TempFolder temp;
  tv::EngineConfig config;
  config.headless = true;
  config.width = 320;
  config.height = 180;
  config.fixed_dt = 1.0 / 60.0;
  config.frames = 4;
  config.data_dir = temp.path() / "data";
  const auto shot = temp.path() / "shots" / "frame2.png";
  // The frame number comes before the path. The run lasts four frames, so frame 2 is reached
  // before it ends. The shots folder is not created by the test.
  config.screenshots.push_back({2, shot});
  {
    // The engine lives in a block of its own, so it has been shut down by the time the file is
    // read back.
    tv::Engine engine(config);
    ASSERT_TRUE(engine.init());
    // The drawing module is added after init and before the scene is loaded, so it is in place
    // when the scene's camera and sprite are created.
    engine.add_module<tv::Graphics>(engine);
    engine.scenes().set_build_list({{"Shot",
                                     [](tv::Scene& s) {
                                       auto& cam = s.root().add_child("Cam").add<tv::Camera>();
                                       cam.background = kBlue;
                                       tv::Node& n = s.root().add_child("Box");
                                       auto& sprite = n.add<tv::SpriteRenderer>();
                                       sprite.sprite = "Circle";
                                       sprite.color = kRed;
                                       sprite.size = {2, 2};
                                     },
                                     1}});
    engine.scenes().load(0);
    EXPECT_EQ(engine.run(), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(shot));
  SDL_Surface* png = IMG_Load(shot.c_str());
  ASSERT_NE(png, nullptr);
  // The PNG may load in some other pixel format. RGBA32 fixes the byte order in memory as red,
  // green, blue, alpha, which the reader below depends on.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
  auto at = [&](int x, int y) {
    // Rows are found through the pitch, since a surface may pad them beyond its width times four
    // bytes.
    const auto* p = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_EQ(rgba->w, 320);
  EXPECT_TRUE(near(at(160, 90), to_rgb(kRed)));
  EXPECT_TRUE(near(at(10, 10), to_rgb(kBlue)));
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(png);
}

TEST_F(Drawing, BigPicturesWithClearMarginsDrawAsIfWhole) {
  // A big picture whose only shape sits away from its edges: the clear margins are not kept, yet
  // it draws pixel for pixel as the whole picture would, straight, mirrored and scaled up or down.
  graphics().add_sprite_svg(
      "Corner",
      "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'><circle cx='290' "
      "cy='200' r='60' fill='#e04010' fill-opacity='0.8'/><rect x='120' y='150' "
      "width='90' height='40' fill='#20a040'/></svg>");
  const tv::Image* cut = graphics().sprites().image("Corner", 400, 300);
  ASSERT_NE(cut, nullptr);
  ASSERT_TRUE(cut->is_cut());
  ASSERT_TRUE(cut->has_runs()) << "few colours: kept as runs";
  EXPECT_EQ(cut->full_width(), 400);
  EXPECT_EQ(cut->full_height(), 300);
  // The shapes span about 230 x 120 pixels, which at four bytes each take some 110,000 bytes. The
  // limit of 60,000 is therefore met only when the runs save space on top of the cut margins.
  EXPECT_LT(cut->bytes(), size_t(400 * 300) / 2);
  tv::Image whole(400, 300);
  // Each kept row is unpacked and put back at its offset from the cut, which rebuilds the full 400
  // x 300 picture to compare with.
  for (int y = 0; y < cut->height; ++y)
    cut->read_row(y, 0, cut->width,
                  whole.pixels.data() + size_t(y + cut->cut_top) * 400 + size_t(cut->cut_left));
  const tv::Image* drawn = nullptr;
  graphics().add_overlay([&](tv::Graphics& g) {
    // The overlay stays registered and reads the pointer in every frame, so changing the pointer
    // swaps the picture while all five placements stay the same.
    if (!drawn) return;
    g.draw_image(*drawn, {10.3f, 20.6f, 400, 300}, {1, 1, 1, 1});
    // A negative width draws the picture mirrored. Fractional positions and sizes put its edges
    // between pixels, where a cut picture sampled slightly differently would show.
    g.draw_image(*drawn, {630.4f, 40.2f, -400, 300}, {1, 1, 1, 0.7f});
    g.draw_image(*drawn, {-50.5f, 100.25f, 333.3f, 251.7f}, {0.5f, 1, 1, 1}, {1, 1, 0, 0});
    g.draw_image(*drawn, {300.7f, 10.1f, 287.3f, 215.9f}, {1, 0.6f, 1, 0.8f});
    g.draw_image(*drawn, {200.2f, 150.6f, 411.9f, 190.3f}, {1, 1, 1, 1});
  });
  auto frame_pixels = [&] {
    frames(1);
    std::vector<std::uint32_t> all;
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 640; ++x) all.push_back(engine().display().read_pixel(x, y));
    return all;
  };
  drawn = &whole;
  const auto expected = frame_pixels();
  drawn = cut;
  const auto got = frame_pixels();
  // Two empty frames would also be equal, so this makes sure that the picture was really drawn
  // before the comparison counts for anything.
  EXPECT_GT(count_unlike({0, 0, 640, 360}, to_rgb(kSky)), 1000) << "the picture shows";
  EXPECT_EQ(got, expected);
}

// The canvas skips what a later opaque fill, triangle or picture run covers: a stack of
// overlapping, partly clipped, opaque and translucent primitives drawn in one frame shows exactly
// what they show drawn one frame each (where nothing can be skipped).
TEST(SoftwareCanvas, SkippingWhatLaterOpaqueDrawingCoversChangesNoPixel) {
  constexpr int kW = 320, kH = 200;
  // A dome, opaque inside with a translucent rim and a clear sky above, big enough to have its
  // opaque runs found.
  tv::Image dome(220, 120);
  for (int y = 0; y < dome.height; ++y)
    for (int x = 0; x < dome.width; ++x) {
      // This is the signed distance from a circle of radius 100 around (110, 130), negative
      // inside. At (110, 60) it is 70 - 100 = -30, so that pixel is opaque; the translucent rim is
      // four pixels wide.
      const float d = std::hypot(float(x) - 110.0f, float(y) - 130.0f) - 100.0f;
      const int a = d < -2 ? 255 : d < 2 ? 120 : 0;
      // Alpha goes into the top byte and half of it into the green one, so the colour never
      // exceeds the alpha and a clear pixel is zero throughout.
      dome.pixels[size_t(y) * 220 + size_t(x)] = std::uint32_t(a) << 24 | std::uint32_t(a / 2) << 8;
    }
  auto tri = [](tv::Vec2 a, tv::Vec2 b, tv::Vec2 c, tv::Color ca, tv::Color cb, tv::Color cc) {
    return std::vector<tv::Vertex>{{a, ca, {0, 0}}, {b, cb, {1, 0}}, {c, cc, {0, 1}}};
  };
  const tv::Color opaque{0.2f, 0.6f, 0.3f, 1}, glass{0.9f, 0.9f, 0.2f, 0.4f}, sky{0.4f, 0.7f, 1, 1};
  const SDL_Rect left_half{0, 0, 160, 200};
  using Draw = std::function<void(tv::Canvas&)>;
  // The order of the list is the order of painting, from the bottom up. Translucent steps lie
  // between opaque ones, so leaving out too much beneath them would show through.
  std::vector<Draw> draws = {
      [&](tv::Canvas& c) {
        c.fill({0, 0, kW, kH}, sky);
      },
      [&](tv::Canvas& c) {
        c.fill({10.5f, 5, 200, 150}, glass);
      },
      [&](tv::Canvas& c) {
        c.image_rect(dome, {-20.4f, 40.3f, 220, 120}, {}, {1, 1, 1, 1});
      },
      [&](tv::Canvas& c) {
        c.image_rect(dome, {90.6f, 60, 220, 120}, {}, {1, 0.5f, 1, 1});
      },
      [&](tv::Canvas& c) {
        c.image_rect(dome, {30, -10, 150, 90}, {}, {1, 1, 1, 1});  // scaled
      },
      [&](tv::Canvas& c) {
        // All three corners are opaque but differ in colour, so the triangle hides what is below
        // it while its own colour changes from pixel to pixel.
        auto v = tri({5, 20}, {300, 70}, {40, 190}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1});
        const int i[] = {0, 1, 2};
        c.triangles(nullptr, v.data(), 3, i, 3);
      },
      [&](tv::Canvas& c) {
        c.fill({100, 30, 60, 40}, opaque);
      },
      [&](tv::Canvas& c) {
        c.fill({120, 35, 40, 20}, glass);
      },
      [&](tv::Canvas& c) {
        // A ground of two opaque triangles sharing an edge, clipped to the left half.
        c.set_clip(&left_half);
        // The corners reach past both sides of the canvas and the clip halves what is left, so
        // only the part really painted may count as covering.
        std::vector<tv::Vertex> v = {{{-10, 120.3f}, opaque, {}},
                                     {{330, 140.7f}, opaque, {}},
                                     {{330, 210}, opaque, {}},
                                     {{-10, 210}, opaque, {}}};
        const int i[] = {0, 1, 2, 0, 2, 3};
        c.triangles(nullptr, v.data(), 4, i, 6);
        // The clip is state of the canvas and would otherwise carry over to the draws that follow
        // in the same frame.
        c.set_clip(nullptr);
      },
      [&](tv::Canvas& c) {
        auto v = tri({150, 90}, {250, 100}, {200, 180}, glass, glass, glass);
        const int i[] = {0, 1, 2};
        c.triangles(&dome, v.data(), 3, i, 3);
      },
      [&](tv::Canvas& c) {
        c.image_rect(dome, {60.2f, 110.5f, 220, 120}, {}, {1, 1, 1, 1});
      },
      [&](tv::Canvas& c) {
        // The rectangle runs to x = 330 on a canvas 320 wide, so its covered area has to be cut to
        // the edge.
        c.fill({200, 0, 130, 90}, opaque);
      },
  };
  // The surface format matches the ARGB order that the canvases are made with. Both surfaces are
  // equal in size and format, so their pixels can be compared as whole 32-bit values.
  SDL_Surface* one_by_one = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* together = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_TRUE(one_by_one && together);
  SDL_Renderer* r1 = SDL_CreateSoftwareRenderer(one_by_one);
  SDL_Renderer* r2 = SDL_CreateSoftwareRenderer(together);
  ASSERT_TRUE(r1 && r2);
  // The comparison is repeated with several threads, since sharing out the work must not change
  // the result either.
  for (int threads : {1, 3}) {
    // The surfaces are used again for each thread count. Clearing them keeps the picture of the
    // last round from hiding a draw that is missing in this one.
    SDL_FillRect(one_by_one, nullptr, 0);
    SDL_FillRect(together, nullptr, 0);
    auto a = tv::make_software_canvas(tv::PixelOrder::ARGB, threads);
    for (const Draw& d : draws) {
      // Ending the frame after each draw puts it on the surface before the next is known, so no
      // later draw can make it skippable. This gives the reference picture.
      ASSERT_TRUE(a->begin(r1, kW, kH, one_by_one));
      d(*a);
      a->end();
    }
    auto b = tv::make_software_canvas(tv::PixelOrder::ARGB, threads);
    // All draws now share one frame, so the canvas knows the later ones before it has to paint and
    // can leave out what they hide.
    ASSERT_TRUE(b->begin(r2, kW, kH, together));
    for (const Draw& d : draws) d(*b);
    b->end();
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The pitch is in bytes and the pointer steps over 32-bit pixels, hence the division by
        // four.
        const auto* p = static_cast<const std::uint32_t*>(one_by_one->pixels) + y * one_by_one->pitch / 4;
        const auto* q = static_cast<const std::uint32_t*>(together->pixels) + y * together->pitch / 4;
        differ += p[x] != q[x];
      }
    EXPECT_EQ(differ, 0) << threads << " thread(s)";
  }
  // The renderers go first because they draw into the surfaces, which therefore have to outlive
  // them.
  SDL_DestroyRenderer(r1);
  SDL_DestroyRenderer(r2);
  SDL_FreeSurface(one_by_one);
  SDL_FreeSurface(together);
}

}  // namespace
