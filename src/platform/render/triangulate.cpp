/*
 * Splits a polygon outline into triangles by ear clipping and returns index triples into the
 * caller's points. The outline is first cleaned and turned counter-clockwise, then corners are cut
 * from a ring of indices until three remain. Every pass either removes a corner or counts towards
 * a limit, so the loop ends even on self-crossing outlines.
 */
#include "platform/render/triangulate.h"

#include <algorithm>
#include <cmath>

namespace tv {

// Twice the enclosed area, positive for counter-clockwise order: the unit square gives 2. An empty
// list gives 0.
float signed_area2(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0, n = p.size(); i < n; ++i) a += cross(p[i], p[(i + 1) % n]);
  return a;
}

namespace {

// Inside or on the edge of the counter-clockwise triangle abc.
bool in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return cross(b - a, p - a) >= 0 && cross(c - b, p - b) >= 0 && cross(a - c, p - c) >= 0;
}

}  // namespace

std::vector<int> triangulate(const std::vector<Vec2>& points) {
  std::vector<int> out;
  const int n = static_cast<int>(points.size());
  if (n < 3) return out;
  std::vector<int> ring;
  ring.reserve(size_t(n));
  // Non-finite points and repeats of the last kept point are dropped, but the indices still refer
  // to the original list.
  for (int i = 0; i < n; ++i)
    if (is_finite(points[size_t(i)]) &&
        (ring.empty() || distance(points[size_t(ring.back())], points[size_t(i)]) > 1e-7f))
      ring.push_back(i);
  while (ring.size() > 1 && distance(points[size_t(ring.front())], points[size_t(ring.back())]) <= 1e-7f)
    ring.pop_back();
  if (ring.size() < 3) return out;
  std::vector<Vec2> kept;
  for (int i : ring) kept.push_back(points[size_t(i)]);
  // The tests below take a positive turn as convex, which holds only for counter-clockwise order.
  if (signed_area2(kept) < 0) std::reverse(ring.begin(), ring.end());

  auto P = [&](int i) { return points[size_t(i)]; };
  out.reserve(ring.size() * 3);
  size_t guard = 0;
  size_t i = 0;
  while (ring.size() > 3) {
    const size_t m = ring.size();
    // Removing a collinear corner at the end can leave `i` equal to the ring's size, hence the
    // modulo on each index.
    const int a = ring[(i + m - 1) % m], b = ring[i % m], c = ring[(i + 1) % m];
    const float turn = cross(P(b) - P(a), P(c) - P(b));
    bool ear = false;
    if (turn > 0) {
      ear = true;
      for (size_t k = 0; k < m && ear; ++k) {
        const int q = ring[k];
        if (q == a || q == b || q == c) continue;
        // A vertex at the same place as a corner of the ear does not block it.
        if (P(q) == P(a) || P(q) == P(b) || P(q) == P(c)) continue;
        if (in_triangle(P(q), P(a), P(b), P(c))) ear = false;
      }
    } else if (std::fabs(turn) <= 1e-12f) {
      // Collinear: the middle point adds nothing.
      ring.erase(ring.begin() + static_cast<long>(i % m));
      guard = 0;
      continue;
    }
    if (ear) {
      out.insert(out.end(), {a, b, c});
      ring.erase(ring.begin() + static_cast<long>(i % m));
      guard = 0;
      if (i >= ring.size()) i = 0;
      continue;
    }
    // `guard` counts corners rejected in a row and restarts after each removal, so passing `m`
    // means the whole ring was tried.
    if (++guard > m) {
      // No ear left (a self-crossing outline): clip this corner anyway.
      out.insert(out.end(), {a, b, c});
      ring.erase(ring.begin() + static_cast<long>(i % m));
      guard = 0;
      if (i >= ring.size()) i = 0;
      continue;
    }
    i = (i + 1) % m;
  }
  // The remaining triangle is left out when its corners are collinear, so an outline without area
  // can return nothing.
  const float last = cross(P(ring[1]) - P(ring[0]), P(ring[2]) - P(ring[1]));
  if (std::fabs(last) > 1e-12f) out.insert(out.end(), {ring[0], ring[1], ring[2]});
  return out;
}

}  // namespace tv
