// Polygons: ear clipping of level ground into triangles; concave paths split into convex pieces
// that cover exactly the path; drawn-line outlines; repeated points; paths that leave nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/geometry/polygon.h"
#include "platform/geometry/strokes.h"

namespace {

using tv::Vec2;

// Twice the signed area of the triangle: positive when the corners run counter-clockwise, zero
// when they lie on one line.
float triangle_area2(Vec2 a, Vec2 b, Vec2 c) {
  return tv::cross(b - a, c - a);
}

// Even-odd test: a ray from q towards +x flips the answer at every edge it crosses. j trails i by
// one and starts at the last corner, so the closing edge is counted too.
bool inside_polygon(const std::vector<Vec2>& poly, Vec2 q) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    Vec2 a = poly[i], b = poly[j];
    // The two height tests differ only when the edge spans q's height, so a horizontal edge is
    // skipped before the division by b.y - a.y. In the unit square, q = (0.5, 0.5) crosses the
    // side at x = 1 but not the one at x = 0: one flip, inside.
    if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// Needs a counter-clockwise piece: the inside then lies to the left of every edge.
bool inside_convex(const std::vector<Vec2>& piece, Vec2 q, float slack) {
  for (size_t i = 0; i < piece.size(); ++i) {
    Vec2 a = piece[i], b = piece[(i + 1) % piece.size()];
    Vec2 e = b - a;
    // The cross product is the distance from the edge's line times the edge's length. Scaling
    // slack by that length makes it a plain distance and avoids a division, so an edge of length
    // zero rejects nothing.
    if (tv::cross(e, q - a) < -slack * e.length()) return false;
  }
  return true;
}

float distance_to_boundary(const std::vector<Vec2>& poly, Vec2 q) {
  float best = 1e30f;
  for (size_t i = 0; i < poly.size(); ++i) {
    Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    Vec2 e = b - a;
    // t is the nearest place on the edge, clamped to its ends. The lower bound on the squared
    // length keeps a repeated point from dividing zero by zero.
    float t = std::clamp(tv::dot(q - a, e) / std::max(e.length_squared(), 1e-20f), 0.0f, 1.0f);
    best = std::min(best, tv::distance(q, a + e * t));
  }
  return best;
}

// Checks the pieces: convex, small enough, counter-clockwise, the same area as the path, and
// every sample point well inside (outside) the path inside (outside) some piece.
void expect_covered(const std::vector<Vec2>& path, int samples_per_side = 60) {
  auto pieces = tv::decompose_polygon(path);
  ASSERT_FALSE(pieces.empty());
  // The area to reach is taken from the cleaned path, without repeated points.
  auto cleaned = tv::clean_path(path);
  double area = 0;
  for (auto& p : pieces) {
    EXPECT_LE(p.size(), static_cast<size_t>(tv::kMaxPieceVertices));
    EXPECT_TRUE(tv::is_convex_ccw(p));
    // Equal area alone could hide a gap made up for by an overlap, which is why points are sampled
    // below as well.
    area += tv::signed_area2(p) * 0.5;
  }
  // The pieces turn counter-clockwise and add up to a positive area, so this can match only if the
  // cleaned path turns the same way.
  double want = tv::signed_area2(cleaned) * 0.5;
  EXPECT_NEAR(area, want, 1e-4 * std::fabs(want));
  // The box starts inside out, so the first corner sets all four bounds.
  Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
  for (Vec2 v : path) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
  }
  // Points this close to the path's edges are not judged; a piece counts a point on its own edge
  // (a shared diagonal) as inside.
  const float extent = std::max(hi.x - lo.x, hi.y - lo.y);
  // Both scale with the size of the path. For an extent of 4 the margin is 0.004 and the slack
  // 0.000004, so the slack cannot decide a point that the margin let through.
  const float margin = 1e-3f * extent, slack = 1e-6f * extent;
  int checked = 0;
  for (int iy = 0; iy < samples_per_side; ++iy)
    for (int ix = 0; ix < samples_per_side; ++ix) {
      // Samples sit inside their grid cells and not on the box's edge. With a box of 4 by 4 and 60
      // samples a side, the first is at about (0.033, 0.025).
      Vec2 q{lo.x + (hi.x - lo.x) * (ix + 0.5f) / samples_per_side,
             lo.y + (hi.y - lo.y) * (iy + 0.37f) / samples_per_side};
      if (distance_to_boundary(path, q) < margin) continue;
      bool in_path = inside_polygon(path, q);
      bool in_piece = false;
      for (auto& p : pieces) in_piece = in_piece || inside_convex(p, q, slack);
      EXPECT_EQ(in_path, in_piece) << "at " << q.x << ", " << q.y;
      ++checked;
    }
  // Guards against a check that passes because nearly every point was skipped: with 60 samples a
  // side, more than 900 must have been judged.
  EXPECT_GT(checked, samples_per_side * samples_per_side / 4);
}

