/*
 * Turns a list of points into an indexed triangle mesh with blended widths and colours. The points
 * are cleaned and measured first, because the distance along the line drives the blend and the
 * segment directions drive every offset. Corners are then built either from vertices shared by
 * neighbouring segments or from separate quads joined by fans; open lines may get caps, and the
 * bounds come last. The output is cleared at the start, so it stays empty when fewer than two
 * distinct points remain.
 */
#include "platform/render/line_mesh.h"

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A quarter turn that keeps the length: (1, 0) gives (0, 1), the left side of the direction when y
// points up.
Vec2 normal_of(Vec2 d) {
  return {-d.y, d.x};
}

struct Builder {
  LineMesh& m;
  int add(Vec2 p, Color c) {
    m.positions.push_back(p);
    m.colors.push_back(c);
    return static_cast<int>(m.positions.size()) - 1;
  }
  void tri(int a, int b, int c) { m.indices.insert(m.indices.end(), {a, b, c}); }
  // Steps from `from` to `to` (offsets from the centre of equal length) around `centre`, turning
  // by `angle` (signed, radians), as a fan.
  void fan(int centre, Vec2 c, Vec2 from, float angle, int steps, Color color, int first, int last) {
    // `first` and `last` are vertices that already exist, so only the steps between them are
    // added. The angle is split into steps + 1 parts: two steps over 90 degrees land at 30 and 60.
    // With no steps the fan is one flat triangle.
    int prev = first;
    for (int k = 1; k <= steps; ++k) {
      const Vec2 o = rotate(from, angle * kRadToDeg * float(k) / float(steps + 1));
      const int v = add(c + o, color);
      tri(centre, prev, v);
      prev = v;
    }
    tri(centre, prev, last);
  }
};

}  // namespace

