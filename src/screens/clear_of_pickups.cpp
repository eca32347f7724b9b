/*
 * Gathers the level's pickups whenever the text is enabled, then regularly projects those still
 * waiting onto the screen as circles and tries the text's rectangle at its own place and at each
 * of Elsewhere. The look is timed by the real clock, so it does not depend on game time.
 */
#include "screens/clear_of_pickups.h"

#include <cmath>
#include <limits>

#include "contents/color_pickup.h"
#include "contents/material_pickup.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/ui/rect_transform.h"

namespace tolvane {

namespace {

// World units round a pickup's centre that its picture and glow take.
constexpr float kPickupRadius = 0.7f;

bool still_there(const tv::Node& n) {
  if (!n.active_in_hierarchy()) return false;
  if (auto* m = n.get<MaterialPickup>()) return !m->PickedUp;
  if (auto* c = n.get<ColorPickup>()) return !c->PickedUp;
  return false;
}

}  // namespace

void ClearOfPickups::on_enable() {
  // Recorded only once, because by a later enable Place may have moved the text away from its own
  // place.
  if (auto* rect = get<tv::RectTransform>(); rect && !home_known_) {
    home_ = {rect->anchor_min, rect->anchored_position()};
    home_known_ = true;
  }
  // The level's pickups, found once each time the text shows.
  pickups_.clear();
  engine().for_each_node([this](tv::Node& n) {
    if (n.get<MaterialPickup>() || n.get<ColorPickup>()) pickups_.emplace_back(&n);
  });
  Place();
}

void ClearOfPickups::on_late_update() {
  if (engine().clock().real_time() - looked_at_ >= kLookEvery) Place();
}

void ClearOfPickups::Place() {
  looked_at_ = engine().clock().real_time();
  auto* rect = get<tv::RectTransform>();
  auto* graphics = engine().module<tv::Graphics>();
  tv::Camera* camera = graphics ? graphics->main_camera() : nullptr;
  if (!rect || !home_known_ || !camera) return;
  // The pickups on screen, as circles in output pixels.
  struct Circle {
    tv::Vec2 at;
    float radius;
  };
  std::vector<Circle> circles;
  for (const auto& w : pickups_) {
    tv::Node* n = w.get();
    if (!n || !still_there(*n)) continue;
    tv::Vec2 world = n->position();
    tv::Vec2 at = camera->world_to_screen(world);
    // Projecting a second point makes the radius follow the zoom: at 100 pixels a unit, 0.7
    // becomes 70.
    float radius = distance(camera->world_to_screen(world + tv::Vec2{kPickupRadius, 0}), at);
    circles.push_back({at, radius});
  }
  // Counts by really moving the text there, so the winner has to be set again after the loop.
  auto covered = [&](const Spot& spot) {
    rect->set_anchor(spot.anchor);
    rect->set_anchored_position(spot.position);
    tv::Rectangle r = rect->pixel_rect();
    int n = 0;
    for (const Circle& c : circles) {
      // Zero when the centre lies within the rectangle's width. For a right edge at 300 and a
      // centre at 340, dx is 40, which a radius of 70 still reaches.
      float dx = std::max({r.min.x - c.at.x, 0.0f, c.at.x - r.max.x});
      float dy = std::max({r.min.y - c.at.y, 0.0f, c.at.y - r.max.y});
      n += dx * dx + dy * dy <= c.radius * c.radius;
    }
    return n;
  };
  Spot best = home_;
  int fewest = std::numeric_limits<int>::max();
  std::vector<Spot> spots{home_};
  spots.insert(spots.end(), Elsewhere.begin(), Elsewhere.end());
  for (const Spot& s : spots) {
    int n = covered(s);
    // Strictly fewer, so a tie keeps the earlier place.
    if (n < fewest) {
      fewest = n;
      best = s;
    }
    if (n == 0) break;
  }
  rect->set_anchor(best.anchor);
  rect->set_anchored_position(best.position);
}

}  // namespace tolvane
