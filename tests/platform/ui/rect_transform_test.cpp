#include "platform/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/log.h"
#include "platform/ui/screen_group.h"
#include "support/headless.h"
#include "ui_fixture.h"

namespace {

using tv::Rectangle;
using tv::Vec2;
using tvtest::Place;

void expect_rect(const Rectangle& actual, const Rectangle& expected, const std::string& what) {
  const float tol = 0.02f;
  EXPECT_NEAR(actual.min.x, expected.min.x, tol) << what;
  EXPECT_NEAR(actual.min.y, expected.min.y, tol) << what;
  EXPECT_NEAR(actual.max.x, expected.max.x, tol) << what;
  EXPECT_NEAR(actual.max.y, expected.max.y, tol) << what;
}

struct Output {
  int width, height;
  float match;
  float scale;  // pixels per interface unit
  bool expand = false;
};

// The placements the screens use, each with its rectangle in group units for a group W x H.
struct Shape {
  const char* name;
  Place place;
  std::function<Rectangle(float W, float H)> expected;
};

const Shape kShapes[] = {
    {"stretched with edge offsets",
     {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {-40, -60}},
     [](float W, float H) {
       return Rectangle{{10, 20}, {W - 30, H - 40}};
     }},
    {"upper-right corner, pivot on the corner",
     {{1, 1}, {1, 1}, {1, 1}, {-20, -10}, {200, 100}},
     [](float W, float H) {
       return Rectangle{{W - 220, H - 110}, {W - 20, H - 10}};
     }},
    {"centre anchor, pivot lower-left",
     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {300, 150}},
     [](float W, float H) {
       return Rectangle{{W / 2, H / 2}, {W / 2 + 300, H / 2 + 150}};
     }},
    {"bottom edge stretched, pivot bottom centre",
     {{0, 0}, {1, 0}, {0.5f, 0}, {0, 50}, {-100, 80}},
     [](float W, float) {
       return Rectangle{{50, 50}, {W - 50, 130}};
     }},
    {"left half, pivot upper-left, moved",
     {{0, 0}, {0.5f, 1}, {0, 1}, {15, -25}, {0, 0}},
     [](float W, float H) {
       return Rectangle{{15, -25}, {W / 2 + 15, H - 25}};
     }},
};

const Output kOutputs[] = {
    {1920, 1080, 0, 1.0f},
    {1280, 720, 0, 2.0f / 3},
    {2560, 1440, 1, 4.0f / 3},
    {1024, 768, 0, 1024.0f / 1920},                             // 4:3 matching width: taller group
    {1024, 768, 1, 768.0f / 1080},                              // 4:3 matching height: narrower group
    {1024, 768, 0.5f, std::sqrt(1024.0f / 1920 * 768 / 1080)},  // a blend of the two
    // Expanding: the whole reference fits, whichever way the window is longer.
    {2560, 1080, 0, 1.0f, true},
    {1280, 800, 0, 1280.0f / 1920, true},
    {1080, 1920, 0, 1080.0f / 1920, true},
};

TEST(RectTransformLayout, ScreenPlacementsAtEveryOutputSize) {
  for (const Output& out : kOutputs) {
    tvtest::HeadlessOptions o;
    o.open_display = false;
    o.width = out.width;
    o.height = out.height;
    tvtest::Headless h(o);
    h.empty_scene();
    tv::Node& root = h.engine().create_node("Canvas");
    auto& group = root.add<tv::ScreenGroup>();
    group.match = out.match;
    if (out.expand) group.scale_mode = tv::ScreenGroup::ScaleMode::Expand;
    ASSERT_NEAR(group.scale(), out.scale, 1e-4f);
    float W = out.width / out.scale, H = out.height / out.scale;
    expect_rect(group.rect(), {{0, 0}, {W, H}}, "group");

    for (const Shape& shape : kShapes) {
      std::string what = fmt::format("{} at {}x{} {} {}", shape.name, out.width, out.height,
                                     out.expand ? "expand" : "match", out.match);
      tv::Node& n = tvtest::add_element(root, shape.name, shape.place);
      auto& rt = *n.get<tv::RectTransform>();
      Rectangle ref = shape.expected(W, H);
      expect_rect(rt.reference_rect(), ref, what + " (units)");
      // Pixels: the same rectangle scaled, with y counted down from the top.
      Rectangle px{{ref.min.x * out.scale, (H - ref.max.y) * out.scale},
                   {ref.max.x * out.scale, (H - ref.min.y) * out.scale}};
      expect_rect(rt.pixel_rect(), px, what + " (pixels)");
      EXPECT_NEAR(rt.size().x, ref.width(), 0.02f) << what;

      // A child stretched inside with a 5-unit inset follows its parent.
      tv::Node& inner = n.add_child("Inner");
      inner.add<tv::RectTransform>().stretch({5, 5}, {-5, -5});
      expect_rect(inner.get<tv::RectTransform>()->reference_rect(),
                  {ref.min + Vec2{5, 5}, ref.max - Vec2{5, 5}}, what + " (inset child)");
    }
  }
}

