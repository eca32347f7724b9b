#pragma once
// A capsule: a rectangle with round ends, `size` across its whole extent, centred on the offset, its
// length along the node's y axis (vertical) or x axis (horizontal). Made of two circles and a box.
#include "platform/physics/collider.h"

namespace tv {

enum class CapsuleDirection { Vertical, Horizontal };

class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() = default;
  CapsuleCollider(Vec2 size, CapsuleDirection direction) : direction_(direction) { set_size(size); }
  Vec2 size() const { return size_; }
  void set_size(Vec2 size);  // default (0.5, 1); both above 0
  CapsuleDirection direction() const { return direction_; }
  void set_direction(CapsuleDirection direction);

 protected:
  void build_shapes(ShapeBuilder& builder) const override;

 private:
  Vec2 size_{0.5f, 1.0f};
  CapsuleDirection direction_ = CapsuleDirection::Vertical;
};

}  // namespace tv
