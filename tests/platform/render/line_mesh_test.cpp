// The triangles of wide lines.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/line_mesh.h"

namespace {

using tv::Vec2;

// The cross product of two edges is twice the triangle's area, signed by its winding, so mesh_area
// takes the absolute value and halves it.
float triangle_area2(Vec2 a, Vec2 b, Vec2 c) {
  return tv::cross(b - a, c - a);
}

// Reads the indices three at a time. Triangles that overlap are each counted in full, so doubled
// cover at a join or cap shows as too much area.
float mesh_area(const tv::LineMesh& m) {
  float area = 0;
  for (size_t i = 0; i < m.indices.size(); i += 3)
    area += std::fabs(triangle_area2(m.positions[size_t(m.indices[i])], m.positions[size_t(m.indices[i + 1])],
                                     m.positions[size_t(m.indices[i + 2])])) *
            0.5f;
  return area;
}

TEST(LineMesh, StraightLineIsItsLengthTimesItsWidth) {
  tv::LineMesh m;
  tv::LineShape shape;
  shape.start_width = shape.end_width = 0.5f;
  tv::build_line_mesh({{0, 0}, {4, 0}}, shape, m);
  EXPECT_NEAR(mesh_area(m), 2.0f, 1e-4f);
  EXPECT_NEAR(m.min.y, -0.25f, 1e-5f);
  EXPECT_NEAR(m.max.x, 4.0f, 1e-5f);

  // Points in between change nothing for a straight line, whichever join it uses.
  tv::build_line_mesh({{0, 0}, {1, 0}, {2.5f, 0}, {4, 0}}, shape, m);
  // The mesh still held the first line, so an area of 2 and not 4 also shows that a build replaces
  // what was there.
  EXPECT_NEAR(mesh_area(m), 2.0f, 1e-4f);
  shape.corner_vertices = 3;
  tv::build_line_mesh({{0, 0}, {1, 0}, {2.5f, 0}, {4, 0}}, shape, m);
  EXPECT_NEAR(mesh_area(m), 2.0f, 1e-4f);
}

TEST(LineMesh, RoundCapsAddHalfDiscsAndWidthsAndColoursBlend) {
  tv::LineMesh m;
  tv::LineShape shape;
  shape.start_width = shape.end_width = 1;
  shape.cap_vertices = 64;
  tv::build_line_mesh({{0, 0}, {4, 0}}, shape, m);
  // Two half discs of radius 0.5 make one disc of area pi * 0.25. Straight-edged triangles only
  // approximate it, hence the wider tolerance.
  EXPECT_NEAR(mesh_area(m), 4 + tv::kPi * 0.25f, 2e-3f);
  EXPECT_NEAR(m.min.x, -0.5f, 1e-3f);

  shape.cap_vertices = 0;
  shape.start_width = 0;
  shape.end_width = 2;
  shape.start_color = {1, 0, 0, 1};
  shape.end_color = {0, 0, 1, 1};
  tv::build_line_mesh({{0, 0}, {2, 0}, {4, 0}}, shape, m);
  EXPECT_NEAR(mesh_area(m), 4.0f, 1e-4f);  // a triangle 4 long and 2 wide at its end
  // Halfway along, the width is halfway from 0 to 2, so the edges lie 0.5 either side, and red and
  // blue are mixed equally.
  for (size_t i = 0; i < m.positions.size(); ++i)
    if (std::fabs(m.positions[i].x - 2) < 1e-4f) {
      EXPECT_NEAR(std::fabs(m.positions[i].y), 0.5f, 1e-4f);
      EXPECT_NEAR(m.colors[i].r, 0.5f, 1e-4f);
      EXPECT_NEAR(m.colors[i].b, 0.5f, 1e-4f);
    }
}

TEST(LineMesh, ClosedMitredOutlineOfASquare) {
  tv::LineMesh m;
  tv::LineShape shape;
  shape.start_width = shape.end_width = 0.2f;
  shape.loop = true;
  tv::build_line_mesh({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, shape, m);
  // The line is centred on the square's sides: an outer square of 2.2 less an inner one of 1.8
  // leaves 1.6, with the corners filled.
  EXPECT_NEAR(mesh_area(m), 2.2f * 2.2f - 1.8f * 1.8f, 1e-3f);
  EXPECT_NEAR(m.min.x, -0.1f, 1e-4f);
  EXPECT_NEAR(m.max.y, 2.1f, 1e-4f);
}

TEST(LineMesh, TooFewOrBadPointsGiveNothing) {
  tv::LineMesh m;
  tv::build_line_mesh({}, {}, m);
  EXPECT_TRUE(m.indices.empty());
  // Two equal points span no length, so there is no direction to widen.
  tv::build_line_mesh({{1, 1}, {1, 1}}, {}, m);
  EXPECT_TRUE(m.indices.empty());
  tv::build_line_mesh({{0, 0}, {NAN, 1}, {1, 0}}, {}, m);
  EXPECT_FALSE(m.indices.empty()) << "the bad point is skipped";
}

}  // namespace
