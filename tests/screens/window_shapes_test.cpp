// The level screen, the riding screen and the results at five window shapes: no interface element
// leaves the window, the screens' parts and the buttons do not overlap, and the level's start and
// chest are in view. Pictures go to the build folder's screenshots/shape_*.png for a look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/level_game.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/interface.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/screen_group.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_widget.h"
#include "support/levels.h"

namespace tolvane {
namespace {

struct Shape {
  const char* name;
  int width, height;
};

// The names become parts of the test names and of the picture files, so they have to be unique and
// made of letters and digits.
const Shape kShapes[] = {{"Wide16x9", 1920, 1080},
                         {"Wide16x10", 1280, 800},
                         {"Square4x3", 1440, 1080},
                         {"Ultrawide21x9", 2560, 1080},
                         {"Tall", 1080, 1920}};

// GoogleTest finds this by its name and argument type and prints the shape's name in failures, not
// its raw bytes.
void PrintTo(const Shape& s, std::ostream* os) {
  *os << s.name;
}

// Names a node for failure messages, as in "Screen/Box/Label". The first loop puts the names of
// the parents in front, up to but not including the nearest screen group; the second finds that
// group and adds it. Without a group the path starts at the root.
std::string path_of(const tv::Node& n) {
  std::string out = n.name();
  for (const tv::Node* p = n.parent(); p && !p->get<tv::ScreenGroup>(); p = p->parent())
    out = p->name() + "/" + out;
  for (const tv::Node* p = &n; p; p = p->parent())
    if (p->get<tv::ScreenGroup>()) return p->name() + "/" + out;
  return out;
}

bool overlap(const tv::Rectangle& a, const tv::Rectangle& b) {
  // More than a pixel's sliver each way: touching edges are fine.
  return std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x) > 1 &&
         std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y) > 1;
}

// Needs an enabled graphic with an alpha above 0.01, so containers and fully faded elements are
// left out of the layout checks.
bool draws_something(const tv::Node& n) {
  for (const auto& c : n.components())
    if (auto* g = dynamic_cast<const tv::Graphic*>(c.get()); g && g->enabled() && g->color.a > 0.01f)
      return true;
  return false;
}

// Compares the anchors alone; offsets that pull the edges inwards still count as filling.
bool fills_parent(const tv::Node& n) {
  auto* r = n.get<tv::RectTransform>();
  return r && r->anchor_min == tv::Vec2{0, 0} && r->anchor_max == tv::Vec2{1, 1};
}

// Hidden children are passed over together with all below them. Whether the node itself is active
// is for the caller to check.
bool draws_in_subtree(const tv::Node& n) {
  if (draws_something(n)) return true;
  for (const auto& c : n.children())
    if (c->active_self() && draws_in_subtree(*c)) return true;
  return false;
}

// Where a node draws: its rectangle, or for a text the lines it lays out in it.
tv::Rectangle drawn_rect(tv::Engine& e, const tv::Node& n) {
  tv::Rectangle r = n.get<tv::RectTransform>()->pixel_rect();
  auto* t = n.get<tv::TextWidget>();
  // Only a node that is little more than its text is measured; one with further components, such
  // as a background, keeps its full rectangle.
  if (!t || draws_something(n) != true || n.components().size() > 2) return r;
  // Pixels per interface unit: a rectangle 54 pixels high for a size of 36 gives 1.5. The max
  // keeps a height of zero from dividing by zero.
  float scale = r.height() / std::max(1.0f, n.get<tv::RectTransform>()->size().y);
  tv::TextStyle style = t->style(scale, 1);
  // Text that does not wrap is measured with a width of 0, so it can come out wider than its
  // rectangle. That is how a line too long for the window is caught.
  tv::Vec2 size = e.module<tv::Graphics>()->measure_text(t->text, style, style.wrap ? r.width() : 0);
  float x = r.min.x;
  if (style.align == tv::TextStyle::Align::Center) x = r.center().x - size.x / 2;
  if (style.align == tv::TextStyle::Align::Right) x = r.max.x - size.x;
  float y = r.min.y;
  if (style.vertical == tv::TextStyle::VerticalAlign::Middle) y = r.center().y - size.y / 2;
  if (style.vertical == tv::TextStyle::VerticalAlign::Bottom) y = r.max.y - size.y;
  return {{x, y}, {x + size.x, y + size.y}};
}

// Visible elements of a group, what scroll views clip excepted (their viewports count).
void collect(const tv::Node& n, std::vector<const tv::Node*>& out) {
  if (!n.active_in_hierarchy() || n.destroying()) return;
  // The element is added before the clipping test below, so a scroll view that draws counts itself
  // while its contents do not.
  if (draws_something(n) && n.get<tv::RectTransform>()) out.push_back(&n);
  if (n.get<tv::ScrollView>() || n.get<tv::RectMask>()) return;
  for (const auto& c : n.children()) collect(*c, out);
}

