#include "levels/zone_look.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/render/polygon_renderer.h"
#include "platform/render/sprite_renderer.h"

namespace tolvane {

namespace {

// A rectangle with rounded corners, counter-clockwise from the right end of its bottom edge.
std::vector<tv::Vec2> RoundedRect(tv::Vec2 centre, tv::Vec2 half, float radius) {
  radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
  constexpr int kSteps = 6;  // per quarter circle
  const tv::Vec2 corners[] = {{half.x - radius, -half.y + radius},
                              {half.x - radius, half.y - radius},
                              {-half.x + radius, half.y - radius},
                              {-half.x + radius, -half.y + radius}};
  std::vector<tv::Vec2> points;
  points.reserve(4 * (kSteps + 1));
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= kSteps; ++i) {
      const float a =
          (static_cast<float>(c) - 1 + static_cast<float>(i) / kSteps) * std::numbers::pi_v<float> / 2;
      points.push_back(centre + corners[c] + tv::Vec2{std::cos(a), std::sin(a)} * radius);
    }
  return points;
}

}  // namespace

void AddZoneLook(tv::Node& zone, tv::Vec2 centre, tv::Vec2 size, const ZoneLook& look) {
  const tv::Vec2 half = size * 0.5f;
  const float radius = std::min({0.9f, half.x, half.y});
  // Layers, each a little smaller than the one under it, so that the tint fades in from the edge
  // instead of ending at a hard box.
  constexpr int kLayers = 10;
  const float feather = std::min({0.8f, half.x / 2, half.y / 2}) / kLayers;
  tv::Node& area = zone.add_child("Area");
  for (int i = 0; i < kLayers; ++i) {
    tv::Node& layer = area.add_child("Layer" + std::to_string(i));
    auto& fill = layer.add<tv::PolygonRenderer>();
    const float inset = feather * static_cast<float>(i);
    fill.set_points(RoundedRect(centre, half - tv::Vec2{inset, inset}, std::max(radius - inset, 0.15f)));
    fill.fill_color = look.tint;
    fill.fill_color.a = look.tint.a / kLayers;
    // A faint rim round the outermost layer.
    fill.outline_width = i == 0 && look.rim.a > 0 ? 0.04f : 0;
    fill.outline_color = look.rim;
    fill.sorting_layer = std::string(look.sorting_layer);
    fill.order_in_layer = look.order + i;
  }
  if (look.badge.empty()) return;
  const float side = std::min({look.badge_side, size.x * 0.8f, size.y * 0.8f});
  const float margin = std::min(0.25f, half.y / 4);
  tv::Node& badge = zone.add_child("Badge");
  const float x = look.badge_centred ? centre.x : centre.x - half.x + margin + side / 2;
  badge.set_local_position({x, centre.y + half.y - margin - side / 2});
  auto& sprite = badge.add<tv::SpriteRenderer>();
  sprite.sprite = std::string(look.badge);
  sprite.size = {side, side};
  sprite.sorting_layer = std::string(look.sorting_layer);
  sprite.order_in_layer = look.order + kLayers;
}

}  // namespace tolvane
