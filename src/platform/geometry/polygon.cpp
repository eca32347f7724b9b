#include "platform/geometry/polygon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tv {

float signed_area2(std::span<const Vec2> path) {
  const size_t n = path.size();
  if (n < 3) return 0;
  // Relative to the first point, which keeps the sum accurate far from the origin.
  double sum = 0;
  const Vec2 o = path[0];
  for (size_t i = 1; i + 1 < n; ++i) sum += static_cast<double>(cross(path[i] - o, path[i + 1] - o));
  return static_cast<float>(sum);
}

namespace {

// A corner counts as straight when the sine of its turn is below this.
constexpr float kStraightSine = 1e-6f;

float turn(Vec2 a, Vec2 b, Vec2 c) {
  return cross(b - a, c - b);
}

bool is_straight(Vec2 a, Vec2 b, Vec2 c) {
  Vec2 e1 = b - a, e2 = c - b;
  return std::fabs(cross(e1, e2)) <= kStraightSine * e1.length() * e2.length();
}

float extent_of(std::span<const Vec2> path) {
  float m = 1.0f;
  for (Vec2 p : path) m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
  return m;
}

}  // namespace

bool is_convex_ccw(std::span<const Vec2> path) {
  const size_t n = path.size();
  if (n < 3) return false;
  for (size_t i = 0; i < n; ++i) {
    Vec2 a = path[(i + n - 1) % n], b = path[i], c = path[(i + 1) % n];
    Vec2 e1 = b - a, e2 = c - b;
    if (cross(e1, e2) < -kStraightSine * e1.length() * e2.length()) return false;
  }
  return signed_area2(path) > 0;
}

std::vector<Vec2> clean_path(std::span<const Vec2> path) {
  std::vector<Vec2> out;
  if (path.size() < 3) return out;
  const float tol = 1e-6f * extent_of(path);
  const float tol2 = tol * tol;

  // Repeated points and zero-length segments.
  std::vector<Vec2> p;
  p.reserve(path.size());
  for (Vec2 v : path)
    if (p.empty() || (v - p.back()).length_squared() > tol2) p.push_back(v);
  while (p.size() > 1 && (p.back() - p.front()).length_squared() <= tol2) p.pop_back();
  int n = static_cast<int>(p.size());
  if (n < 3) return out;

  // Straight-through and spike corners, on a ring, until none is left.
  std::vector<int> prev(n), next(n);
  std::vector<char> alive(n, 1);
  for (int i = 0; i < n; ++i) {
    prev[i] = (i + n - 1) % n;
    next[i] = (i + 1) % n;
  }
  std::vector<int> work(n);
  for (int i = 0; i < n; ++i) work[i] = n - 1 - i;
  int count = n;
  while (!work.empty() && count >= 3) {
    int i = work.back();
    work.pop_back();
    if (!alive[i]) continue;
    int a = prev[i], c = next[i];
    bool drop = (p[c] - p[i]).length_squared() <= tol2 || is_straight(p[a], p[i], p[c]);
    if (!drop) continue;
    alive[i] = 0;
    next[a] = c;
    prev[c] = a;
    --count;
    work.push_back(c);
    work.push_back(a);
  }
  if (count < 3) return out;
  int start = 0;
  while (!alive[start]) ++start;
  out.reserve(count);
  int i = start;
  do {
    out.push_back(p[i]);
    i = next[i];
  } while (i != start);

  float area2 = signed_area2(out);
  if (!(std::fabs(area2) > 1e-12f * extent_of(out) * extent_of(out))) return {};
  if (area2 < 0) std::reverse(out.begin(), out.end());
  return out;
}

namespace {

// Ear clipping over a ring of counter-clockwise points.
class EarClipper {
 public:
  explicit EarClipper(const std::vector<Vec2>& p) : p_(p), n_(static_cast<int>(p.size())) {
    prev_.resize(n_);
    next_.resize(n_);
    removed_.assign(n_, 0);
    remaining_ = n_;
    for (int i = 0; i < n_; ++i) {
      prev_[i] = (i + n_ - 1) % n_;
      next_[i] = (i + 1) % n_;
    }
    if (n_ > 32) build_grid();
  }

