// Grid placement and scroll views.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/button.h"
#include "platform/ui/grid_layout.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/scroll_view.h"
#include "ui_fixture.h"

namespace {

using tv::GridLayout;
using tv::Vec2;
using tvtest::add_element;
using tvtest::Place;

Vec2 px(float x, float y_up) {
  return {x, 1080 - y_up};
}

struct GridCase {
  const char* name;
  std::function<void(GridLayout&)> setup;
  int count;
  int index;
  Vec2 offset;  // from the grid's upper-left corner, x right, y down
};

const GridCase kGridCases[] = {
    {"four fixed columns, rows first",
     [](GridLayout& g) {
       g.constraint = GridLayout::Constraint::FixedColumnCount;
       g.constraint_count = 4;
     },
     6,
     5,
     {110, 55}},
    {"from the upper-right corner",
     [](GridLayout& g) {
       g.constraint = GridLayout::Constraint::FixedColumnCount;
       g.constraint_count = 4;
       g.start_corner = GridLayout::Corner::UpperRight;
     },
     6,
     0,
     {330, 0}},
    {"from the lower-left corner",
     [](GridLayout& g) {
       g.constraint = GridLayout::Constraint::FixedColumnCount;
       g.constraint_count = 4;
       g.start_corner = GridLayout::Corner::LowerLeft;
     },
     6,
     1,
     {110, 55}},
    {"two fixed rows filled column by column (a sideways list)",
     [](GridLayout& g) {
       g.constraint = GridLayout::Constraint::FixedRowCount;
       g.constraint_count = 2;
       g.start_axis = GridLayout::Axis::Vertical;
     },
     5,
     4,
     {220, 0}},
    {"as many columns as fit, with padding",
     [](GridLayout& g) {
       g.cell_size = {300, 50};
       g.spacing = {20, 5};
       g.padding = {10, 10, 30, 0};
     },
     7,
     4,
     {10 + 320, 30 + 55}},
    {"block centred in the space left over",
     [](GridLayout& g) {
       g.cell_size = {100, 100};
       g.spacing = {0, 0};
       g.constraint = GridLayout::Constraint::FixedColumnCount;
       g.constraint_count = 2;
       g.alignment = {0.5f, 0.5f};
     },
     2,
     1,
     {500, 250}},
};

TEST(GridPlacement, CellOffsetsForEachArrangement) {
  for (const GridCase& c : kGridCases) {
    tvtest::HeadlessOptions o;
    o.open_display = false;
    tvtest::Headless h(o);
    h.empty_scene();
    GridLayout& g = h.engine().create_node("Grid").add<GridLayout>();
    g.cell_size = {100, 50};
    g.spacing = {10, 5};
    c.setup(g);
    Vec2 off = g.cell_offset(c.index, c.count, {1000, 600});
    EXPECT_NEAR(off.x, c.offset.x, 1e-3f) << c.name;
    EXPECT_NEAR(off.y, c.offset.y, 1e-3f) << c.name;
  }
}

class GridOnScreen : public tvtest::UiTest {};

TEST_F(GridOnScreen, ActiveChildrenAreSizedAndPlacedEachFrame) {
  tv::Node& g = group("Shop");
  // A 1000 x 600 grid at the group's lower-left corner, moved 100 right and 200 up.
  tv::Node& content = add_element(g, "Content", {{0, 0}, {0, 0}, {0, 0}, {100, 200}, {1000, 600}});
  auto& grid = content.add<GridLayout>();
  grid.cell_size = {100, 50};
  grid.spacing = {10, 5};
  grid.constraint = GridLayout::Constraint::FixedColumnCount;
  grid.constraint_count = 4;
  std::vector<tv::Node*> cells;
  for (int i = 0; i < 6; ++i)
    cells.push_back(&add_element(content, "Cell" + std::to_string(i),
                                 {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.3f, 0.2f}, {0, 0}, {7, 7}}));
  frames();
  // Cell 5: second column, second row; the grid's top edge is at 800.
  tv::Rectangle r = cells[5]->get<tv::RectTransform>()->reference_rect();
  EXPECT_NEAR(r.min.x, 100 + 110, 1e-3f);
  EXPECT_NEAR(r.max.y, 800 - 55, 1e-3f);
  EXPECT_NEAR(r.width(), 100, 1e-3f);
  EXPECT_NEAR(r.height(), 50, 1e-3f);

  // Hidden cells give up their place.
  cells[1]->set_active(false);
  frames();
  r = cells[5]->get<tv::RectTransform>()->reference_rect();
  EXPECT_NEAR(r.min.x, 100, 1e-3f);
  EXPECT_NEAR(r.max.y, 800 - 55, 1e-3f);
  r = cells[2]->get<tv::RectTransform>()->reference_rect();
  EXPECT_NEAR(r.min.x, 100 + 110, 1e-3f);
  EXPECT_NEAR(r.max.y, 800, 1e-3f);
}