// Outer and inner corners alternate at equal angles, counter-clockwise. star(5, 3, 1) has ten
// corners, 36 degrees apart.
std::vector<Vec2> star(int tips, float outer, float inner) {
  std::vector<Vec2> out;
  for (int i = 0; i < 2 * tips; ++i) {
    float a = i * tv::kPi / tips;
    float r = i % 2 ? inner : outer;
    out.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return out;
}

// Runs along the bottom and comes back over the teeth from right to left, which makes it
// counter-clockwise. Each tooth adds four corners to the first two, so comb(6) has 26 and
// comb(100) has 402.
std::vector<Vec2> comb(int teeth) {
  std::vector<Vec2> out{{0, 0}, {2.0f * teeth, 0}};
  for (int t = teeth - 1; t >= 0; --t) {
    float x = 2.0f * t;
    out.push_back({x + 2, 3});
    out.push_back({x + 1, 3});
    out.push_back({x + 1, 1});
    out.push_back({x, 1});
  }
  // The last corner would be (0, 1). Moved up to (0, 3), it ends the outline in a slanted edge
  // from (1, 1) at the left side.
  out.back() = {0, 3};
  return out;
}

TEST(Decomposition, ConvexPathStaysOnePiece) {
  std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto pieces = tv::decompose_polygon(square);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].size(), 4u);
  // Clockwise input comes back counter-clockwise.
  std::vector<Vec2> cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_GT(tv::signed_area2(tv::decompose_polygon(cw)[0]), 0);
}

TEST(Decomposition, NonConvexPathsAreCoveredByTheirPieces) {
  expect_covered({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}});  // L
  expect_covered(star(5, 3, 1));
  expect_covered(star(12, 5, 4));
  expect_covered(comb(6));
  expect_covered(comb(100), 80);  // enough corners for the ear tests' spatial grid
  std::vector<Vec2> circle;
  for (int i = 0; i < 40; ++i)
    circle.push_back({std::cos(i * tv::kPi / 20) * 2, std::sin(i * tv::kPi / 20) * 2});
  auto pieces = tv::decompose_polygon(circle);
  // Cutting 40 corners along diagonals gives 38 triangles, and a piece of 8 corners holds 6 of
  // them: 38 / 6 rounds up to 7.
  EXPECT_LE(pieces.size(), 7u);  // 40 corners in pieces of at most 8
  expect_covered(circle);
}

TEST(Decomposition, DrawnLineOutlineIsCoveredByItsPieces) {
  auto points = tvtest::wavy_stroke({0, 0}, 120, 0.2f);
  auto outline = tvtest::drawn_line_outline(points, 0.1f);
  expect_covered(outline, 100);
  // A line of two points gives a rectangle of the line's width.
  auto rect = tv::decompose_polygon(tvtest::drawn_line_outline({{0, 0}, {2, 0}}, 0.1f));
  ASSERT_EQ(rect.size(), 1u);
  EXPECT_EQ(rect[0].size(), 4u);
  // A length of 2 times a width of 0.1.
  EXPECT_NEAR(tv::signed_area2(rect[0]) * 0.5f, 0.2f, 1e-5f);
  // A straight line of many points loses its straight-through corners.
  std::vector<Vec2> straight;
  // The outline has 100 corners, and 96 of them lie on the straight long sides. Unless these are
  // dropped, the strip cannot fit in one piece.
  for (int i = 0; i < 50; ++i) straight.push_back({i * 0.1f, 0});
  EXPECT_EQ(tv::decompose_polygon(tvtest::drawn_line_outline(straight, 0.1f)).size(), 1u);
}

