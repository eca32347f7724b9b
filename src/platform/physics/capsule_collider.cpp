/*
 * Builds a capsule from two end circles joined by a box, worked out in scaled units and handed to
 * the builder in unscaled node space. The setters store their value and call shapes_changed(),
 * which runs build_shapes() again on an attached collider.
 */
#include "platform/physics/capsule_collider.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace tv {

void CapsuleCollider::set_size(Vec2 size) {
  if (!is_finite(size) || !(size.x > 0) || !(size.y > 0)) {
    warningf("CapsuleCollider on {}: refused the size ({}, {})", node().name(), size.x, size.y);
    return;
  }
  size_ = size;
  shapes_changed();
}

void CapsuleCollider::set_direction(CapsuleDirection direction) {
  direction_ = direction;
  shapes_changed();
}

void CapsuleCollider::build_shapes(ShapeBuilder& builder) const {
  // Worked out at the node's scale, so that the ends stay round under a scale that is not uniform,
  // then carried back into node space for the builder.
  const Affine& t = builder.transform();
  // The floor keeps unscale() from dividing by zero when an axis scale is 0.
  const float sx = std::max(Vec2{t.a, t.b}.length(), 1e-12f), sy = std::max(Vec2{t.c, t.d}.length(), 1e-12f);
  const Vec2 size{size_.x * sx, size_.y * sy};
  const Vec2 center{offset().x * sx, offset().y * sy};
  const bool vertical = direction_ == CapsuleDirection::Vertical;
  const float across = vertical ? size.x : size.y, along = vertical ? size.y : size.x;
  const float radius = across * 0.5f;
  // Vertical size (0.5, 1) at scale 1 gives radius 0.25 and half_straight 0.5 - 0.25 = 0.25. A
  // size wider than it is long clamps to 0 and leaves a single circle.
  const float half_straight = std::max(0.0f, along * 0.5f - radius);
  auto unscale = [&](Vec2 p) { return Vec2{p.x / sx, p.y / sy}; };
  const Vec2 axis = vertical ? Vec2{0, 1} : Vec2{1, 0};
  const Vec2 side = vertical ? Vec2{1, 0} : Vec2{0, 1};
  const float rs = builder.radius_scale();
  // The builder multiplies radii by radius_scale(), so the division cancels that.
  builder.circle(unscale(center + axis * half_straight), radius / rs);
  if (half_straight <= 0) return;
  builder.circle(unscale(center - axis * half_straight), radius / rs);
  const Vec2 a = axis * half_straight, s = side * radius;
  const Vec2 corners[4] = {unscale(center - a - s), unscale(center - a + s), unscale(center + a + s),
                           unscale(center + a - s)};
  builder.polygon(corners, 4);
}

}  // namespace tv