void build_line_mesh(const std::vector<Vec2>& input, const LineShape& shape, LineMesh& out) {
  out.clear();
  std::vector<Vec2> p;
  p.reserve(input.size());
  // Non-finite points and near repeats are dropped, as a segment without length has no direction
  // to build from.
  for (Vec2 q : input)
    if (is_finite(q) && (p.empty() || distance(p.back(), q) > 1e-6f)) p.push_back(q);
  const bool loop = shape.loop && p.size() >= 3;
  // A loop closes itself, so a last point that repeats the first would add an empty segment.
  if (loop && distance(p.front(), p.back()) <= 1e-6f) p.pop_back();
  const size_t n = p.size();
  if (n < 2) return;
  const size_t segments = loop ? n : n - 1;

  // Where each point lies along the line, for the width and colour there.
  std::vector<float> along(n + 1, 0.0f);
  // In a loop, along[n] is the whole way round, so the first point has two places on the line: 0
  // and the total. For points at x = 0, 1 and 4 the middle one gets 1 / 4 = 0.25, and widths from
  // 1 to 3 give it 1.5.
  for (size_t i = 1; i <= segments; ++i) along[i] = along[i - 1] + distance(p[i - 1], p[i % n]);
  const float total = along[segments] > 0 ? along[segments] : 1.0f;
  auto t_at = [&](size_t i) { return along[i] / total; };
  auto half_width = [&](float t) {
    return std::max(0.0f, shape.start_width + (shape.end_width - shape.start_width) * t) * 0.5f;
  };
  auto color_at = [&](float t) { return mix(shape.start_color, shape.end_color, t); };

  std::vector<Vec2> dir(segments);
  for (size_t k = 0; k < segments; ++k) dir[k] = (p[(k + 1) % n] - p[k]).normalized();

  Builder b{out};
  out.positions.reserve(segments * 6);
  out.indices.reserve(segments * 12);

  if (shape.corner_vertices <= 0) {
    // Mitred corners: two vertices per point, shared by the segments on either side.
    std::vector<int> left(n + 1), right(n + 1);
    // A loop gets its first point a second time, carrying the end width and colour. With shared
    // vertices the last segment would blend back to the start values instead.
    const size_t points = loop ? n + 1 : n;
    for (size_t i = 0; i < points; ++i) {
      const size_t at = i % n;
      const float t = t_at(i);
      const float hw = half_width(t);
      Vec2 offset;
      const bool has_prev = loop || i > 0, has_next = loop ? true : i + 1 < n;
      // The wrap gives the first point of a loop the last segment as its predecessor. Only inner
      // points of an open line have both neighbours.
      const Vec2 n_prev = has_prev ? normal_of(dir[(i + segments - 1) % segments]) : Vec2{};
      const Vec2 n_next = has_next ? normal_of(dir[i % segments]) : Vec2{};
      if (has_prev && has_next) {
        Vec2 miter = (n_prev + n_next).normalized();
        // Cosine of half the turn. Dividing by it keeps the edges parallel to the segments: a
        // right-angle corner has 0.707, so the offset is 1.414 half widths. The limit of 0.25
        // keeps it to four half widths at most.
        const float cosine = dot(miter, n_next);
        if (miter == Vec2{} || cosine < 0.25f) {
          offset = n_next * hw;  // a hairpin: no spike four widths long
        } else {
          offset = miter * (hw / cosine);
        }
      } else {
        offset = (has_prev ? n_prev : n_next) * hw;
      }
      const Color c = color_at(t);
      left[i] = b.add(p[at] + offset, c);
      right[i] = b.add(p[at] - offset, c);
    }
    for (size_t k = 0; k < segments; ++k) {
      b.tri(left[k], left[k + 1], right[k + 1]);
      b.tri(left[k], right[k + 1], right[k]);
    }
  } else {
    // Round corners: each segment is its own quad, the outer wedge at a corner is a fan.
    std::vector<int> seg_left_start(segments), seg_right_start(segments), seg_left_end(segments),
        seg_right_end(segments);
    // Neighbouring quads overlap on the inside of a corner and leave a wedge open on the outside.
    // Their vertex numbers are kept so that the fans can join them.
    for (size_t k = 0; k < segments; ++k) {
      const Vec2 nk = normal_of(dir[k]);
      const float t0 = t_at(k), t1 = t_at(k + 1);
      const float h0 = half_width(t0), h1 = half_width(t1);
      const Color c0 = color_at(t0), c1 = color_at(t1);
      const Vec2 a = p[k], e = p[(k + 1) % n];
      seg_left_start[k] = b.add(a + nk * h0, c0);
      seg_left_end[k] = b.add(e + nk * h1, c1);
      seg_right_end[k] = b.add(e - nk * h1, c1);
      seg_right_start[k] = b.add(a - nk * h0, c0);
      b.tri(seg_left_start[k], seg_left_end[k], seg_right_end[k]);
      b.tri(seg_left_start[k], seg_right_end[k], seg_right_start[k]);
    }
    // The two ends of an open line are not corners, so its corner j sits at point j + 1, between
    // segments j and j + 1.
    const size_t corners = loop ? n : n - 2;
    for (size_t j = 0; j < corners; ++j) {
      const size_t in = loop ? (j + segments - 1) % segments : j, outk = loop ? j : j + 1;
      const size_t at = loop ? j : j + 1;
      const float turn = cross(dir[in], dir[outk]);
      // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
      // hence the clamp.
      float angle = std::acos(std::clamp(dot(dir[in], dir[outk]), -1.0f, 1.0f));
      if (angle < 1e-4f) continue;
      const float t = t_at(at);
      const float hw = half_width(t);
      const Color c = color_at(t);
      const int centre = b.add(p[at], c);
      // A left turn opens a gap on the right side, and the other way round.
      const int first = turn > 0 ? seg_right_end[in] : seg_left_end[in];
      const int last = turn > 0 ? seg_right_start[outk] : seg_left_start[outk];
      // Starts on the outer side of the incoming segment and turns the same way as the line does.
      // A line that doubles straight back has a turn of 0 and takes the right-turn branch, which
      // sweeps round the tip.
      const Vec2 from = turn > 0 ? -normal_of(dir[in]) * hw : normal_of(dir[in]) * hw;
      // Angle times radius is the length of the arc. At half width 0.5 a right angle gives 0.785,
      // so a min_arc of 1 leaves a flat bevel.
      const int steps = angle * hw < shape.min_arc ? 0 : shape.corner_vertices;
      b.fan(centre, p[at], from, turn > 0 ? angle : -angle, steps, c, first, last);
    }
  }

  if (!loop && shape.cap_vertices > 0) {
    const int steps = shape.cap_vertices;
    // Start: half a turn around the back, from the right side to the left side.
    {
      const float hw = half_width(0);
      const Color c = color_at(0);
      const Vec2 nrm = normal_of(dir[0]);
      const int centre = b.add(p[0], c);
      const int r = b.add(p[0] - nrm * hw, c), l = b.add(p[0] + nrm * hw, c);
      // Turning clockwise from the right side passes behind the first point. The end cap also
      // turns clockwise, but from the left side, and so passes in front of the last point.
      b.fan(centre, p[0], -nrm * hw, -kPi, steps, c, r, l);
    }
    {
      const float hw = half_width(1);
      const Color c = color_at(1);
      const Vec2 nrm = normal_of(dir[segments - 1]);
      const int centre = b.add(p[n - 1], c);
      const int l = b.add(p[n - 1] + nrm * hw, c), r = b.add(p[n - 1] - nrm * hw, c);
      b.fan(centre, p[n - 1], nrm * hw, -kPi, steps, c, l, r);
    }
  }

  // At least two points got this far, so there is a position to start from.
  out.min = out.max = out.positions.front();
  for (Vec2 q : out.positions) {
    out.min = {std::min(out.min.x, q.x), std::min(out.min.y, q.y)};
    out.max = {std::max(out.max.x, q.x), std::max(out.max.y, q.y)};
  }
}

}  // namespace tv
