#pragma once
// The physics module: one Box2D world stepped by the engine's fixed step, with the contact reports,
// the layer collision switches, ignored collider pairs and ray casts of the game.
//
//   engine.add_module<PhysicsWorld>(engine);
//   PhysicsWorld* world = engine.module<PhysicsWorld>();
//
// Units: world units are metres for Box2D; angles are degrees counter-clockwise at every interface
// of platform/physics (radians only inside); angular velocity is degrees per second.
//
// Each fixed step (after the components' on_fixed_update hooks):
//   1. nodes moved by game code since the last step move their bodies (a teleport), colliders whose
//      node changed layer are filtered again, joints waiting for their bodies are made;
//   2. b2World::Step(dt, velocity_iterations, position_iterations);
//   3. every body that moved drives its node's world position and rotation (parents first), and
//      keeps its previous and current step pose for interpolated drawing;
//   4. contact reports: begin and end as they happened in the step, then stay for every pair that
//      was already touching before the step and still is. A pair is two colliders, however many
//      convex pieces they touch with (moving from one piece onto the next is no new contact).
//
// Who hears a report: the enabled components of each collider's node and, when the collider's body
// sits on another node (a collider on a child node), of the body's node too; the collider and body
// components themselves are left out. Collision reports (on_collision_*) come with a Collision;
// trigger reports (on_trigger_*, when either collider is a trigger) with the other collider.
//
// Reports are never delivered from inside a Box2D callback. A handler may destroy nodes, bodies,
// colliders and joints; a collider removed or a body switched off ends its contacts at once, and
// those end reports are delivered before the call that caused them returns (or, inside a handler,
// right after that handler, in the same delivery).
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/physics/layers.h"

namespace tv {

class Collider;
class RigidBody;
class Joint;
class PhysicsWorld;
class PhysicsWorldImpl;

// One point where two colliders touch, in world units.
struct ContactPoint {
  Vec2 point;
  // Unit normal pointing from the other collider into the receiving one (the way the receiving
  // collider is pushed).
  Vec2 normal;
  // Negative while the shapes overlap.
  float separation = 0;
};

// At most this many points per report (two per touching pair of convex pieces).
constexpr int kMaxContactPoints = 8;

// A collision report, as seen by one of the two sides.
struct Collision {
  Collider* collider = nullptr;     // the receiving side's collider
  RigidBody* body = nullptr;        // its body; nullptr for a static collider
  Collider* other = nullptr;        // the collider touched
  Node* other_node = nullptr;       // its node
  RigidBody* other_body = nullptr;  // its body; nullptr for a static collider
  // Velocity of the other body's centre of mass minus the receiving body's, world units per
  // second (a static side counts as still). Begin reports take it before the step's impulses, at
  // the moment of impact; stay and end reports after the step.
  Vec2 relative_velocity;
  // The same number for both sides and for every report of one contact, from begin to end; a new
  // contact of the same two colliders gets a new number.
  std::uint64_t contact_id = 0;

  // Where the two touch. Begin reports hold the points of the moment of impact; stay reports work
  // them out when first asked, which is meant to happen inside the handler (a copy read later may
  // find none); end reports have none.
  std::span<const ContactPoint> contacts() const;
  int contact_count() const { return static_cast<int>(contacts().size()); }

 private:
  friend class PhysicsWorldImpl;
  mutable std::vector<ContactPoint> points_;
  mutable bool filled_ = true;
  const PhysicsWorldImpl* world_ = nullptr;
  std::uint64_t key_ = 0;
  bool side_a_ = false;
};

// The first collider met by a ray.
struct RayHit {
  Vec2 point;
  Vec2 normal;         // surface normal at the hit, unit length
  float distance = 0;  // from the ray's origin, world units
  Collider* collider = nullptr;
  Node* node = nullptr;       // the collider's node
  RigidBody* body = nullptr;  // nullptr for a static collider
};

class PhysicsWorld : public Module {
 public:
  static constexpr float kUnlimited = std::numeric_limits<float>::infinity();

  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  Engine& engine() const;

  // --- Settings.
  Vec2 gravity() const;
  void set_gravity(Vec2 gravity);  // default (0, -9.81)
  int velocity_iterations() const;
  int position_iterations() const;
  void set_velocity_iterations(int n);  // default 8
  void set_position_iterations(int n);  // default 3
  // A ray that starts inside a collider hits it at distance 0 (default true).
  bool queries_start_in_colliders() const;
  void set_queries_start_in_colliders(bool on);

  // --- Layers.
  // Switches collisions between two layers off (ignore = true) or back on, for the whole run; pairs
  // touching at that moment part (with end reports) or meet at the next step.
  void set_layer_collision(int a, int b, bool ignore);
  bool layers_collide(int a, int b) const;
  // Switches collisions between two colliders off or back on; a pair touching now parts (with end
  // reports) at the next step.
  void ignore_collision(Collider& a, Collider& b, bool ignore = true);
  bool collision_ignored(const Collider& a, const Collider& b) const;

  // --- Queries.
  // The first solid collider on the layers of `mask` met by a ray from `origin` along `direction`
  // (need not be unit length) within `distance` world units (kUnlimited: no limit). Trigger
  // colliders are never hit. With queries_start_in_colliders, a collider containing the origin is
  // hit at distance 0 with the normal against the ray.
  std::optional<RayHit> raycast(Vec2 origin, Vec2 direction, float distance = kUnlimited,
                                LayerMask mask = kDefaultRaycastLayers) const;

  // --- Stepping (called by the engine).
  void fixed_step(float dt) override;
  // Interpolated bodies are shown between their last two step poses while the frame is drawn.
  void animate() override;
  void end_of_frame() override;
  long step_count() const;

  // --- Introspection.
  int body_count() const;
  // Bodies that move and are awake (not asleep, not static): none means the world is at rest.
  int awake_body_count() const;
  int contact_pair_count() const;

 private:
  // Box2D and the components' side of the world stay inside platform/physics.
  friend PhysicsWorldImpl& internals(PhysicsWorld& world);
  friend const PhysicsWorldImpl& internals(const PhysicsWorld& world);
  std::unique_ptr<PhysicsWorldImpl> impl_;
};

}  // namespace tv
