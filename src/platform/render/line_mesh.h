#pragma once
// Triangles of a wide line through points: widths and colours blend from start to end along its
// length; corners are mitred, or rounded with `corner_vertices` steps; ends are flat, or rounded
// with `cap_vertices` steps.
#include <vector>

#include "platform/math.h"

namespace tv {

struct LineShape {
  float start_width = 0.1f;
  float end_width = 0.1f;
  Color start_color{1, 1, 1, 1};
  Color end_color{1, 1, 1, 1};
  int corner_vertices = 0;
  int cap_vertices = 0;
  bool loop = false;
  // A rounded corner whose arc is shorter than this (in the points' units) gets no steps: at the
  // size it is drawn nobody could see them.
  float min_arc = 0;
};

struct LineMesh {
  std::vector<Vec2> positions;
  std::vector<Color> colors;
  std::vector<int> indices;
  Vec2 min, max;  // bounds of the positions
  void clear() {
    positions.clear();
    colors.clear();
    indices.clear();
    min = max = {};
  }
};

void build_line_mesh(const std::vector<Vec2>& points, const LineShape& shape, LineMesh& out);

}  // namespace tv
