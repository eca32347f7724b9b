#pragma once
// The base of the colliders. A collider belongs to the RigidBody on its own node or, failing that,
// on the nearest ancestor; with none it is static, with a static body of its own at its node.
// Shapes are given in the node's local space and follow its scale. The collider's layer is its
// node's layer (node.layer()), read again before every step.
//
// Solid colliders collide and give collision reports; trigger colliders only overlap and give
// trigger reports. Enabling, disabling and removing take effect at once; disabling or removing ends
// the collider's contacts with end reports.
#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/node.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace tv {

class PhysicsWorldImpl;
class RigidBody;

// Places shapes given in a collider's node space into its body's space; used by the colliders.
class ShapeBuilder {
 public:
  // A convex polygon (node space, at most 8 corners); dropped when too small for Box2D.
  virtual void polygon(const Vec2* points, int count) = 0;
  virtual void circle(Vec2 center, float radius) = 0;
  // Node space to body space.
  virtual const Affine& transform() const = 0;
  // Largest axis scale of transform(); radii grow with it.
  virtual float radius_scale() const = 0;

 protected:
  ~ShapeBuilder() = default;
};

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  bool is_trigger() const { return trigger_; }
  void set_trigger(bool trigger);
  // Box2D mixes the friction of two colliders as sqrt(f1 f2) and the bounciness as the larger one.
  float friction() const { return friction_; }
  void set_friction(float friction);  // default 0.4
  float bounciness() const { return bounciness_; }
  void set_bounciness(float bounciness);  // default 0
  // kg per square world unit; gives the body's mass unless the body's mass was set.
  float density() const { return density_; }
  void set_density(float density);  // default 1
  // Shift of the shape in node space.
  Vec2 offset() const { return offset_; }
  void set_offset(Vec2 offset);

  int layer() const { return node().layer(); }
  // The body this collider belongs to; nullptr for a static collider.
  RigidBody* attached_body() const { return owner_; }
  // The node of that body; nullptr for a static collider.
  Node* body_node() const { return body_node_; }
  // Has fixtures in the world.
  bool in_world() const { return !fixtures_.empty(); }
  const std::vector<b2Fixture*>& fixtures() const { return fixtures_; }
  std::uint32_t id() const { return id_; }

  // Takes the collider out of the world at once (its contacts end) and destroys the component at
  // the end of the frame. Safe inside a contact report.
  void remove();
  bool removed() const { return removed_; }

  // Rebuilds the shapes after a change that the collider cannot see (for example the node moved
  // under a new parent).
  void refresh();

  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 protected:
  // Emits the shapes in node space (offset included).
  virtual void build_shapes(ShapeBuilder& builder) const = 0;
  // A shape value changed.
  void shapes_changed();
  bool check_finite(float v, const char* what) const;
  bool check_finite(Vec2 v, const char* what) const;

 private:
  // The physics module and the bodies drive the collider through these.
  friend class PhysicsWorldImpl;
  friend class RigidBody;
  void attach();
  void detach();
  // Builds the fixtures on `body`, or on the collider's own static body when it has no owner.
  void build_fixtures();
  // The fixtures went with their Box2D body.
  void drop_fixtures() { fixtures_.clear(); }
  void destroy_fixtures();
  void set_owner(RigidBody* owner);
  // Before a step: layer and placement changes of the node.
  void check_node();
  // After its body was moved by game code: a changed scale rebuilds the shapes.
  void check_scale();
  b2Body* own_body() const { return own_body_; }
  int cached_layer() const { return layer_; }
  const std::vector<std::uint32_t>& ignored() const { return ignored_; }
  void set_ignored(std::uint32_t other, bool ignore);
  PhysicsWorldImpl* world() const { return world_; }
  void forget_world();
  // The owner body went: the collider has no fixtures and no owner until attached again.
  void orphan();

  Affine body_transform() const;
  void pull_static_body();
  bool find_world();

  PhysicsWorldImpl* world_ = nullptr;
  RigidBody* owner_ = nullptr;
  Node* body_node_ = nullptr;   // owner_'s node, kept beside it for the contact reports
  b2Body* own_body_ = nullptr;  // static body of a collider without owner
  std::vector<b2Fixture*> fixtures_;
  std::vector<std::uint32_t> ignored_;
  std::uint32_t id_ = 0;
  int layer_ = 0;
  bool trigger_ = false;
  float friction_ = 0.4f;
  float bounciness_ = 0;
  float density_ = 1;
  Vec2 offset_;
  bool removed_ = false;
  bool attached_ = false;
  Affine built_transform_{};
  std::uint64_t placement_signature_ = 0;  // static bodies: the whole chain; others: up to the body
  Vec2 static_position_;
  float static_rotation_ = 0;
};

}  // namespace tv
