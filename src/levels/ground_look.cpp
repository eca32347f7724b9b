#include "levels/ground_look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "game/layers.h"
#include "platform/node.h"
#include "platform/render/line_renderer.h"
#include "platform/render/polygon_renderer.h"

namespace tolvane {

namespace {

using tv::Vec2;

constexpr float kOutlineWidth = 0.14f;
// How deep under a piece's highest point its texture goes: deeper than any view shows of it.
constexpr float kTextureDepth = 9.0f;
constexpr float kCell = 1.7f;
constexpr int kMostMarks = 48;

// A fixed hash, not the game's random numbers: the look never changes what a replay draws.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}
float Unit(std::uint32_t h) {
  return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

tv::Color Darker(tv::Color c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}
tv::Color Lighter(tv::Color c, float k) {
  return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
}

float SignedArea(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0, n = p.size(); i < n; ++i) a += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
  return a * 0.5f;
}

bool Inside(const std::vector<Vec2>& p, Vec2 q) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    if ((p[i].y > q.y) != (p[j].y > q.y) &&
        q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      in = !in;
  return in;
}

float EdgeDistance(const std::vector<Vec2>& p, Vec2 q) {
  float best = 1e9f;
  for (size_t i = 0, n = p.size(); i < n; ++i) {
    Vec2 a = p[i], b = p[(i + 1) % n], ab = b - a;
    float len2 = ab.x * ab.x + ab.y * ab.y;
    float t = len2 > 0 ? std::clamp(((q.x - a.x) * ab.x + (q.y - a.y) * ab.y) / len2, 0.0f, 1.0f) : 0;
    best = std::min(best, (q - (a + ab * t)).length());
  }
  return best;
}

// The surfaces facing up (what the rider rides on), as runs of consecutive points, set inside the
// outline by `inset`.
std::vector<std::vector<Vec2>> TopRuns(const std::vector<Vec2>& p, float inset) {
  const size_t n = p.size();
  const float turn = SignedArea(p) >= 0 ? 1.0f : -1.0f;  // outward normal of a→b is turn·(dy, −dx)
  auto outward = [&](size_t i) {
    Vec2 d = p[(i + 1) % n] - p[i];
    float len = d.length();
    return len > 0 ? Vec2{turn * d.y / len, -turn * d.x / len} : Vec2{};
  };
  auto faces_up = [&](size_t i) { return outward(i).y > 0.35f; };
  std::vector<std::vector<Vec2>> runs;
  // Start after an edge that does not face up, so that no run is split at the start of the list.
  size_t start = 0;
  while (start < n && faces_up(start)) ++start;
  if (start == n) return runs;  // every edge faces up: not a closed piece worth a lip
  std::vector<Vec2> run;
  for (size_t k = 1; k <= n; ++k) {
    size_t i = (start + k) % n;
    if (faces_up(i)) {
      Vec2 a = p[i], b = p[(i + 1) % n];
      Vec2 na = outward(i), nb = na;
      if (run.empty()) run.push_back(a - na * inset);
      // At a bend the inset follows both edges.
      size_t next = (i + 1) % n;
      if (faces_up(next)) {
        Vec2 m = na + outward(next);
        float len = m.length();
        if (len > 0.2f) nb = m * (1.0f / len);
      }
      run.push_back(b - nb * inset);
    } else if (!run.empty()) {
      runs.push_back(std::move(run));
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(std::move(run));
  return runs;
}

tv::Node& Child(tv::Node& parent, const std::string& name) {
  return parent.add_child(name);
}

void AddLine(tv::Node& parent, const std::string& name, std::vector<Vec2> points, float width,
             tv::Color color, int order) {
  auto& line = Child(parent, name).add<tv::LineRenderer>();
  line.use_world_space = true;
  line.start_width = line.end_width = width;
  line.start_color = line.end_color = color;
  line.corner_vertices = 2;
  line.cap_vertices = 2;
  line.sorting_layer = sorting::Ground;
  line.order_in_layer = order;
  line.set_positions(std::move(points));
}

// A rounded, slightly uneven blob (a pebble or a stone).
std::vector<Vec2> Blob(Vec2 c, float rx, float ry, float turn, std::uint32_t seed) {
  constexpr int kCorners = 8;
  std::vector<Vec2> out;
  out.reserve(kCorners);
  for (int i = 0; i < kCorners; ++i) {
    float a = turn + 6.2831853f * static_cast<float>(i) / kCorners;
    float wobble = 0.85f + 0.3f * Unit(Hash(seed, static_cast<std::uint32_t>(i), 7));
    out.push_back(c + Vec2{std::cos(a) * rx * wobble, std::sin(a) * ry * wobble});
  }
  return out;
}

}  // namespace

std::vector<Vec2> GroundDrawnOutline(const std::vector<Vec2>& points, float play_area_bottom, float floor) {
  if (points.empty()) return points;
  float lowest = points[0].y;
  for (Vec2 p : points) lowest = std::min(lowest, p.y);
  if (lowest > play_area_bottom || floor >= lowest) return points;
  std::vector<Vec2> out = points;
  for (Vec2& p : out)
    if (p.y <= lowest + 1e-3f) p.y = floor;
  return out;
}

bool GroundIsRock(const tv::Color& fill) {
  float hi = std::max({fill.r, fill.g, fill.b}), lo = std::min({fill.r, fill.g, fill.b});
  return hi - lo < 0.12f;
}

void DressGroundPiece(tv::Node& node, const GroundPiece& piece, std::size_t index,
                      const LevelRect& play_area) {
  const int base = static_cast<int>(index) * 8;
  // Deeper than any window shape shows below the lowest point the camera follows to.
  const float floor = play_area.min.y - 60.0f;
  std::vector<Vec2> outline = GroundDrawnOutline(piece.points, play_area.min.y, floor);

  auto& look = node.add<tv::PolygonRenderer>();
  look.set_points(outline);
  look.fill_color = piece.fill;
  look.outline_color = piece.outline;
  look.outline_width = kOutlineWidth;
  look.sorting_layer = sorting::Ground;
  look.order_in_layer = base;
  if (piece.points.size() < 3) return;

  const bool rock = GroundIsRock(piece.fill);
  const std::uint32_t seed = static_cast<std::uint32_t>(index) + 1;

  // The texture: marks scattered over the upper part of the piece, clear of its edges.
  Vec2 lo = outline[0], hi = outline[0];
  for (Vec2 p : outline) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  lo.y = std::max(lo.y, hi.y - kTextureDepth);
  tv::Node& texture = Child(node, "Texture");
  int marks = 0;
  // Small pieces (a boulder) get a finer grid and smaller marks, so that they are textured too.
  const float cell = std::clamp(std::min(hi.x - lo.x, hi.y - lo.y) / 4.0f, 0.4f, kCell);
  const float shrink = std::max(cell / kCell, 0.5f);
  const float skip = cell < kCell ? 0.2f : 0.35f;
  const int columns = static_cast<int>((hi.x - lo.x) / cell) + 1,
            rows = static_cast<int>((hi.y - lo.y) / cell) + 1;
  for (int row = 0; row < rows && marks < kMostMarks; ++row) {
    for (int col = 0; col < columns && marks < kMostMarks; ++col) {
      std::uint32_t h = Hash(seed, static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row));
      if (Unit(h) < skip) continue;  // not every cell holds a mark
      Vec2 c{lo.x + (static_cast<float>(col) + 0.15f + 0.7f * Unit(Hash(h, 1, 0))) * cell,
             hi.y - (static_cast<float>(row) + 0.15f + 0.7f * Unit(Hash(h, 2, 0))) * cell};
      float size =
          shrink * (rock ? 0.16f + 0.22f * Unit(Hash(h, 3, 0)) : 0.07f + 0.11f * Unit(Hash(h, 3, 0)));
      if (!Inside(outline, c) || EdgeDistance(outline, c) < size * 1.4f + kOutlineWidth * 0.5f + 0.08f)
        continue;
      // Deeper marks are darker: the piece reads as lit from above.
      float depth = std::clamp((hi.y - c.y) / kTextureDepth, 0.0f, 1.0f);
      tv::Color shade = Darker(piece.fill, (rock ? 0.86f : 0.80f) - 0.08f * depth);
      float turn = 6.2831853f * Unit(Hash(h, 4, 0));
      tv::Node& mark = Child(texture, "Mark" + std::to_string(marks));
      if (rock && Unit(Hash(h, 5, 0)) < 0.4f) {
        // A crack: a short zigzag.
        std::vector<Vec2> crack{c};
        Vec2 step = tv::rotate(Vec2{size * 1.3f, 0}, turn * 57.29578f);
        for (int i = 1; i <= 3; ++i)
          crack.push_back(crack.back() + step + Vec2{-step.y, step.x} * ((i % 2 ? 0.45f : -0.45f)));
        auto& line = mark.add<tv::LineRenderer>();
        line.use_world_space = true;
        line.start_width = 0.06f;
        line.end_width = 0.02f;
        line.start_color = line.end_color = Darker(piece.fill, 0.62f);
        line.corner_vertices = 1;
        line.sorting_layer = sorting::Ground;
        line.order_in_layer = base + 1;
        line.set_positions(std::move(crack));
      } else {
        auto& blob = mark.add<tv::PolygonRenderer>();
        blob.set_points(Blob(c, size * (rock ? 1.5f : 1.3f), size, turn, h));
        blob.fill_color = shade;
        blob.outline_color = Darker(piece.fill, 0.66f);
        blob.outline_width = rock ? 0.035f : 0;
        blob.sorting_layer = sorting::Ground;
        blob.order_in_layer = base + 1;
      }
      ++marks;
    }
  }

  // The lit lip along the top surfaces and the shadow under it.
  const float lip = rock ? 0.12f : 0.2f;
  int n = 0;
  for (auto& run : TopRuns(outline, kOutlineWidth * 0.5f + lip * 0.5f)) {
    const std::string k = std::to_string(n++);
    std::vector<Vec2> shadow = run;
    for (Vec2& p : shadow) p.y -= lip * 0.5f + 0.05f;
    AddLine(node, "Shadow" + k, std::move(shadow), 0.08f, Darker(piece.fill, 0.84f), base + 2);
    AddLine(node, "Lip" + k, std::move(run), lip, Lighter(piece.fill, rock ? 0.35f : 0.28f), base + 3);
  }
}

}  // namespace tolvane
