#pragma once
// Ear clipping for simple polygons (convex or not, either winding).
#include <vector>

#include "platform/math.h"

namespace tv {

// Triangles as index triples into `points`, counter-clockwise. Repeated and collinear points are
// fine; a self-crossing outline still gives triangles (not a faithful fill) rather than none.
std::vector<int> triangulate(const std::vector<Vec2>& points);

// Twice the signed area: positive for counter-clockwise points.
float signed_area2(const std::vector<Vec2>& points);

}  // namespace tv
