#pragma once
// The physics module's inside, for the physics components and the engine's tests and benchmarks:
// the Box2D world, the component registry and the contact bookkeeping behind PhysicsWorld. Game
// code never includes it (it reaches physics through the other platform/physics headers, which
// include no Box2D header).
#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/physics/physics_world.h"

#ifdef TOLVANE_GAME_CODE
#error "platform/physics/physics_internal.h is for the physics components; game code uses PhysicsWorld"
#endif

namespace tv {

class PhysicsWorldImpl {
 public:
  explicit PhysicsWorldImpl(Engine& engine);
  ~PhysicsWorldImpl();
  PhysicsWorldImpl(const PhysicsWorldImpl&) = delete;
  PhysicsWorldImpl& operator=(const PhysicsWorldImpl&) = delete;

  Engine& engine() const { return engine_; }

  // --- Settings.
  Vec2 gravity() const;
  void set_gravity(Vec2 gravity);  // default (0, -9.81)
  int velocity_iterations() const { return velocity_iterations_; }
  int position_iterations() const { return position_iterations_; }
  void set_velocity_iterations(int n);  // default 8
  void set_position_iterations(int n);  // default 3
  // A ray that starts inside a collider hits it at distance 0 (default true).
  bool queries_start_in_colliders() const { return queries_start_in_colliders_; }
  void set_queries_start_in_colliders(bool on) { queries_start_in_colliders_ = on; }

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
  std::optional<RayHit> raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) const;

  // --- Stepping (called by the engine).
  void fixed_step(float dt);
  void animate();
  void end_of_frame();
  long step_count() const { return step_count_; }

  // --- Introspection.
  b2World& box2d() { return *world_; }
  const b2World& box2d() const { return *world_; }
  int body_count() const { return world_->GetBodyCount(); }
  int awake_body_count() const;
  int contact_pair_count() const { return static_cast<int>(pairs_.size()); }

  // --- Used by the physics components.
  b2Body* ground() const { return ground_; }
  // Every physics component that found this world registers, so that a world going first leaves
  // none of them pointing at it.
  std::uint32_t register_collider(Collider& collider);
  void register_body(RigidBody& body);
  void unregister_body(RigidBody& body);
  std::uint64_t next_body_sequence() { return ++last_body_sequence_; }
  // Bodies and colliders that have Box2D bodies or fixtures now.
  void add_body(RigidBody& body);
  void remove_body(RigidBody& body);
  void add_collider(Collider& collider);
  void remove_collider(Collider& collider);
  void add_joint(Joint& joint);
  void remove_joint(Joint& joint);
  // Makes the joints that wait for their bodies (after a body came, and before each step while any
  // joint waits).
  void retry_joints();
  void joint_waits() { joints_waiting_ = true; }
  // Delivers the reports of contacts that ended outside a step (a collider removed, a body switched
  // off); within a delivery it leaves them to the running delivery.
  void flush_reports();
  // A collider is being destroyed: the reports of its ended contacts are delivered now, while it
  // still exists (within a running delivery too).
  void deliver_now_for(Collider& collider);
  // A collider object is about to be freed: nothing may refer to it any more.
  void forget_collider(Collider& collider);
  void refilter(Collider& collider);
  void mark_bounds_dirty() { bounds_dirty_ = true; }
  void mark_bodies_unsorted() { bodies_unsorted_ = true; }
  // transform_signature(node) for the checks before and after a step, sharing the parents' part.
  std::uint64_t signature_of(const Node& node);
  // node.set_position(p) and node.set_rotation(degrees) for the sync after a step, sharing the
  // parents' transforms between siblings.
  void write_pose(Node& node, Vec2 position, float degrees);
  // True from the start of a fixed step to the end of its Box2D step and pose sync: reports wait.
  bool holding_reports() const { return holding_; }

 private:
  class Callbacks;
  friend class Callbacks;

  enum class ReportKind : std::uint8_t { Begin, Stay, End };

