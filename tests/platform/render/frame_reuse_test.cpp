// A frame the same as the last one is not drawn again (nor presented), and whatever changes the
// picture is drawn: a moved or recoloured sprite, an overlay's text, the camera moving under a kept
// background, and the display losing its pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render_fixture.h"

namespace {

using tv::Color;
using tvtest::near;
using tvtest::to_rgb;

constexpr Color kRed{0.9f, 0.1f, 0.1f, 1};
constexpr Color kGreen{0.1f, 0.8f, 0.2f, 1};
constexpr Color kYellow{0.95f, 0.85f, 0.1f, 1};

class FrameReuse : public tvtest::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    graphics().set_sorting_layers({"Background", "Default"});
    // Scenery on the first sorting layer (kept as the background), a sprite in front of it.
    tv::SpriteRenderer& hill = add_sprite("Square", {3, 0}, kGreen, 3);
    hill.sorting_layer = "Background";
    front = &add_sprite("Square", {-4, 0}, kRed, 1);
    graphics().add_overlay([this](tv::Graphics& g) {
      tv::TextStyle style;
      style.size = 20;
      style.color = {1, 1, 1, 1};
      g.draw_text(label, style, {10, 10, 200, 30});
    });
    frames(3);
  }
  tv::SpriteRenderer* front = nullptr;
  std::string label = "1";
};

TEST_F(FrameReuse, AStillFrameIsKeptAndEveryChangeIsDrawn) {
  ASSERT_TRUE(graphics().frame_unchanged());
  EXPECT_TRUE(near(pixel_at({-4, 0}), to_rgb(kRed)));
  EXPECT_TRUE(near(pixel_at({3, 0}), to_rgb(kGreen)));

  struct Change {
    const char* what;
    std::function<void()> make;
    std::function<void()> check;
  };
  const Change changes[] = {
      {"a sprite moves",
       [&] {
         front->node().set_position({-2, 0});
       },
       [&] {
         EXPECT_TRUE(near(pixel_at({-2, 0}), to_rgb(kRed)));
         EXPECT_TRUE(near(pixel_at({-4, 0}), to_rgb(kSky)));
       }},
      {"a sprite changes colour", [&] { front->color = kYellow; },
       [&] {
         EXPECT_TRUE(near(pixel_at({-2, 0}), to_rgb(kYellow)));
       }},
      {"an overlay's text changes", [&] { label = "12345678"; },
       [&] {
         EXPECT_GT(count_unlike({60, 10, 100, 30}, to_rgb(kSky)), 5);
       }},
      {"the camera moves over the kept background",
       [&] {
         camera().node().set_position({1, 0});
       },
       [&] {
         EXPECT_TRUE(near(pixel_at({3, 0}), to_rgb(kGreen)));
         EXPECT_TRUE(near(pixel_at({0.5f, 0}), to_rgb(kSky)));
       }},
      {"the display lost its pixels", [&] { engine().display().damage(); },
       [&] {
         EXPECT_TRUE(near(pixel_at({3, 0}), to_rgb(kGreen)));
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    frames(1);
    EXPECT_FALSE(graphics().frame_unchanged());
    c.check();
    frames(2);  // still again: kept, and still showing the change
    EXPECT_TRUE(graphics().frame_unchanged());
    c.check();
  }
}

// While the camera stands still the background is copied from where it was kept; what is drawn in
// front of it comes and goes without leaving a trace on it.
TEST_F(FrameReuse, TheKeptBackgroundShowsWhereAForegroundSpriteWas) {
  for (float x : {2.0f, 3.0f, 4.0f, -4.0f}) {
    SCOPED_TRACE(x);
    front->node().set_position({x, 0});
    frames(1);
    EXPECT_TRUE(near(pixel_at({x, 0}), to_rgb(kRed)));
    EXPECT_TRUE(near(pixel_at({x == 2.0f ? 4.0f : 2.0f, 0}), to_rgb(kGreen)));
  }
  EXPECT_TRUE(near(pixel_at({-1, 0}), to_rgb(kSky)));
}

// A frame redraws only the parts of rows whose drawing changed: each frame of a sprite moving,
// turning and changing colour (under a translucent one that stands still, beside one on the same
// rows), with the camera still and then moving, shows exactly what the same frame drawn in full
// shows, with no trail where it was.
TEST_F(FrameReuse, RedrawingOnlyTheChangedRowsShowsWhatAFullFrameShows) {
  add_sprite("Square", {-2.5f, 0.4f}, {1, 1, 1, 0.5f}, 1.6f);
  add_sprite("Square", {6, 0.2f}, kYellow, 0.8f);
  const tv::Display& d = engine().display();
  auto frame_pixels = [&] {
    std::vector<std::uint32_t> all;
    for (int y = 0; y < d.height(); ++y)
      for (int x = 0; x < d.width(); ++x) all.push_back(d.read_pixel(x, y));
    return all;
  };
  auto set_scene = [&](int step) {
    front->color = step >= 3 ? kYellow : kRed;
    if (step != 3) {  // the colour alone changes in place
      front->node().set_position({-4.0f + 0.7f * float(step), 0.3f * float(step % 3)});
      front->node().set_rotation(10.0f * float(step));
    }
    camera().node().set_position({step >= 6 ? 0.4f * float(step - 5) : 0.0f, 0});
  };
  constexpr int kSteps = 9;
  std::vector<std::vector<std::uint32_t>> partly, fully;
  for (int step = 0; step < kSteps; ++step) {
    set_scene(step);
    frames(1);
    partly.push_back(frame_pixels());
  }
  for (int step = 0; step < kSteps; ++step) {
    set_scene(step);
    engine().display().damage();
    frames(1);
    fully.push_back(frame_pixels());
  }
  for (int step = 0; step < kSteps; ++step) EXPECT_EQ(partly[size_t(step)], fully[size_t(step)]) << step;
}

// What moves under an opaque panel drawn over everything changes nothing on screen: the frame is
// not drawn again. Once it comes out from under the panel it is drawn, as a full frame would be.
TEST_F(FrameReuse, AChangeUnderAnOpaquePanelIsNotDrawnUntilItComesOut) {
  constexpr Color kPanel{0.95f, 0.95f, 0.9f, 1};
  graphics().add_overlay([](tv::Graphics& g) { g.fill_rect({40, 60, 300, 240}, kPanel); });
  front->node().set_position({-4, 0});  // at pixel 176, 180: under the panel
  frames(2);
  ASSERT_TRUE(near(pixel_at({-4, 0}), to_rgb(kPanel)));
  front->node().set_position({-3.5f, 0.5f});
  front->color = kYellow;
  frames(1);
  EXPECT_TRUE(graphics().frame_unchanged());
  EXPECT_TRUE(near(pixel_at({-3.5f, 0.5f}), to_rgb(kPanel)));

  front->node().set_position({0.6f, 0});  // half out, past the panel's right edge at pixel 340
  frames(1);
  EXPECT_FALSE(graphics().frame_unchanged());
  EXPECT_TRUE(near(pixel_at({1.0f, 0}), to_rgb(kYellow)));
  EXPECT_TRUE(near(pixel_at({0.2f, 0}), to_rgb(kPanel)));
}
}  // namespace
