#pragma once
// A rectangle centred on the offset, in node space.
#include "platform/physics/collider.h"

namespace tv {

class BoxCollider : public Collider {
 public:
  BoxCollider() = default;
  explicit BoxCollider(Vec2 size) { set_size(size); }
  Vec2 size() const { return size_; }
  void set_size(Vec2 size);  // default (1, 1); both sides above 0

 protected:
  void build_shapes(ShapeBuilder& builder) const override;

 private:
  Vec2 size_{1, 1};
};

}  // namespace tv
