#pragma once
// A collider of one or more closed paths in node space. Each path must be simple (it may be
// concave): it is split into convex pieces for Box2D. Repeated points and zero-length segments are
// dropped; a path that leaves nothing (or holds a point that is not finite) is refused with one
// warning and the collider keeps what it had.
#include <vector>

#include "platform/physics/collider.h"

namespace tv {

class PolygonCollider : public Collider {
 public:
  int path_count() const { return static_cast<int>(paths_.size()); }
  const std::vector<Vec2>& path(int index) const;
  // Index path_count() appends a path. False when refused.
  bool set_path(int index, std::vector<Vec2> points);
  // Replaces every path; refused paths are left out (one warning each). False when any was refused.
  bool set_paths(std::vector<std::vector<Vec2>> paths);
  void clear_paths();

  // The convex pieces of every path, in node space (offset not applied).
  const std::vector<std::vector<Vec2>>& pieces() const { return pieces_; }

 protected:
  void build_shapes(ShapeBuilder& builder) const override;

 private:
  void rebuild_pieces();

  std::vector<std::vector<Vec2>> paths_;
  std::vector<std::vector<std::vector<Vec2>>> path_pieces_;
  std::vector<std::vector<Vec2>> pieces_;
};

}  // namespace tv