// The screens shown at the top: the topmost one with a backdrop and every one above it.
std::vector<tv::ScreenGroup*> shown_groups(tv::Engine& e) {
  std::vector<tv::ScreenGroup*> groups = e.module<tv::Interface>()->groups();
  // The last group with a visible backdrop wins, since it covers those before it. If none has one,
  // this stays 0 and all groups are returned.
  size_t first = 0;
  for (size_t i = 0; i < groups.size(); ++i)
    if (tv::Node* b = groups[i]->node().find_child("Backdrop"); b && b->active_in_hierarchy()) first = i;
  return {groups.begin() + static_cast<long>(first), groups.end()};
}

void check_layout(tv::Engine& e, const std::string& what) {
  SCOPED_TRACE(what);
  const float w = static_cast<float>(e.display().width()), h = static_cast<float>(e.display().height());
  std::vector<const tv::Node*> parts, buttons;
  for (tv::ScreenGroup* g : shown_groups(e)) {
    std::vector<const tv::Node*> elements;
    collect(g->node(), elements);
    for (const tv::Node* n : elements) {
      tv::Rectangle r = drawn_rect(e, *n);
      // One pixel of slack on each side allows for rounding.
      EXPECT_TRUE(r.min.x >= -1 && r.min.y >= -1 && r.max.x <= w + 1 && r.max.y <= h + 1)
          << path_of(*n) << " leaves the " << w << "x" << h << " window: (" << r.min.x << ", " << r.min.y
          << ") to (" << r.max.x << ", " << r.max.y << ")";
    }
    // Only direct children of a screen are parts. Those that fill their parent are left out,
    // because a full-size layer would overlap everything else.
    for (const auto& c : g->node().children())
      if (c->active_in_hierarchy() && !fills_parent(*c) && draws_in_subtree(*c) &&
          c->get<tv::RectTransform>())
        parts.push_back(c.get());
    // Searches the whole engine but keeps a button only if this group is its nearest one, so
    // buttons of covered screens do not count.
    e.for_each_node([&](tv::Node& n) {
      if (auto* b = n.get<tv::Button>(); b && b->usable() && n.get_in_parent<tv::ScreenGroup>() == g)
        buttons.push_back(&n);
    });
  }
  // Tests each pair once, on full rectangles and not on drawn text. Parts and buttons go in as
  // separate lists, as a button normally lies within a part and would overlap it.
  auto no_overlaps = [&](const std::vector<const tv::Node*>& list) {
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j)
        EXPECT_FALSE(overlap(list[i]->get<tv::RectTransform>()->pixel_rect(),
                             list[j]->get<tv::RectTransform>()->pixel_rect()))
            << path_of(*list[i]) << " overlaps " << path_of(*list[j]);
  };
  no_overlaps(parts);
  no_overlaps(buttons);
}

std::filesystem::path shot(const std::string& name) {
  auto dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  return dir / name;
}

class WindowShape : public ::testing::TestWithParam<Shape> {};

TEST_P(WindowShape, LevelRidingAndResultsFitTheWindow) {
  const Shape s = GetParam();
  tvtest::reset_hub();
  tvtest::HeadlessOptions options;
  options.width = s.width;
  options.height = s.height;
  tvtest::Headless h(options);
  tv::Engine& e = h.engine();
  add_modules(e);
  GameManager* gm = tvtest::start_with_levels(h, 1);
  ASSERT_TRUE(tvtest::open_level(h, 1));
  h.frames(28);
  ASSERT_EQ(gm->LevelState, "drawing");

  // The level's start and its chest are in view before the ride.
  tv::Camera* camera = tv::Camera::main(e);
  for (const char* tag : {"Start", "Finish"}) {
    tv::Node* n = e.find_by_tag(tag);
    ASSERT_TRUE(n) << tag;
    // The camera's result is compared in pixels with the window's size, so only the centre point
    // of the node has to be in view, not its whole picture.
    tv::Vec2 p = camera->world_to_screen(n->position());
    EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height)
        << tag << " is out of view at " << p.x << ", " << p.y;
  }
  check_layout(e, "drawing");
  EXPECT_TRUE(e.display().save_png(shot(std::string("shape_") + s.name + "_level.png")));

  // The key is held for one frame and then let go, and the 40 frames after it give the ride time
  // to begin before its state is checked.
  e.input().button_down("Continue");
  h.frames(1);
  e.input().button_up("Continue");
  h.frames(40);
  ASSERT_EQ(gm->LevelState, "playing");
  check_layout(e, "riding");
  EXPECT_TRUE(e.display().save_png(shot(std::string("shape_") + s.name + "_riding.png")));

  // Straight to the results, as the finish would go.
  LevelManager& lm = *tvtest::level_manager(e);
  gm->_lms->AllLevels[0].AccessoriesDrop = {"cap", "beanie"};
  // The state and the drops are set before GameOver is called, since no ride has produced them.
  gm->LevelState = "completed";
  lm.GameOver();
  h.frames(90);
  check_layout(e, "results");
  EXPECT_TRUE(e.display().save_png(shot(std::string("shape_") + s.name + "_results.png")));
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tolvane
