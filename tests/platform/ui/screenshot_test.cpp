// A small screen drawn offscreen through the drawing module, checked at a few pixels and saved as
// a PNG (build folder, screenshots/interface_screen.png) for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/render/graphics.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_widget.h"
#include "ui_fixture.h"

namespace {

using tv::Color;
using tv::Vec2;
using tvtest::add_element;
using tvtest::Place;

struct Rgb {
  int r, g, b;
};

Rgb rgb(std::uint32_t rgba) {
  return {int(rgba >> 24), int((rgba >> 16) & 255), int((rgba >> 8) & 255)};
}

bool near(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

Rgb to_rgb(Color c) {
  return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
}

class InterfaceScreenshot : public tvtest::UiTest {
 protected:
  InterfaceScreenshot() : UiTest(options()) {}
  static tvtest::HeadlessOptions options() {
    tvtest::HeadlessOptions o;
    o.width = 1280;  // drawn at two thirds of the reference size
    o.height = 720;
    return o;
  }
  void SetUp() override {
    // The drawing module first: the interface draws as its overlay.
    tvtest::UiTest::SetUp();
    engine().add_module<tv::Graphics>(engine());
  }

  // A pixel at a share of an element's rectangle (x from the left, y from the top).
  Rgb pixel(tv::Node& n, float sx, float sy) {
    tv::Rectangle r = n.get<tv::RectTransform>()->pixel_rect();
    return rgb(engine().display().read_pixel(int(r.min.x + r.width() * sx), int(r.min.y + r.height() * sy)));
  }
};

const Color kBackdrop{0.12f, 0.16f, 0.30f, 1};
const Color kTrack{0.55f, 0.57f, 0.65f, 1};
const Color kFill{0.30f, 0.77f, 0.42f, 1};
const Color kPlay{1.0f, 0.54f, 0.24f, 1};
const Color kInk{0.17f, 0.17f, 0.23f, 1};

TEST_F(InterfaceScreenshot, PanelButtonTextAndFilledBar) {
  tv::Node& screen = group("Screen");
  add_element(screen, "Backdrop", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}})
      .add<tv::ImageWidget>()
      .color = kBackdrop;
  tv::Node& panel =
      add_element(screen, "Panel", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 680}});
  panel.add<tv::ImageWidget>("Panel");

  tv::Node& title = add_element(panel, "Title", {{0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {-80, 110}});
  auto& t = title.add<tv::TextWidget>("Level <color=#E0A020>7</color> complete");
  t.size = 72;
  t.bold = true;
  t.color = kInk;
  t.align = tv::TextStyle::Align::Center;
  t.vertical = tv::TextStyle::VerticalAlign::Middle;

  tv::Node& track =
      add_element(panel, "Track", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {760, 60}});
  track.add<tv::ImageWidget>().color = kTrack;
  tv::Node& fill = add_element(track, "Fill", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-12, -12}});
  auto& bar = fill.add<tv::ImageWidget>("Square");
  bar.type = tv::ImageWidget::Type::Filled;
  bar.fill_method = tv::FillMethod::Horizontal;
  bar.fill_amount = 0.6f;
  bar.color = kFill;

  auto make_button = [&](const std::string& name, float x, const std::string& text,
                         bool usable) -> tv::Node& {
    tv::Node& b = add_element(panel, name, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {x, 70}, {360, 120}});
    b.add<tv::ImageWidget>("Button").color = kPlay;
    b.add<tv::Button>().interactable = usable;
    tv::Node& label = add_element(b, "Label", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    auto& l = label.add<tv::TextWidget>(text);
    l.size = 56;
    l.bold = true;
    l.color = {1, 1, 1, 1};
    l.align = tv::TextStyle::Align::Center;
    l.vertical = tv::TextStyle::VerticalAlign::Middle;
    return b;
  };
  tv::Node& play = make_button("Play", -220, "PLAY", true);
  tv::Node& shop = make_button("Shop", 220, "SHOP", false);
  frames(2);

  std::filesystem::path file =
      std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots" / "interface_screen.png";
  ASSERT_TRUE(engine().display().save_png(file));

  tv::Node& backdrop = *screen.find("Backdrop");
  EXPECT_TRUE(near(pixel(backdrop, 0.02f, 0.02f), to_rgb(kBackdrop)));
  EXPECT_TRUE(near(pixel(panel, 0.15f, 0.35f), {255, 255, 255}));
  // The bar is filled over its first 60 percent only.
  EXPECT_TRUE(near(pixel(fill, 0.3f, 0.5f), to_rgb(kFill)));
  EXPECT_TRUE(near(pixel(fill, 0.57f, 0.5f), to_rgb(kFill)));
  EXPECT_TRUE(near(pixel(fill, 0.63f, 0.5f), to_rgb(kTrack)));
  EXPECT_TRUE(near(pixel(track, 0.995f, 0.5f), to_rgb(kTrack)));
  // The usable button shows its colour on the face's upper part; the unusable one is dimmed
  // (tinted grey at half opacity over the white panel).
  Rgb face = pixel(play, 0.08f, 0.25f);
  EXPECT_TRUE(near(face, to_rgb(kPlay), 16)) << face.r << "," << face.g << "," << face.b;
  Rgb dim = pixel(shop, 0.08f, 0.25f);
  Rgb expected_dim{int(255 * (0.5f + 0.5f * 0.78f * kPlay.r)), int(255 * (0.5f + 0.5f * 0.78f * kPlay.g)),
                   int(255 * (0.5f + 0.5f * 0.78f * kPlay.b))};
  EXPECT_TRUE(near(dim, expected_dim, 16)) << dim.r << "," << dim.g << "," << dim.b;

  // Text is drawn: the title's box holds dark ink, the label white over the orange face.
  auto count = [&](tv::Node& n, auto pred) {
    tv::Rectangle r = n.get<tv::RectTransform>()->pixel_rect();
    int hits = 0;
    for (int y = int(r.min.y); y < int(r.max.y); y += 2)
      for (int x = int(r.min.x); x < int(r.max.x); x += 2)
        if (pred(rgb(engine().display().read_pixel(x, y)))) ++hits;
    return hits;
  };
  EXPECT_GT(count(title, [](Rgb p) { return p.r < 80 && p.g < 80 && p.b < 100; }), 100);
  EXPECT_GT(count(title, [](Rgb p) { return p.r > 200 && p.g > 130 && p.g < 190 && p.b < 80; }),
            5);  // the "7"
  EXPECT_GT(count(*play.find("Label"), [](Rgb p) { return p.r > 245 && p.g > 245 && p.b > 245; }), 40);

  // Holding the pointer on the usable button darkens its face.
  tv::Rectangle pr = play.get<tv::RectTransform>()->pixel_rect();
  engine().input().pointer_down(pr.center());
  frames();
  Rgb pressed = pixel(play, 0.08f, 0.25f);
  EXPECT_TRUE(near(pressed, to_rgb({kPlay.r * 0.78f, kPlay.g * 0.78f, kPlay.b * 0.78f, 1}), 16))
      << pressed.r << "," << pressed.g << "," << pressed.b;
  engine().input().pointer_up(pr.center());
  frames();

  // Hiding the screen group draws none of it.
  screen.set_active(false);
  frames();
  EXPECT_TRUE(near(pixel(panel, 0.5f, 0.5f), {0, 0, 0}, 2));
}