TEST(RectTransformLayout, EdgeOffsetsStayConsistentWithPositionAndSize) {
  tvtest::HeadlessOptions o;
  o.open_display = false;
  tvtest::Headless h(o);
  h.empty_scene();
  tv::Node& root = h.engine().create_node("Canvas");
  root.add<tv::ScreenGroup>();
  tv::Node& n = tvtest::add_element(root, "Block", {{0, 0}, {1, 1}, {0.25f, 0.75f}, {0, 0}, {0, 0}});
  auto& rt = *n.get<tv::RectTransform>();

  // Moving the upper-right edge alone keeps the lower-left one, whatever the pivot.
  rt.set_offset_min({0, -240});
  rt.set_offset_max({0, -240});
  EXPECT_EQ(rt.offset_min(), (Vec2{0, -240}));
  EXPECT_EQ(rt.offset_max(), (Vec2{0, -240}));
  EXPECT_EQ(rt.size_delta(), (Vec2{0, 0}));
  EXPECT_EQ(rt.anchored_position(), (Vec2{0, -240}));
  expect_rect(rt.reference_rect(), {{0, -240}, {1920, 840}}, "block lowered by 240");

  rt.set_offset_max({-100, 50});
  EXPECT_EQ(rt.offset_min(), (Vec2{0, -240}));
  EXPECT_EQ(rt.size_delta(), (Vec2{-100, 290}));
  expect_rect(rt.reference_rect(), {{0, -240}, {1820, 1130}}, "upper-right edge moved");

  // Size delta and anchored position give the same edges back.
  rt.set_size_delta({-100, 290});
  rt.set_anchored_position(rt.anchored_position());
  EXPECT_EQ(rt.offset_max(), (Vec2{-100, 50}));

  // A size set with the present anchors leaves the pivot where it was.
  Rectangle before = rt.reference_rect();
  Vec2 pivot_at = before.min + Vec2{before.width() * 0.25f, before.height() * 0.75f};
  rt.set_size({400, 200});
  Rectangle after = rt.reference_rect();
  EXPECT_NEAR(after.width(), 400, 1e-3f);
  EXPECT_NEAR(after.height(), 200, 1e-3f);
  EXPECT_NEAR(after.min.x + 100, pivot_at.x, 1e-3f);
  EXPECT_NEAR(after.min.y + 150, pivot_at.y, 1e-3f);

  // Values that are not finite are refused with a warning and change nothing.
  tv::LogCapture log;
  Vec2 kept_min = rt.offset_min(), kept_max = rt.offset_max();
  rt.set_anchored_position({NAN, 0});
  rt.set_offset_min({0, INFINITY});
  EXPECT_EQ(log.count("not finite"), 2);
  EXPECT_EQ(rt.offset_min(), kept_min);
  EXPECT_EQ(rt.offset_max(), kept_max);
}

TEST(RectTransformLayout, RotationAndScaleTurnAboutThePivot) {
  tvtest::HeadlessOptions o;
  o.open_display = false;
  tvtest::Headless h(o);
  h.empty_scene();
  tv::Node& root = h.engine().create_node("Canvas");
  root.add<tv::ScreenGroup>();
  // A 200 x 100 block whose pivot is its left-centre point, at the group's centre.
  tv::Node& n = tvtest::add_element(root, "Arm", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {200, 100}});
  n.set_local_rotation(90);  // counter-clockwise: the arm points up
  n.set_local_scale({2, 1});
  expect_rect(n.get<tv::RectTransform>()->reference_rect(), {{960 - 50, 540}, {960 + 50, 540 + 400}},
              "turned arm");
  // Children turn and scale with it.
  tv::Node& tip = tvtest::add_element(n, "Tip", {{1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}});
  Rectangle t = tip.get<tv::RectTransform>()->reference_rect();
  EXPECT_NEAR(t.center().x, 960, 1e-3f);
  EXPECT_NEAR(t.center().y, 540 + 400, 1e-3f);
  EXPECT_NEAR(t.height(), 20, 1e-3f);  // the parent's x scale now runs up the screen
}

TEST(RectTransformLayout, OutsideAScreenGroupThereIsNoScreenRectangle) {
  tvtest::HeadlessOptions o;
  o.open_display = false;
  tvtest::Headless h(o);
  h.empty_scene();
  tv::Node& loose = h.engine().create_node("Loose");
  auto& rt = loose.add<tv::RectTransform>();
  rt.set_size_delta({50, 40});
  EXPECT_EQ(rt.screen_group(), nullptr);
  EXPECT_EQ(rt.reference_rect(), Rectangle{});
  EXPECT_NEAR(rt.size().x, 50, 1e-6f);  // its own size still reads back
}

}  // namespace