  std::vector<std::array<int, 3>> run() {
    std::vector<std::array<int, 3>> tris;
    tris.reserve(n_);
    int remaining = n_;
    int ear = 0, stop = 0, pass = 0;
    while (remaining > 3) {
      int a = prev_[ear], c = next_[ear];
      if (is_ear(ear)) {
        tris.push_back({a, ear, c});
        remove(ear);
        --remaining;
        ear = next_[c];
        stop = ear;
        pass = 0;
        continue;
      }
      ear = c;
      if (ear != stop) continue;
      // A whole round without an ear.
      if (pass == 0) {
        // Corners that became straight or spikes: dropping them loses no area.
        int i = ear;
        int visited = remaining;
        while (visited-- > 0 && remaining > 3) {
          int nxt = next_[i];
          if (is_straight(p_[prev_[i]], p_[i], p_[nxt])) {
            remove(i);
            --remaining;
          }
          i = nxt;
        }
        ear = stop = i;
        pass = 1;
      } else {
        // The ring crosses or touches itself: clip the first convex corner anyway.
        int i = ear, found = -1;
        for (int k = 0; k < remaining; ++k, i = next_[i])
          if (turn(p_[prev_[i]], p_[i], p_[next_[i]]) > 0) {
            found = i;
            break;
          }
        if (found < 0) break;
        int fa = prev_[found], fc = next_[found];
        tris.push_back({fa, found, fc});
        remove(found);
        --remaining;
        ear = stop = fc;
        pass = 0;
      }
    }
    if (remaining == 3) {
      int a = prev_[ear], c = next_[ear];
      if (turn(p_[a], p_[ear], p_[c]) > 0) tris.push_back({a, ear, c});
    }
    return tris;
  }

 private:
  bool convex(int i) const { return turn(p_[prev_[i]], p_[i], p_[next_[i]]) > 0; }

  // Only reflex (or straight) corners can lie inside a candidate ear of a simple ring.
  bool blocks(int j, int a, int b, int c) const {
    if (removed_[j] || j == a || j == b || j == c) return false;
    if (turn(p_[prev_[j]], p_[j], p_[next_[j]]) > 0) return false;
    const Vec2 q = p_[j];
    return cross(p_[b] - p_[a], q - p_[a]) >= 0 && cross(p_[c] - p_[b], q - p_[b]) >= 0 &&
           cross(p_[a] - p_[c], q - p_[c]) >= 0;
  }

  bool is_ear(int b) const {
    int a = prev_[b], c = next_[b];
    if (!convex(b)) return false;
    const Vec2 pa = p_[a], pb = p_[b], pc = p_[c];
    float minx = std::min({pa.x, pb.x, pc.x}), maxx = std::max({pa.x, pb.x, pc.x});
    float miny = std::min({pa.y, pb.y, pc.y}), maxy = std::max({pa.y, pb.y, pc.y});
    if (!head_.empty()) {
      std::int64_t cx0 = cell(minx), cx1 = cell(maxx), cy0 = cell(miny), cy1 = cell(maxy);
      // The grid when its cells are fewer than the corners left to look at.
      if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) <= std::max<std::int64_t>(64, remaining_)) {
        for (std::int64_t cy = cy0; cy <= cy1; ++cy)
          for (std::int64_t cx = cx0; cx <= cx1; ++cx)
            for (int j = head_[bucket(cx, cy)]; j >= 0; j = chain_[j]) {
              const Vec2 q = p_[j];
              if (q.x < minx || q.x > maxx || q.y < miny || q.y > maxy) continue;
              if (blocks(j, a, b, c)) return false;
            }
        return true;
      }
    }
    for (int j = next_[c]; j != a; j = next_[j]) {
      const Vec2 q = p_[j];
      if (q.x < minx || q.x > maxx || q.y < miny || q.y > maxy) continue;
      if (blocks(j, a, b, c)) return false;
    }
    return true;
  }

  void remove(int i) {
    --remaining_;
    removed_[i] = 1;
    next_[prev_[i]] = next_[i];
    prev_[next_[i]] = prev_[i];
  }

  void build_grid() {
    double perimeter = 0;
    for (int i = 0; i < n_; ++i) perimeter += (p_[next_[i]] - p_[i]).length();
    float size = static_cast<float>(perimeter / n_) * 1.5f;
    if (!(size > 0) || !std::isfinite(size)) return;
    inv_cell_ = 1.0f / size;
    int buckets = 1;
    while (buckets < 2 * n_) buckets <<= 1;
    mask_ = buckets - 1;
    head_.assign(buckets, -1);
    chain_.assign(n_, -1);
    for (int i = n_ - 1; i >= 0; --i) {
      int b = bucket(cell(p_[i].x), cell(p_[i].y));
      chain_[i] = head_[b];
      head_[b] = i;
    }
  }
  std::int64_t cell(float v) const { return static_cast<std::int64_t>(std::floor(v * inv_cell_)); }
  int bucket(std::int64_t cx, std::int64_t cy) const {
    std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<int>((h ^ (h >> 29)) & static_cast<std::uint64_t>(mask_));
  }

  const std::vector<Vec2>& p_;
  int n_;
  std::vector<int> prev_, next_;
  std::vector<char> removed_;
  std::vector<int> head_, chain_;
  std::int64_t remaining_ = 0;
  float inv_cell_ = 1;
  int mask_ = 0;
};

}  // namespace