TEST_F(InterfaceScreenshot, ScrolledContentIsClippedAndSpritesKeepTheirAspect) {
  tv::Node& screen = group("Screen");
  add_element(screen, "Backdrop", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}})
      .add<tv::ImageWidget>()
      .color = kBackdrop;
  // A 600 x 300 viewport whose content (red over green, 900 tall) has been scrolled by 300.
  tv::Node& list =
      add_element(screen, "List", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-300, 0}, {600, 300}});
  list.add<tv::ImageWidget>().color = kTrack;
  auto& scroll = list.add<tv::ScrollView>();
  tv::Node& content = add_element(list, "Content", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 300}, {0, 900}});
  scroll.content = &content;
  add_element(content, "Top", {{0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}})
      .add<tv::ImageWidget>()
      .color = {0.9f, 0.2f, 0.2f, 1};
  add_element(content, "Bottom", {{0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}})
      .add<tv::ImageWidget>()
      .color = kFill;
  // A 300 x 100 sprite in a square box: drawn 300 x 100 across its middle.
  tv::Node& box =
      add_element(screen, "Box", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 0}, {300, 300}});
  auto& wide = box.add<tv::ImageWidget>("Button");
  wide.preserve_aspect = true;
  wide.color = kPlay;
  frames(2);
  ASSERT_TRUE(engine().display().save_png(std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots" /
                                          "interface_clip.png"));

  // Inside the viewport: the lower half of the red part, then green; outside it, the backdrop.
  EXPECT_TRUE(near(pixel(list, 0.5f, 0.2f), {230, 51, 51}));
  EXPECT_TRUE(near(pixel(list, 0.5f, 0.8f), to_rgb(kFill)));
  tv::Rectangle v = list.get<tv::RectTransform>()->pixel_rect();
  EXPECT_TRUE(
      near(rgb(engine().display().read_pixel(int(v.center().x), int(v.min.y) - 6)), to_rgb(kBackdrop)));
  EXPECT_TRUE(
      near(rgb(engine().display().read_pixel(int(v.center().x), int(v.max.y) + 6)), to_rgb(kBackdrop)));
  EXPECT_TRUE(near(pixel(box, 0.5f, 0.1f), to_rgb(kBackdrop)));
  EXPECT_TRUE(near(pixel(box, 0.3f, 0.4f), to_rgb(kPlay), 16));
}

}  // namespace
