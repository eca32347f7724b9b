/*
 * Emits one four-cornered polygon around the offset, and rebuilds live fixtures when an accepted
 * size replaces the old one.
 */
#include "platform/physics/box_collider.h"

#include <cmath>

#include "platform/log.h"

namespace tv {

void BoxCollider::set_size(Vec2 size) {
  if (!is_finite(size) || !(size.x > 0) || !(size.y > 0)) {
    warningf("BoxCollider on {}: refused the size ({}, {})", node().name(), size.x, size.y);
    return;
  }
  size_ = size;
  shapes_changed();
}

void BoxCollider::build_shapes(ShapeBuilder& builder) const {
  const Vec2 h = size_ * 0.5f, o = offset();
  // Counter-clockwise from the lower left: size (2, 1) without offset runs from (-1, -0.5) to (1,
  // 0.5).
  const Vec2 corners[4] = {o + Vec2{-h.x, -h.y}, o + Vec2{h.x, -h.y}, o + Vec2{h.x, h.y},
                           o + Vec2{-h.x, h.y}};
  builder.polygon(corners, 4);
}

}  // namespace tv