std::vector<int> triangulate(const std::vector<Vec2>& points) {
  std::vector<int> out;
  const int n = static_cast<int>(points.size());
  if (n < 3) return out;
  // The clipper takes a counter-clockwise ring of finite, distinct neighbours; `ring` maps its
  // corners back to the caller's points.
  std::vector<int> ring;
  ring.reserve(size_t(n));
  for (int i = 0; i < n; ++i)
    if (is_finite(points[size_t(i)]) &&
        (ring.empty() || distance(points[size_t(ring.back())], points[size_t(i)]) > 1e-7f))
      ring.push_back(i);
  while (ring.size() > 1 && distance(points[size_t(ring.front())], points[size_t(ring.back())]) <= 1e-7f)
    ring.pop_back();
  if (ring.size() < 3) return out;
  std::vector<Vec2> kept;
  kept.reserve(ring.size());
  for (int i : ring) kept.push_back(points[size_t(i)]);
  if (signed_area2(kept) < 0) {
    std::reverse(ring.begin(), ring.end());
    std::reverse(kept.begin(), kept.end());
  }
  const auto triangles = EarClipper(kept).run();
  out.reserve(triangles.size() * 3);
  for (const auto& t : triangles)
    out.insert(out.end(), {ring[size_t(t[0])], ring[size_t(t[1])], ring[size_t(t[2])]});
  return out;
}

namespace {

bool convex_corner(Vec2 a, Vec2 b, Vec2 c) {
  Vec2 e1 = b - a, e2 = c - b;
  return cross(e1, e2) >= -kStraightSine * e1.length() * e2.length();
}

// Hertel-Mehlhorn: drop diagonals while both of their ends stay convex and the piece small enough.
std::vector<std::vector<int>> merge_triangles(const std::vector<Vec2>& p,
                                              const std::vector<std::array<int, 3>>& tris) {
  const int t = static_cast<int>(tris.size());
  std::vector<std::vector<int>> pieces(t);
  std::vector<int> parent(t);
  for (int i = 0; i < t; ++i) {
    pieces[i] = {tris[i][0], tris[i][1], tris[i][2]};
    parent[i] = i;
  }
  auto find = [&](int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };

  struct Edge {
    int lo, hi, tri;
  };
  std::vector<Edge> edges;
  edges.reserve(3 * t);
  for (int i = 0; i < t; ++i)
    for (int k = 0; k < 3; ++k) {
      int u = tris[i][k], v = tris[i][(k + 1) % 3];
      edges.push_back({std::min(u, v), std::max(u, v), i});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    return x.lo != y.lo ? x.lo < y.lo : x.hi != y.hi ? x.hi < y.hi : x.tri < y.tri;
  });
  struct Diagonal {
    int u, v, t1, t2;
  };
  std::vector<Diagonal> diagonals;
  for (size_t i = 0; i + 1 < edges.size(); ++i)
    if (edges[i].lo == edges[i + 1].lo && edges[i].hi == edges[i + 1].hi &&
        edges[i].tri != edges[i + 1].tri) {
      diagonals.push_back({edges[i].lo, edges[i].hi, edges[i].tri, edges[i + 1].tri});
      ++i;
    }
  // In the order the triangles were clipped, so that a strip merges along its length.
  std::sort(diagonals.begin(), diagonals.end(), [](const Diagonal& x, const Diagonal& y) {
    int ax = std::min(x.t1, x.t2), ay = std::min(y.t1, y.t2);
    if (ax != ay) return ax < ay;
    return std::max(x.t1, x.t2) < std::max(y.t1, y.t2);
  });

