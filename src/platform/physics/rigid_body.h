#pragma once
// A rigid body on a node. Its colliders are the colliders of its node and of the descendants that
// have no body of their own. The body is made when the component is first enabled on an active node,
// leaves the simulation while the component is disabled or its node inactive, and goes with the
// component; joints to it go with it.
//
// Pose: after each physics step the body drives its node's world position and rotation; a node
// moved by game code (or under a parent moved by game code) moves its body before the next step.
// previous_position() / step_position() (and the rotations) are the poses of the last two steps;
// interpolated_position(engine().clock().fixed_alpha()) draws a body between them. A body below
// another body's node is a body of its own: each drives its own node, parents first.
//
// Units: world units (metres), seconds, degrees counter-clockwise; angular velocity in degrees per
// second. Mass in kilograms; by default it comes from the colliders (density x area; 1 kg without
// any), set_mass() fixes it (keeping the shape of the mass distribution) until changed again.
//
// Angular impulses: add_angular_impulse(J) hands J to Box2D as kg m^2 rad/s, so
//     change of angular velocity [deg/s] = J / inertia() * (180 / pi)
// with inertia() in kg m^2 about the centre of mass (the convention of the engine the game was tuned
// on: a wanted change of w degrees per second needs J = w * (pi / 180) * inertia()).
// Linear impulses: change of velocity = J / mass().
#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

class b2Body;
class b2Joint;

namespace tv {

class PhysicsWorldImpl;
class Collider;

enum class BodyType { Dynamic, Kinematic, Static };

// Movement constraints, any mix.
enum Constraints : int {
  kFreezeNone = 0,
  kFreezePositionX = 1,
  kFreezePositionY = 2,
  kFreezePosition = 3,
  kFreezeRotation = 4,
  kFreezeAll = 7,
};

class RigidBody : public Component {
 public:
  RigidBody() = default;
  explicit RigidBody(BodyType type) : type_(type) {}
  ~RigidBody() override;

  BodyType type() const { return type_; }
  void set_type(BodyType type);

  // World pose of the body (its node's pose between steps).
  Vec2 position() const;
  float rotation() const;  // degrees
  // Moves body and node at once.
  void set_position(Vec2 world);
  void set_rotation(float degrees);
  // Poses of the step before the last, and of the last step.
  Vec2 previous_position() const { return prev_position_; }
  float previous_rotation() const { return prev_rotation_; }
  Vec2 step_position() const { return position_; }
  float step_rotation() const { return rotation_; }
  // Between the last two steps, alpha in [0, 1] (engine().clock().fixed_alpha()).
  Vec2 interpolated_position(float alpha) const;
  float interpolated_rotation(float alpha) const;

  Vec2 velocity() const;
  void set_velocity(Vec2 v);
  float angular_velocity() const;  // degrees per second, counter-clockwise positive
  void set_angular_velocity(float degrees_per_second);
  float speed() const { return velocity().length(); }

  float mass() const;
  void set_mass(float kilograms);
  // Rotational inertia about the centre of mass, kg m^2.
  float inertia() const;
  Vec2 world_center_of_mass() const;

  float linear_drag() const { return linear_drag_; }
  void set_linear_drag(float drag);
  float angular_drag() const { return angular_drag_; }
  void set_angular_drag(float drag);
  float gravity_scale() const { return gravity_scale_; }
  void set_gravity_scale(float scale);

  // kFreeze... bits; take effect at once (frozen velocity parts become zero).
  int constraints() const { return constraints_; }
  void set_constraints(int constraints);

  // At the centre of mass, kg m/s.
  void add_impulse(Vec2 impulse);
  void add_impulse_at(Vec2 impulse, Vec2 world_point);
  // In the game's units; see the top of this file.
  void add_angular_impulse(float impulse);

  // Off: out of the simulation, keeping everything (contacts end).
  bool simulated() const { return simulated_; }
  void set_simulated(bool on);
  // Continuous collision against other moving bodies (fast balls).
  bool bullet() const { return bullet_; }
  void set_bullet(bool on);
  // Drawn between the last two physics steps' poses, so that motion looks smooth when frames come
  // more often than steps. Game code always sees the step pose; only drawing sees the blend.
  bool interpolate() const { return interpolate_; }
  void set_interpolate(bool on) { interpolate_ = on; }

  bool sleeping_allowed() const { return sleeping_allowed_; }
  void set_sleeping_allowed(bool on);
  bool awake() const;
  void wake_up();

  const std::vector<Collider*>& colliders() const { return colliders_; }

  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  // The physics module, the colliders and the joints drive the body through these.
  friend class PhysicsWorldImpl;
  friend class Collider;
  friend class Joint;
  // The Box2D body; nullptr while there is none.
  b2Body* box2d() const { return body_; }
  void ensure_body();
  void attach_collider(Collider& c);
  void detach_collider(Collider& c);
  // After fixtures were added or removed: the mass set by the game stays.
  void refresh_mass();
  // Before a step: follows a node moved by game code.
  void pull_from_node();
  // After a step: drives the node.
  void push_to_node();
  // Puts the node at the blended pose for drawing, and back at the step pose afterwards.
  void show_interpolated(float alpha);
  void restore_step_pose();
  int depth() const { return depth_; }
  void refresh_depth();
  std::uint64_t sequence() const { return sequence_; }
  PhysicsWorldImpl* world() const { return world_; }
  void forget_world();

  void destroy_body();
  bool find_world();
  void adopt_colliders();
  void apply_constraints();
  void remove_freeze_joint();
  void teleport(Vec2 position, float degrees);
  bool live() const { return body_ != nullptr; }
  bool want_enabled() const;

  PhysicsWorldImpl* world_ = nullptr;
  b2Body* body_ = nullptr;
  b2Joint* freeze_joint_ = nullptr;
  std::vector<Collider*> colliders_;

  BodyType type_ = BodyType::Dynamic;
  Vec2 velocity_;
  float angular_velocity_ = 0;  // degrees per second, before the body exists
  float mass_ = 0;              // 0: from the colliders
  float linear_drag_ = 0;
  float angular_drag_ = 0.05f;
  float gravity_scale_ = 1;
  int constraints_ = kFreezeNone;
  bool simulated_ = true;
  bool bullet_ = false;
  bool sleeping_allowed_ = true;

  // Pose bookkeeping.
  Vec2 position_, prev_position_;
  float rotation_ = 0, prev_rotation_ = 0;
  float box2d_angle_ = 0;  // radians, as last read
  std::uint64_t node_signature_ = 0;
  bool interpolate_ = false;
  bool showing_blend_ = false;
  int depth_ = 0;
  std::uint64_t sequence_ = 0;
};

// A hash of the node's own and its ancestors' transform revisions and identities (up to, not
// including, `stop`): it changes whenever the node's world transform may have changed.
std::uint64_t transform_signature(const Node& node, const Node* stop = nullptr);
// The same from the signature of the node's parent.
std::uint64_t transform_signature_over(const Node& node, std::uint64_t parent_signature);

}  // namespace tv