  // A contact of two fixtures as Box2D told it, waiting to be turned into reports.
  struct RawEvent {
    bool begin = false;
    Collider* a = nullptr;  // lower id
    Collider* b = nullptr;
    std::uint64_t key = 0;
    b2Contact* contact = nullptr;
    bool trigger = false;
    Vec2 relative_velocity;  // b minus a
    int point_count = 0;
    std::array<ContactPoint, b2_maxManifoldPoints> points{};  // normals point from a into b
  };
  // Two colliders that touch through one or more fixture contacts.
  struct Pair {
    std::uint64_t key = 0;
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    bool fresh = false;   // began in this step: no stay yet
    bool ending = false;  // its last fixture contact ended in the batch being processed
    std::uint64_t contact_id = 0;
    Vec2 end_velocity;
    std::vector<b2Contact*> contacts;
  };
  struct Report {
    ReportKind kind = ReportKind::Begin;
    bool trigger = false;
    bool taken = false;  // delivered ahead of its turn (deliver_now_for)
    Collider* a = nullptr;
    Collider* b = nullptr;
    std::uint64_t key = 0;
    std::uint64_t contact_id = 0;
    std::uint64_t pairs_ended = 0;  // ended_counter_ when queued (stay reports)
    Vec2 relative_velocity;         // b minus a
    int point_count = 0;
    std::array<ContactPoint, b2_maxManifoldPoints> points{};  // begin reports; normals from a into b
  };

  // A new report of `kind` for a touching pair, carrying the pair's colliders and ids.
  Report& queue_report(ReportKind kind, const Pair& pair);
  static std::uint64_t pair_key(std::uint32_t a, std::uint32_t b);
  bool should_collide(b2Fixture* fa, b2Fixture* fb) const;
  void record_contact(b2Contact* contact, bool begin);
  void process_raw_events();
  void queue_stays();
  void deliver_all();
  void deliver(Report& report);
  void deliver_side(Node& node, Report& r, bool side_a, Collision& storage, bool& filled);
  void fill_collision(Collision& c, const Report& r, bool side_a);
  static void fill_contact(b2Contact* contact, const Collider* a, int& count, ContactPoint* out, int max);
  friend struct Collision;
  void fill_points(const Collision& collision) const;
  static Vec2 relative_velocity_of(b2Contact* contact, const Collider* a);
  void pre_step();
  void post_step();
  // Visits the bodies parents first, with the shared parent transforms reset between depths.
  template <class Visit>
  void write_bodies_to_nodes(Visit visit);
  void sort_bodies();
  float world_reach(Vec2 origin) const;
  void make_world(b2Vec2 gravity);

  Engine& engine_;
  std::unique_ptr<b2World> world_;
  std::unique_ptr<Callbacks> callbacks_;
  b2Body* ground_ = nullptr;
  int velocity_iterations_ = 8;
  int position_iterations_ = 3;
  bool queries_start_in_colliders_ = true;
  std::array<LayerMask, kLayerCount> layer_masks_{};
  long step_count_ = 0;
  bool used_ = false;  // bodies were made since the world was last fresh
  int scene_loaded_connection_ = 0;
  bool holding_ = false;
  bool delivering_ = false;

  std::uint32_t last_collider_id_ = 0;
  std::uint64_t last_body_sequence_ = 0;
  std::uint64_t last_contact_id_ = 0;
  std::uint64_t ended_counter_ = 0;

  std::unordered_map<std::uint32_t, Collider*> collider_ids_;
  std::vector<RigidBody*> all_bodies_;
  std::vector<RigidBody*> bodies_;  // with Box2D bodies, parents before children
  bool bodies_unsorted_ = false;
  std::vector<Collider*> colliders_;  // every collider in the world
  std::vector<Joint*> joints_;
  bool joints_waiting_ = false;

  std::vector<RawEvent> raw_;
  std::vector<Pair> pairs_;
  std::unordered_map<std::uint64_t, std::uint32_t> pair_index_;
  std::vector<std::uint64_t> ending_;
  std::vector<Report> reports_;  // handlers may add to it: each is copied out to be delivered
  size_t next_report_ = 0;
  // Collision objects reused for each delivery, two per level of nested delivery.
  std::vector<std::unique_ptr<Collision>> collisions_;
  std::vector<Report*> active_;  // the reports being delivered, innermost last
  // Signatures of the last parent looked at before a step (siblings share their parents).
  const Node* memo_parent_ = nullptr;
  std::uint64_t memo_signature_ = 0;
  const Node* frame_parent_ = nullptr;
  Affine frame_inverse_{};
  float frame_rotation_ = 0;

  mutable bool bounds_dirty_ = true;
  mutable b2AABB bounds_{};
  mutable bool bounds_empty_ = true;
};

// The inside of a world, for the physics components.
inline PhysicsWorldImpl& internals(PhysicsWorld& world) {
  return *world.impl_;
}
inline const PhysicsWorldImpl& internals(const PhysicsWorld& world) {
  return *world.impl_;
}
// The inside of the engine's world; nullptr when it has none.
inline PhysicsWorldImpl* physics_of(Engine& engine) {
  PhysicsWorld* world = engine.module<PhysicsWorld>();
  return world ? &internals(*world) : nullptr;
}

}  // namespace tv