TEST(Decomposition, LongDrawnLinesAreFast) {
  auto points = tvtest::wavy_stroke({0, 0}, 2000, 0.1f, 2.0f, 5.0f);
  auto outline = tvtest::drawn_line_outline(points, 0.1f);
  auto pieces = tv::decompose_polygon(outline);
  double area = 0;
  for (auto& p : pieces) {
    EXPECT_TRUE(tv::is_convex_ccw(p));
    area += tv::signed_area2(p) * 0.5;
  }
  // The area is compared with a looser, relative tolerance than in expect_covered, since thousands
  // of small float areas are added up.
  EXPECT_NEAR(area, tv::signed_area2(tv::clean_path(outline)) * 0.5, 1e-3 * area);
  // Every sampled point of the stroke lies in a piece.
  for (size_t i = 0; i < points.size(); i += 7) {
    bool in = false;
    for (auto& p : pieces) in = in || inside_convex(p, points[i], 1e-5f);
    EXPECT_TRUE(in) << i;
  }
}

// An outline whose width changes along the line is no drawn-line strip: the general path takes it.
std::vector<Vec2> tapered_outline(const std::vector<Vec2>& points) {
  auto out = tvtest::drawn_line_outline(points, 0.2f);
  const int n = static_cast<int>(points.size());
  for (int i = 0; i < n; ++i) {
    // Runs from 0.3 at the first point to just under 1 at the last. With 80 points, number 40 gets
    // 0.65, so its half-width shrinks from 0.1 to 0.065.
    float w = 0.3f + 0.7f * i / n;  // narrower towards the start
    Vec2 mid = points[i];
    // Entries i and 2n - 1 - i are the two sides of the same stroke point. Both are drawn towards
    // it by the same factor, so the stroke stays in the middle.
    out[i] = mid + (out[i] - mid) * w;
    out[2 * n - 1 - i] = mid + (out[2 * n - 1 - i] - mid) * w;
  }
  return out;
}

TEST(Decomposition, TaperedOutlineTakesTheGeneralPathAndIsCovered) {
  expect_covered(tapered_outline(tvtest::wavy_stroke({0, 0}, 80, 0.2f)), 100);
  auto points = tvtest::wavy_stroke({0, 0}, 2000, 0.1f, 2.0f, 5.0f);
  auto outline = tapered_outline(points);
  auto pieces = tv::decompose_polygon(outline);
  double area = 0;
  // For the long outline the area stands in for the grid of samples, which would measure every
  // sample against thousands of edges.
  for (auto& p : pieces) area += tv::signed_area2(p) * 0.5;
  EXPECT_NEAR(area, tv::signed_area2(tv::clean_path(outline)) * 0.5, 1e-3 * area);
}

TEST(Decomposition, SelfCrossingOutlineStillGivesPieces) {
  // A hairpin sharper than the line is wide: the outline crosses itself.
  std::vector<Vec2> hairpin{{0, 0}, {1, 0}, {2, 0}, {2.05f, 0.02f}, {1, 0.04f}, {0, 0.05f}};
  // The two strands are at most 0.05 apart and the line is 0.3 wide, so they overlap. The area is
  // not compared, because the signed area of a crossing outline is not the ground it covers.
  auto pieces = tv::decompose_polygon(tvtest::drawn_line_outline(hairpin, 0.3f));
  EXPECT_FALSE(pieces.empty());
  for (auto& p : pieces) {
    EXPECT_LE(p.size(), static_cast<size_t>(tv::kMaxPieceVertices));
    EXPECT_TRUE(tv::is_convex_ccw(p));
  }
  // No gap along the stroke: every point of it, and every point between, lies in a piece.
  for (size_t i = 0; i + 1 < hairpin.size(); ++i)
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      Vec2 q = tv::lerp(hairpin[i], hairpin[i + 1], t);
      bool in = false;
      for (auto& p : pieces) in = in || inside_convex(p, q, 1e-5f);
      EXPECT_TRUE(in) << q.x << ", " << q.y;
    }
}

