/*
 * Hands the builder a single circle at the offset, and rebuilds live fixtures when a finite radius
 * above 0 is set.
 */
#include "platform/physics/circle_collider.h"

#include <cmath>

#include "platform/log.h"

namespace tv {

void CircleCollider::set_radius(float radius) {
  if (!std::isfinite(radius) || !(radius > 0)) {
    warningf("CircleCollider on {}: refused the radius {}", node().name(), radius);
    return;
  }
  radius_ = radius;
  shapes_changed();
}

void CircleCollider::build_shapes(ShapeBuilder& builder) const {
  builder.circle(offset(), radius_);
}

}  // namespace tv