  std::vector<int> merged;
  for (const Diagonal& d : diagonals) {
    int a = find(d.t1), b = find(d.t2);
    if (a == b) continue;
    std::vector<int>& P = pieces[a];
    std::vector<int>& Q = pieces[b];
    if (static_cast<int>(P.size() + Q.size()) - 2 > kMaxPieceVertices) continue;
    // P runs x -> y along the diagonal, Q runs y -> x.
    const int np = static_cast<int>(P.size()), nq = static_cast<int>(Q.size());
    int i = -1;
    for (int k = 0; k < np; ++k) {
      int u = P[k], v = P[(k + 1) % np];
      if ((u == d.u && v == d.v) || (u == d.v && v == d.u)) {
        i = k;
        break;
      }
    }
    if (i < 0) continue;
    const int x = P[i], y = P[(i + 1) % np];
    int j = -1;
    for (int k = 0; k < nq; ++k)
      if (Q[k] == y && Q[(k + 1) % nq] == x) {
        j = k;
        break;
      }
    if (j < 0) continue;
    merged.clear();
    for (int k = 0; k < np; ++k) merged.push_back(P[(i + 1 + k) % np]);  // y ... x
    for (int k = 2; k < nq; ++k) merged.push_back(Q[(j + k) % nq]);      // after x ... before y
    const int m = static_cast<int>(merged.size());
    const int at_x = np - 1;
    auto ok = [&](int k) {
      return convex_corner(p[merged[(k + m - 1) % m]], p[merged[k]], p[merged[(k + 1) % m]]);
    };
    if (!ok(0) || !ok(at_x)) continue;
    P = merged;
    Q.clear();
    parent[b] = a;
  }
  std::vector<std::vector<int>> out;
  for (int i = 0; i < t; ++i)
    if (parent[i] == i && pieces[i].size() >= 3) out.push_back(std::move(pieces[i]));
  return out;
}

// The convex hull of a few points, counter-clockwise (monotone chain).
std::vector<Vec2> convex_hull(std::vector<Vec2> pts) {
  std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  std::vector<Vec2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 1] - hull[k - 2], pts[i] - hull[k - 2]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 1] - hull[k - 2], pts[i] - hull[k - 2]) <= 0) --k;
    hull[k++] = pts[i];
  }
  hull.resize(k > 1 ? k - 1 : k);
  return hull;
}

// Every corner of the ring turns the way of `sign` (or goes straight).
bool convex_ring(const std::vector<Vec2>& ring, float sign) {
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    Vec2 a = ring[(i + n - 1) % n], b = ring[i], c = ring[(i + 1) % n];
    Vec2 e1 = b - a, e2 = c - b;
    if (cross(e1, e2) * sign < -kStraightSine * e1.length() * e2.length()) return false;
  }
  return true;
}

// Appends a point to one side of a strip piece, folding a straight-through corner away.
void push_side(std::vector<Vec2>& side, Vec2 p) {
  if (!side.empty() && side.back() == p) return;
  if (side.size() >= 2 && is_straight(side[side.size() - 2], side.back(), p) &&
      dot(side.back() - side[side.size() - 2], p - side.back()) > 0)
    side.back() = p;
  else
    side.push_back(p);
}

