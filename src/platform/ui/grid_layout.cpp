/*
 * Arranges child nodes in a grid. apply() gathers the active children that have a RectTransform,
 * and cell_offset() turns each one's index into a top-left offset, taking the row and column
 * counts from shape() and the block to align from required_size(). Nothing is cached, so each call
 * follows the current fields.
 */
#include "platform/ui/grid_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/node.h"
#include "platform/ui/rect_transform.h"

namespace tv {

GridLayout::Shape GridLayout::shape(int count, float width, float height) const {
  // At least one cell keeps the divisors here and in cell_offset() above zero; an empty grid
  // therefore measures as one cell.
  count = std::max(count, 1);
  int fixed = std::max(constraint_count, 1);
  Shape s;
  if (constraint == Constraint::FixedColumnCount) {
    s.columns = std::min(fixed, count);
    // Rounds up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
    s.rows = (count + fixed - 1) / fixed;
  } else if (constraint == Constraint::FixedRowCount) {
    s.rows = std::min(fixed, count);
    s.columns = (count + fixed - 1) / fixed;
  } else {
    float step_x = cell_size.x + spacing.x, step_y = cell_size.y + spacing.y;
    // The last cell has no gap after it, so one spacing is added back: width 320, cells of 100 and
    // gaps of 10 give 330 / 110 = 3 columns. The 0.001 below stops rounding error from losing an
    // exact fit.
    float room_x = width - padding.left - padding.right + spacing.x;
    float room_y = height - padding.top - padding.bottom + spacing.y;
    int fit_x = step_x > 0 ? std::max(1, static_cast<int>(std::floor(room_x / step_x + 0.001f))) : count;
    int fit_y = step_y > 0 ? std::max(1, static_cast<int>(std::floor(room_y / step_y + 0.001f))) : count;
    if (start_axis == Axis::Horizontal) {
      s.columns = std::min(fit_x, count);
      s.rows = (count + s.columns - 1) / s.columns;
    } else {
      s.rows = std::min(fit_y, count);
      s.columns = (count + s.rows - 1) / s.rows;
    }
  }
  return s;
}

Vec2 GridLayout::required_size(int count, Vec2 size) const {
  Shape s = shape(count, size.x, size.y);
  return {padding.left + padding.right + s.columns * cell_size.x + (s.columns - 1) * spacing.x,
          padding.top + padding.bottom + s.rows * cell_size.y + (s.rows - 1) * spacing.y};
}

Vec2 GridLayout::cell_offset(int index, int count, Vec2 size) const {
  Shape s = shape(count, size.x, size.y);
  int column, row;
  if (start_axis == Axis::Horizontal) {
    column = index % s.columns;
    row = index / s.columns;
  } else {
    row = index % s.rows;
    column = index / s.rows;
  }
  if (start_corner == Corner::UpperRight || start_corner == Corner::LowerRight)
    column = s.columns - 1 - column;
  if (start_corner == Corner::LowerLeft || start_corner == Corner::LowerRight) row = s.rows - 1 - row;

  Vec2 block = required_size(count, size);
  // Negative when the block is larger than the rectangle; an alignment of 0.5 then overhangs both
  // sides equally.
  Vec2 room{size.x - block.x, size.y - block.y};
  // Alignment's y counts upward, offsets count downward.
  Vec2 start{padding.left + room.x * alignment.x, padding.top + room.y * (1 - alignment.y)};
  return {start.x + column * (cell_size.x + spacing.x), start.y + row * (cell_size.y + spacing.y)};
}

void GridLayout::apply(Vec2 size) {
  std::vector<RectTransform*> cells;
  for (auto& child : node().children())
    if (child->active_self() && !child->destroying())
      if (auto* rt = child->get<RectTransform>()) cells.push_back(rt);
  int count = static_cast<int>(cells.size());
  for (int i = 0; i < count; ++i) {
    RectTransform& rt = *cells[i];
    Vec2 offset = cell_offset(i, count, size);
    rt.set_anchors({0, 1}, {0, 1});
    rt.set_size_delta(cell_size);
    // The position is that of the pivot, with y upward: offset (10, 20), cell 100 by 50 and a
    // centred pivot give (60, -45).
    rt.set_anchored_position(
        {offset.x + cell_size.x * rt.pivot.x, -(offset.y + cell_size.y * (1 - rt.pivot.y))});
  }
}

}  // namespace tv