// A vertical list: a 400 x 400 viewport at the centre holding content 1000 units tall (ten rows of
// 100), with a button in its first row.
class Scrolling : public tvtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    tv::Node& g = group("Levels");
    tv::Node& list =
        add_element(g, "LevelsList", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400}});
    list.add<tv::ImageWidget>().color = {0.2f, 0.2f, 0.2f, 1};
    scroll_ = &list.add<tv::ScrollView>();
    scroll_->horizontal = false;
    content_node_ = &list.add_child("Content");
    content_ = &content_node_->add<tv::RectTransform>();
    content_->set_pivot({0.5f, 1}).stretch({0, -600}, {0, 0});  // 600 taller than the viewport, tops level
    auto& grid = content_node_->add<GridLayout>();
    grid.cell_size = {400, 100};
    grid.constraint = GridLayout::Constraint::FixedColumnCount;
    grid.constraint_count = 1;
    for (int i = 0; i < 10; ++i) {
      tv::Node& row = add_element(*content_node_, "Level" + std::to_string(i + 1), {});
      row.add<tv::ImageWidget>();
      if (i == 0) row.add<tv::Button>().on_click.connect([this] { ++clicks_; });
    }
    scroll_->content = content_node_;
    frames();
  }

  // Top edge of the content above the viewport's top edge, in units.
  float scrolled() { return content_->offset_max().y; }

  void drag(Vec2 from, Vec2 to, int steps, bool hold_before_release = false) {
    engine().input().pointer_down(from);
    frames();
    for (int i = 1; i <= steps; ++i) {
      engine().input().pointer_move(lerp(from, to, static_cast<float>(i) / steps));
      if (i == steps && !hold_before_release) engine().input().pointer_up(to);
      frames();
    }
    if (hold_before_release) {
      frames(40);
      engine().input().pointer_up(to);
      frames();
    }
  }

  tv::ScrollView* scroll_ = nullptr;
  tv::Node* content_node_ = nullptr;
  tv::RectTransform* content_ = nullptr;
  int clicks_ = 0;
};

TEST_F(Scrolling, DragMovesTheContentWithThePointerAndFlingsOn) {
  // Up by 150 pixels (one unit each at this size); sideways movement is ignored.
  drag(px(960, 450), px(1060, 600), 10, /*hold_before_release=*/true);
  EXPECT_NEAR(scrolled(), 150, 0.5f);
  EXPECT_NEAR(content_->offset_max().x, 0, 1e-4f);
  EXPECT_EQ(scroll_->velocity(), Vec2{});

  // Let go while moving: the list runs on, slows down and stops.
  drag(px(960, 450), px(960, 550), 5);
  float at_release = scrolled();
  EXPECT_GE(at_release, 250 - 0.5f);
  EXPECT_GT(scroll_->velocity().y, 100);
  ASSERT_TRUE(frames_until([&] { return scroll_->velocity() == Vec2{}; }));
  EXPECT_GT(scrolled(), at_release + 50);
  EXPECT_LE(scrolled(), 600);
  float rest = scrolled();
  frames(10);
  EXPECT_EQ(scrolled(), rest);
}

TEST_F(Scrolling, ElasticPullSpringsBackAndClampedStopsAtTheEdge) {
  // Pulling the top of the list down stretches less than the pointer moved, then springs back.
  engine().input().pointer_down(px(960, 500));
  frames();
  engine().input().pointer_move(px(960, 300));
  frames();
  EXPECT_LT(scrolled(), 0);
  EXPECT_GT(scrolled(), -200);
  engine().input().pointer_up(px(960, 300));
  frames();
  EXPECT_TRUE(
      frames_until([&] { return std::fabs(scrolled()) < 0.5f && scroll_->velocity() == Vec2{}; }, 90));

  scroll_->movement = tv::ScrollView::Movement::Clamped;
  drag(px(960, 500), px(960, 300), 4);
  EXPECT_NEAR(scrolled(), 0, 1e-3f);
  drag(px(960, 350), px(960, 1000), 4, true);  // past the far end: stops there
  EXPECT_NEAR(scrolled(), 600, 1e-3f);
}

TEST_F(Scrolling, TapsClickRowsButDragsDoNot) {
  tap(px(960, 690));  // the first row
  EXPECT_EQ(clicks_, 1);
  drag(px(960, 690), px(960, 720), 3);  // a drag that starts on the row's button
  EXPECT_EQ(clicks_, 1);
  scroll_->stop_movement();
  // Rows scrolled out of the viewport are clipped away from presses too.
  content_->set_offset_max({0, 300});
  content_->set_offset_min({0, -300});
  frames();
  EXPECT_EQ(ui().element_at(px(960, 760)), nullptr);  // row 3 lies here, above the viewport
  EXPECT_EQ(ui().element_at(px(960, 730))->name(), "Level4");
}

TEST_F(Scrolling, WheelAndCodePlaceTheContent) {
  auto wheel = [&](float notches) {
    engine().input().queue({tv::InputEvent::Kind::Wheel, {notches, 0}, {}, {}});
    frames();
  };
  engine().input().pointer_move(px(960, 540));
  wheel(-2);  // towards the user: further down the list
  EXPECT_NEAR(scrolled(), 2 * scroll_->wheel_step, 1e-3f);
  wheel(1);
  EXPECT_NEAR(scrolled(), scroll_->wheel_step, 1e-3f);
  engine().input().pointer_move(px(100, 100));
  wheel(-1);  // not over the list
  EXPECT_NEAR(scrolled(), scroll_->wheel_step, 1e-3f);

  // Edge offsets set by code (a list centring itself on an entry) stay where they are put.
  content_->set_offset_max({0, 600});
  content_->set_offset_min({0, 0});
  frames(30);
  EXPECT_NEAR(scrolled(), 600, 1e-3f);
  EXPECT_NEAR(scroll_->normalized_position().y, 0, 1e-4f);
  scroll_->set_normalized_position({0, 0.75f});
  frames(30);
  EXPECT_NEAR(scrolled(), 150, 1e-3f);
  EXPECT_NEAR(scroll_->normalized_position().y, 0.75f, 1e-4f);
}

}  // namespace