TEST(Decomposition, RepeatedPointsAndZeroLengthSegmentsAreDropped) {
  std::vector<Vec2> l{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
  // The L again, with doubled corners, a point in the middle of the bottom edge and the first
  // point repeated at the end.
  std::vector<Vec2> messy{{0, 0}, {0, 0}, {2, 0}, {4, 0}, {4, 0}, {4, 1},
                          {1, 1}, {1, 1}, {1, 4}, {0, 4}, {0, 0}};
  // Equality also demands the same starting corner and direction.
  EXPECT_EQ(tv::clean_path(messy), tv::clean_path(l));
  EXPECT_TRUE(tv::decompose_polygon(std::vector<Vec2>{{1, 1}, {1, 1}, {1, 1}}).empty());
  // A path that runs along a line and back encloses nothing, though its points are not all equal.
  EXPECT_TRUE(tv::decompose_polygon(std::vector<Vec2>{{0, 0}, {1, 1}, {2, 2}, {1, 1}}).empty());
}

TEST(Triangulate, CoversEveryPolygonExactlyWithCounterClockwiseTriangles) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    // A simple polygon of n corners gives n - 2 triangles: 4 for the L with six. Points on a
    // straight edge count as corners, repeated ones do not, so seven entries with four different
    // points give 2.
    size_t triangles;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
      {"square, clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 2},
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4},
      {"U", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 6},
      {"collinear points", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, 3},
      {"repeated points", {{0, 0}, {0, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}, {0, 0}}, 2},
      {"star",
       {{0, 3},
        {1, 1},
        {3, 1},
        {1.5f, -0.5f},
        {2, -3},
        {0, -1.5f},
        {-2, -3},
        {-1.5f, -0.5f},
        {-3, 1},
        {-1, 1}},
       8},
      {"hills",
       {{-10, -6},
        {10, -6},
        {10, -2.2f},
        {7, -1.6f},
        {5, -2.6f},
        {2.5f, -1.2f},
        {0, -3},
        {-2.5f, -2.4f},
        {-5, -3.2f},
        {-7.5f, -1.8f},
        {-10, -2.6f}},
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result holds indices into the given points, three to a triangle.
    const std::vector<int> t = tv::triangulate(c.points);
    ASSERT_EQ(t.size(), c.triangles * 3);
    float sum = 0;
    for (size_t i = 0; i < t.size(); i += 3) {
      const float a =
          triangle_area2(c.points[size_t(t[i])], c.points[size_t(t[i + 1])], c.points[size_t(t[i + 2])]);
      // Holds for the clockwise square too, so the triangles' direction does not follow the
      // input's. With no negative areas, an overlap shows up as too large a sum.
      EXPECT_GT(a, 0);
      sum += a;
    }
    // The outline's own area is negative when it is clockwise, hence the absolute value.
    EXPECT_NEAR(sum, std::fabs(tv::signed_area2(c.points)), 1e-3f);
  }
}

TEST(Triangulate, DegenerateOutlinesGiveWhatTheyCanWithoutHanging) {
  EXPECT_TRUE(tv::triangulate({{0, 0}, {1, 1}}).empty());
  EXPECT_TRUE(tv::triangulate({{0, 0}, {1, 1}, {2, 2}, {3, 3}}).empty());
  // Comparisons with NaN are false, so a search for the next ear must be able to end without
  // finding one.
  EXPECT_TRUE(tv::triangulate({{0, 0}, {1, NAN}, {2, 0}}).empty());
  // The edges cross, so no particular triangles are expected, just whole ones.
  const std::vector<int> bow_tie = tv::triangulate({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  EXPECT_EQ(bow_tie.size() % 3, 0u);
}

}  // namespace
