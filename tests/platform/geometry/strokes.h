#pragma once
// Strokes and outlines shaped as the drawing makes them, for the geometry and physics tests.
#include <cmath>
#include <vector>

#include "platform/math.h"

namespace tvtest {

// The closed outline of a drawn line of width `width` around the points, as the drawing builds it:
// one side forward, the other back.
inline std::vector<tv::Vec2> drawn_line_outline(const std::vector<tv::Vec2>& p, float width) {
  auto find_point = [](bool even, float w, tv::Vec2 ab) {
    tv::Vec2 perp = tv::Vec2{-ab.y, ab.x} / ab.length();
    return perp * (even ? w : -w);
  };
  const int n = static_cast<int>(p.size());
  const float h = width * 0.5f;
  std::vector<tv::Vec2> out(2 * n);
  for (int u = 0; u < n; ++u) {
    if (u == 0)
      out[u] = p[0] + find_point(true, h, p[0] - p[1]);
    else if (u == n - 1)
      out[u] = p[n - 1] + find_point(false, h, p[n - 1] - p[n - 2]);
    else
      out[u] = p[u] + find_point(true, h, p[u - 1] - p[u + 1]);
  }
  for (int u = n; u < 2 * n; ++u) {
    int j = 2 * n - 1 - u;
    if (j == n - 1)
      out[u] = p[n - 1] + find_point(true, h, p[n - 1] - p[n - 2]);
    else if (j == 0)
      out[u] = p[0] + find_point(false, h, p[0] - p[1]);
    else
      out[u] = p[j] + find_point(true, h, p[j + 1] - p[j - 1]);
  }
  return out;
}

// Points of a wavy stroke sampled at `gap`, as the drawing samples a finger stroke.
inline std::vector<tv::Vec2> wavy_stroke(tv::Vec2 start, int points, float gap, float amplitude = 1.5f,
                                         float wavelength = 6.0f) {
  std::vector<tv::Vec2> out{start};
  float x = start.x;
  while (static_cast<int>(out.size()) < points) {
    // Step along the curve by about `gap`.
    x += gap * 0.7f;
    tv::Vec2 target{x, start.y + amplitude * std::sin((x - start.x) * 2 * tv::kPi / wavelength)};
    tv::Vec2 last = out.back();
    tv::Vec2 d = target - last;
    out.push_back(last + d.normalized() * gap);
  }
  return out;
}

}  // namespace tvtest
