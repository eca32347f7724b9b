#pragma once
// Places the active children of its node in a grid of equal cells, from a start corner, filling
// rows or columns first, with a fixed number of columns or rows or as many as fit. Children are
// anchored to the grid's upper-left corner and sized to the cell; the interface module applies
// the layout every frame before the children are placed.
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace tv {

class GridLayout : public Component {
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class Axis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
  struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
  };

  Vec2 cell_size{100, 100};
  Vec2 spacing;
  Padding padding;
  Corner start_corner = Corner::UpperLeft;
  Axis start_axis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraint_count = 2;
  // Where the block of cells sits in the space left over: (0, 1) upper-left, (0.5, 0.5) centre.
  Vec2 alignment{0, 1};

  // Columns and rows used for `count` children in a rectangle `width` units wide.
  struct Shape {
    int columns = 1, rows = 1;
  };
  Shape shape(int count, float width, float height) const;
  // Upper-left corner of cell `index` of `count`, as an offset from the grid rectangle's upper-left
  // corner (x right, y down), for a grid rectangle of `size` units.
  Vec2 cell_offset(int index, int count, Vec2 size) const;
  // Size of the block of cells for `count` children, padding included.
  Vec2 required_size(int count, Vec2 size) const;

  // Places the active children now, in a grid rectangle of `size` units.
  void apply(Vec2 size);
};

}  // namespace tv
