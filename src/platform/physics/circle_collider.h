#pragma once
// A circle centred on the offset, in node space; the radius grows with the node's larger axis scale.
#include "platform/physics/collider.h"

namespace tv {

class CircleCollider : public Collider {
 public:
  CircleCollider() = default;
  explicit CircleCollider(float radius) { set_radius(radius); }
  float radius() const { return radius_; }
  void set_radius(float radius);  // default 0.5; above 0

 protected:
  void build_shapes(ShapeBuilder& builder) const override;

 private:
  float radius_ = 0.5f;
};

}  // namespace tv