// The outline of a drawn line: 2N corners, corner i and corner 2N-1-i on either side of
// stroke point i, every rung between them as long as the line is wide. Cut along the rungs it falls
// into one quadrilateral per stroke segment, which are merged along the strip while they stay
// convex. Around a turn sharper than the line is wide the outline crosses itself and a quadrilateral
// is not convex; on a thin strip its hull stands in for it, so the line never has a gap. False (and
// nothing added) for any other path.
bool decompose_strip(std::span<const Vec2> path, std::vector<std::vector<Vec2>>& out) {
  const int n = static_cast<int>(path.size());
  if (n < 4 || n % 2 != 0) return false;
  const int strip = n / 2;
  auto rung = [&](int i) { return path[n - 1 - i] - path[i]; };
  const float width = rung(0).length();
  if (!(width > 0) || !std::isfinite(width)) return false;
  double length = 0;
  for (int i = 0; i < strip; ++i) {
    if (std::fabs(rung(i).length() - width) > 0.01f * width) return false;
    if (i > 0) length += distance((path[i] + path[n - 1 - i]) * 0.5f, (path[i - 1] + path[n - i]) * 0.5f);
  }
  const float area2 = signed_area2(path);
  if (!(std::fabs(area2) > 0)) return false;
  const float sign = area2 > 0 ? 1.0f : -1.0f;
  const bool thin = strip >= 3 && width <= 0.25 * length;

  std::vector<std::vector<Vec2>> pieces;
  std::vector<Vec2> right, left;  // the current piece: its two sides, both in stroke order
  auto flush = [&] {
    if (right.size() + left.size() >= 3) {
      std::vector<Vec2> ring = right;
      ring.insert(ring.end(), left.rbegin(), left.rend());
      if (sign < 0) std::reverse(ring.begin(), ring.end());
      pieces.push_back(std::move(ring));
    }
    right.clear();
    left.clear();
  };
  double covered = 0;
  bool used_hull = false;
  std::vector<Vec2> quad(4), ring;
  for (int i = 0; i + 1 < strip; ++i) {
    quad = {path[i], path[i + 1], path[n - 2 - i], path[n - 1 - i]};
    const float q2 = signed_area2(quad) * sign;
    if (!(q2 > 1e-12f * width * width)) {  // a repeated stroke point: nothing to cover
      flush();
      continue;
    }
    if (!convex_ring(quad, sign)) {
      if (!thin) return false;
      flush();
      std::vector<Vec2> hull = convex_hull(quad);
      if (hull.size() >= 3) pieces.push_back(std::move(hull));
      used_hull = true;
      continue;
    }
    covered += q2 * 0.5;
    if (right.empty()) {
      right = {quad[0], quad[1]};
      left = {quad[3], quad[2]};
      continue;
    }
    std::vector<Vec2> r2 = right, l2 = left;
    push_side(r2, quad[1]);
    push_side(l2, quad[2]);
    ring = r2;
    ring.insert(ring.end(), l2.rbegin(), l2.rend());
    if (static_cast<int>(ring.size()) <= kMaxPieceVertices && convex_ring(ring, sign)) {
      right = std::move(r2);
      left = std::move(l2);
    } else {
      flush();
      right = {quad[0], quad[1]};
      left = {quad[3], quad[2]};
    }
  }
  flush();
  // Quadrilaterals that overlap or stick out would not add up to the outline's area.
  if (!used_hull && std::fabs(covered - std::fabs(area2) * 0.5) > 1e-4 * std::fabs(area2) * 0.5) return false;
  if (pieces.empty()) return false;
  for (auto& piece : pieces) out.push_back(std::move(piece));
  return true;
}

}  // namespace

std::vector<std::vector<Vec2>> decompose_polygon(std::span<const Vec2> path) {
  std::vector<std::vector<Vec2>> out;
  if (decompose_strip(path, out)) return out;
  std::vector<Vec2> p = clean_path(path);
  if (p.empty()) return out;
  if (is_convex_ccw(p)) {
    if (p.size() <= static_cast<size_t>(kMaxPieceVertices)) {
      out.push_back(std::move(p));
      return out;
    }
    // A fan of the fewest pieces.
    const size_t n = p.size(), step = kMaxPieceVertices - 2;
    for (size_t first = 1; first + 1 < n; first += step) {
      std::vector<Vec2> piece{p[0]};
      for (size_t i = first; i <= std::min(n - 1, first + step); ++i) piece.push_back(p[i]);
      out.push_back(std::move(piece));
    }
    return out;
  }
  EarClipper clipper(p);
  auto tris = clipper.run();
  for (const auto& piece : merge_triangles(p, tris)) {
    std::vector<Vec2> pts;
    pts.reserve(piece.size());
    for (int i : piece) pts.push_back(p[i]);
    out.push_back(std::move(pts));
  }
  return out;
}

}  // namespace tv
