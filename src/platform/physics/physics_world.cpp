#include "platform/physics/physics_world.h"

#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene.h"

namespace tv {

namespace {

Collider* collider_of(const b2Fixture* f) {
  return reinterpret_cast<Collider*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

bool valid_layer(int layer) {
  return layer >= 0 && layer < kLayerCount;
}

}  // namespace

// Box2D's listener, filter and destruction callbacks. They only record; nothing of the game runs
// inside them.
class PhysicsWorldImpl::Callbacks final : public b2ContactListener,
                                          public b2ContactFilter,
                                          public b2DestructionListener {
 public:
  explicit Callbacks(PhysicsWorldImpl& world) : world_(world) {}
  void BeginContact(b2Contact* contact) override { world_.record_contact(contact, true); }
  void EndContact(b2Contact* contact) override { world_.record_contact(contact, false); }
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return world_.should_collide(a, b); }
  void SayGoodbye(b2Joint* joint) override {
    if (auto* j = reinterpret_cast<Joint*>(joint->GetUserData().pointer)) j->lost_joint(true);
  }
  void SayGoodbye(b2Fixture*) override {}

 private:
  PhysicsWorldImpl& world_;
};

PhysicsWorldImpl::PhysicsWorldImpl(Engine& engine) : engine_(engine) {
  callbacks_ = std::make_unique<Callbacks>(*this);
  make_world(b2Vec2(0.0f, -9.81f));
  layer_masks_.fill(kAllLayers);
  // A scene shown in a fresh world starts on a step boundary: the part of a step left over from
  // the frames before (a loading screen, another level's slow motion) would decide how many steps
  // the new level's first frames take and so where the held rider, still settling onto the
  // scooter, stands at Play.
  scene_loaded_connection_ = engine_.scenes().scene_loaded.connect([this](Scene&, LoadMode) {
    if (!used_) engine_.clock().set_accumulator(0);
  });
}

// A Box2D world with our listeners and the static body that fixed joints hang from.
void PhysicsWorldImpl::make_world(b2Vec2 gravity) {
  world_ = std::make_unique<b2World>(gravity);
  world_->SetContactListener(callbacks_.get());
  world_->SetContactFilter(callbacks_.get());
  world_->SetDestructionListener(callbacks_.get());
  b2BodyDef def;
  def.type = b2_staticBody;
  ground_ = world_->CreateBody(&def);
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
  engine_.scenes().scene_loaded.disconnect(scene_loaded_connection_);
  // The engine tears the scenes down first, so normally nothing is left; whatever is left must not
  // reach a freed world.
  for (auto& [id, c] : collider_ids_) c->forget_world();
  for (RigidBody* b : all_bodies_) b->forget_world();
  for (Joint* j : joints_) j->forget_world();
  world_->SetContactListener(nullptr);
  world_->SetDestructionListener(nullptr);
  world_->SetContactFilter(nullptr);
  world_.reset();
}

// --- Settings --------------------------------------------------------------------------------

Vec2 PhysicsWorldImpl::gravity() const {
  b2Vec2 g = world_->GetGravity();
  return {g.x, g.y};
}

void PhysicsWorldImpl::set_gravity(Vec2 gravity) {
  if (!is_finite(gravity)) {
    warning("PhysicsWorld: refused a gravity that is not finite");
    return;
  }
  world_->SetGravity({gravity.x, gravity.y});
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) b->SetAwake(true);
}

void PhysicsWorldImpl::set_velocity_iterations(int n) {
  if (n < 1) {
    warningf("PhysicsWorld: refused {} velocity iterations", n);
    return;
  }
  velocity_iterations_ = n;
}

void PhysicsWorldImpl::set_position_iterations(int n) {
  if (n < 1) {
    warningf("PhysicsWorld: refused {} position iterations", n);
    return;
  }
  position_iterations_ = n;
}

// --- Layers ----------------------------------------------------------------------------------

void PhysicsWorldImpl::set_layer_collision(int a, int b, bool ignore) {
  if (!valid_layer(a) || !valid_layer(b)) {
    warningf("PhysicsWorld: no layer pair ({}, {})", a, b);
    return;
  }
  LayerMask before = layer_masks_[a];
  if (ignore) {
    layer_masks_[a] &= ~(1u << b);
    layer_masks_[b] &= ~(1u << a);
  } else {
    layer_masks_[a] |= 1u << b;
    layer_masks_[b] |= 1u << a;
  }
  if (before == layer_masks_[a]) return;
  // Filtering the fixtures of one side again is enough: their contacts are flagged (and end at the
  // next step when now ignored) and their proxies touched (so pairs now allowed meet).
  int count_a = 0, count_b = 0;
  for (Collider* c : colliders_) {
    count_a += c->cached_layer() == a;
    count_b += c->cached_layer() == b;
  }
  int side = count_a <= count_b ? a : b;
  for (Collider* c : colliders_)
    if (c->cached_layer() == side) refilter(*c);
}

bool PhysicsWorldImpl::layers_collide(int a, int b) const {
  if (!valid_layer(a) || !valid_layer(b)) return false;
  return (layer_masks_[a] & (1u << b)) != 0;
}

void PhysicsWorldImpl::ignore_collision(Collider& a, Collider& b, bool ignore) {
  if (&a == &b) return;
  for (Collider* c : {&a, &b}) {
    if (!c->world_) c->world_ = this;
    if (c->id_ == 0) c->id_ = register_collider(*c);
  }
  bool was = collision_ignored(a, b);
  if (was == ignore) return;
  a.set_ignored(b.id(), ignore);
  b.set_ignored(a.id(), ignore);
  // Box2D filters the contacts of a's body again at the next step (a pair now ignored ends there)
  // and looks for new pairs of its fixtures (a pair allowed again meets there).
  refilter(a);
}

bool PhysicsWorldImpl::collision_ignored(const Collider& a, const Collider& b) const {
  const auto& list = a.ignored();
  return b.id() != 0 && std::find(list.begin(), list.end(), b.id()) != list.end();
}

void PhysicsWorldImpl::refilter(Collider& collider) {
  if (collider.fixtures().empty()) return;
  for (b2Fixture* f : collider.fixtures()) f->Refilter();
  // Refilter touches the proxies, but Box2D only looks for new pairs at the start of a step when told
  // that something moved; moving the fixture-less ground onto itself tells it.
  ground_->SetTransform(ground_->GetPosition(), ground_->GetAngle());
}

bool PhysicsWorldImpl::should_collide(b2Fixture* fa, b2Fixture* fb) const {
  const Collider* a = collider_of(fa);
  const Collider* b = collider_of(fb);
  if (!a || !b) return true;
  if ((layer_masks_[a->layer_] & (1u << b->layer_)) == 0) return false;
  if (!a->ignored_.empty() && std::find(a->ignored_.begin(), a->ignored_.end(), b->id_) != a->ignored_.end())
    return false;
  return true;
}

// --- Registration ----------------------------------------------------------------------------

std::uint32_t PhysicsWorldImpl::register_collider(Collider& collider) {
  std::uint32_t id = ++last_collider_id_;
  collider_ids_[id] = &collider;
  return id;
}

void PhysicsWorldImpl::register_body(RigidBody& body) {
  if (std::find(all_bodies_.begin(), all_bodies_.end(), &body) == all_bodies_.end())
    all_bodies_.push_back(&body);
}

void PhysicsWorldImpl::unregister_body(RigidBody& body) {
  std::erase(all_bodies_, &body);
}

void PhysicsWorldImpl::add_body(RigidBody& body) {
  bodies_.push_back(&body);
  bodies_unsorted_ = true;
}

void PhysicsWorldImpl::remove_body(RigidBody& body) {
  std::erase(bodies_, &body);
}

void PhysicsWorldImpl::add_collider(Collider& collider) {
  colliders_.push_back(&collider);
}

void PhysicsWorldImpl::remove_collider(Collider& collider) {
  std::erase(colliders_, &collider);
}

void PhysicsWorldImpl::add_joint(Joint& joint) {
  if (std::find(joints_.begin(), joints_.end(), &joint) == joints_.end()) joints_.push_back(&joint);
  joints_waiting_ = true;
}

void PhysicsWorldImpl::remove_joint(Joint& joint) {
  std::erase(joints_, &joint);
}

void PhysicsWorldImpl::retry_joints() {
  if (!joints_waiting_) return;
  joints_waiting_ = false;
  for (size_t i = 0; i < joints_.size(); ++i)
    if (!joints_[i]->exists() && !joints_[i]->gone()) joints_[i]->try_create();
}

void PhysicsWorldImpl::forget_collider(Collider& collider) {
  Collider* c = &collider;
  auto scrub = [c](auto& e) {
    if (e.a == c || e.b == c) e.a = e.b = nullptr;
  };
  for (auto& e : raw_) scrub(e);
  for (auto& r : reports_) scrub(r);
  for (Report* r : active_) scrub(*r);
  bool removed = false;
  for (size_t i = 0; i < pairs_.size();) {
    if (pairs_[i].a == c || pairs_[i].b == c) {
      if (i + 1 != pairs_.size()) pairs_[i] = std::move(pairs_.back());
      pairs_.pop_back();
      removed = true;
    } else {
      ++i;
    }
  }
  if (removed) {
    pair_index_.clear();
    for (size_t i = 0; i < pairs_.size(); ++i) pair_index_[pairs_[i].key] = static_cast<std::uint32_t>(i);
    ++ended_counter_;
  }
  for (std::uint32_t other : collider.ignored()) {
    auto it = collider_ids_.find(other);
    if (it != collider_ids_.end()) it->second->set_ignored(collider.id(), false);
  }
  if (collider.id() != 0) collider_ids_.erase(collider.id());
  std::erase(colliders_, c);
}

// --- Contacts --------------------------------------------------------------------------------

PhysicsWorldImpl::Report& PhysicsWorldImpl::queue_report(ReportKind kind, const Pair& pair) {
  Report& r = reports_.emplace_back();
  r.kind = kind;
  r.trigger = pair.trigger;
  r.a = pair.a;
  r.b = pair.b;
  r.key = pair.key;
  r.contact_id = pair.contact_id;
  return r;
}

std::uint64_t PhysicsWorldImpl::pair_key(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

Vec2 PhysicsWorldImpl::relative_velocity_of(b2Contact* contact, const Collider* a) {
  b2Vec2 va = contact->GetFixtureA()->GetBody()->GetLinearVelocity();
  b2Vec2 vb = contact->GetFixtureB()->GetBody()->GetLinearVelocity();
  Vec2 rel{vb.x - va.x, vb.y - va.y};
  return collider_of(contact->GetFixtureA()) == a ? rel : -rel;
}

void PhysicsWorldImpl::fill_contact(b2Contact* contact, const Collider* a, int& count, ContactPoint* out,
                                    int max) {
  const b2Manifold* m = contact->GetManifold();
  if (m->pointCount == 0 || count >= max) return;
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  // Box2D's normal points from fixture A to fixture B; ours from pair side a to side b.
  float sign = collider_of(contact->GetFixtureA()) == a ? 1.0f : -1.0f;
  for (int i = 0; i < m->pointCount && count < max; ++i) {
    out[count].point = {wm.points[i].x, wm.points[i].y};
    out[count].normal = {wm.normal.x * sign, wm.normal.y * sign};
    out[count].separation = wm.separations[i];
    ++count;
  }
}

std::span<const ContactPoint> Collision::contacts() const {
  if (!filled_) {
    filled_ = true;
    if (world_) world_->fill_points(*this);
  }
  return {points_.data(), points_.size()};
}

void PhysicsWorldImpl::fill_points(const Collision& c) const {
  auto it = pair_index_.find(c.key_);
  if (it == pair_index_.end()) return;
  const Pair& pair = pairs_[it->second];
  if (pair.contact_id != c.contact_id || !pair.a || !pair.b) return;
  int count = 0;
  ContactPoint points[kMaxContactPoints];
  for (b2Contact* contact : pair.contacts) fill_contact(contact, pair.a, count, points, kMaxContactPoints);
  // Side a's normals point into side a.
  if (c.side_a_)
    for (int i = 0; i < count; ++i) points[i].normal = -points[i].normal;
  c.points_.assign(points, points + count);
}

void PhysicsWorldImpl::record_contact(b2Contact* contact, bool begin) {
  Collider* ca = collider_of(contact->GetFixtureA());
  Collider* cb = collider_of(contact->GetFixtureB());
  if (!ca || !cb) return;
  RawEvent e;
  e.begin = begin;
  e.a = ca->id() < cb->id() ? ca : cb;
  e.b = e.a == ca ? cb : ca;
  e.key = pair_key(ca->id(), cb->id());
  e.contact = contact;
  e.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
  // Read now: at a begin the step has not pushed the bodies apart yet, and at an end caused by a
  // destroyed body this is the last moment the body can be read.
  e.relative_velocity = relative_velocity_of(contact, e.a);
  if (begin && !e.trigger) fill_contact(contact, e.a, e.point_count, e.points.data(), b2_maxManifoldPoints);
  raw_.push_back(e);
}

void PhysicsWorldImpl::process_raw_events() {
  // Nothing here calls into Box2D or the game, so raw_ cannot grow meanwhile. A pair whose last
  // fixture contact ends waits for the end of the batch: a ball rolling from one convex piece of a
  // line onto the next ends one fixture contact and begins another in the same step, in either
  // order, and stays one contact of the two colliders.
  ending_.clear();
  for (const RawEvent& e : raw_) {
    if (!e.a || !e.b) continue;
    auto it = pair_index_.find(e.key);
    if (e.begin) {
      if (it != pair_index_.end()) {
        Pair& p = pairs_[it->second];
        p.contacts.push_back(e.contact);
        p.ending = false;
        continue;
      }
      Pair p;
      p.key = e.key;
      p.a = e.a;
      p.b = e.b;
      p.trigger = e.trigger;
      p.fresh = true;
      p.contact_id = ++last_contact_id_;
      p.contacts.push_back(e.contact);
      pair_index_[e.key] = static_cast<std::uint32_t>(pairs_.size());
      Report& r = queue_report(ReportKind::Begin, p);
      r.relative_velocity = e.relative_velocity;
      r.point_count = e.point_count;
      std::copy(e.points.begin(), e.points.begin() + e.point_count, r.points.begin());
      pairs_.push_back(std::move(p));
    } else {
      if (it == pair_index_.end()) continue;
      Pair& p = pairs_[it->second];
      auto c = std::find(p.contacts.begin(), p.contacts.end(), e.contact);
      if (c != p.contacts.end()) p.contacts.erase(c);
      if (!p.contacts.empty() || p.ending) continue;
      p.ending = true;
      p.end_velocity = e.relative_velocity;
      ending_.push_back(e.key);
    }
  }
  raw_.clear();
  for (std::uint64_t key : ending_) {
    auto it = pair_index_.find(key);
    if (it == pair_index_.end()) continue;
    const std::uint32_t index = it->second;
    Pair& p = pairs_[index];
    if (!p.ending) continue;  // touching again
    Report& r = queue_report(ReportKind::End, p);
    r.relative_velocity = p.end_velocity;
    pair_index_.erase(it);
    if (index + 1 != pairs_.size()) {
      pairs_[index] = std::move(pairs_.back());
      pair_index_[pairs_[index].key] = index;
    }
    pairs_.pop_back();
    ++ended_counter_;
  }
  ending_.clear();
}

void PhysicsWorldImpl::queue_stays() {
  for (Pair& p : pairs_) {
    if (p.fresh) {
      p.fresh = false;
      continue;
    }
    Report& r = queue_report(ReportKind::Stay, p);
    r.pairs_ended = ended_counter_;
    // The relative velocity is read when a handler is found (fill_collision), the points only if
    // a handler asks (Collision::contacts).
  }
}

void PhysicsWorldImpl::flush_reports() {
  if (holding_ || delivering_ || raw_.empty()) return;
  deliver_all();
}

void PhysicsWorldImpl::deliver_all() {
  if (delivering_) return;
  delivering_ = true;
  for (;;) {
    // Contacts ended by a handler (a collider removed, a body switched off) join this delivery.
    if (!raw_.empty()) process_raw_events();
    if (next_report_ >= reports_.size()) break;
    if (reports_[next_report_].taken) {
      ++next_report_;
      continue;
    }
    Report r = reports_[next_report_++];
    deliver(r);
  }
  reports_.clear();
  next_report_ = 0;
  delivering_ = false;
}

void PhysicsWorldImpl::deliver_now_for(Collider& collider) {
  if (holding_) return;
  if (!delivering_) {
    if (!raw_.empty() || next_report_ < reports_.size()) deliver_all();
    return;
  }
  // Inside a handler: this collider's reports cannot wait for the running delivery, since the
  // collider is about to go.
  process_raw_events();
  for (size_t i = next_report_; i < reports_.size(); ++i) {
    if (reports_[i].taken || (reports_[i].a != &collider && reports_[i].b != &collider)) continue;
    reports_[i].taken = true;
    Report r = reports_[i];
    deliver(r);
    if (!raw_.empty()) process_raw_events();
  }
}

void PhysicsWorldImpl::fill_collision(Collision& c, const Report& r, bool side_a) {
  Collider* own = side_a ? r.a : r.b;
  Collider* other = side_a ? r.b : r.a;
  c.collider = own;
  c.body = own->attached_body();
  c.other = other;
  c.other_node = &other->node();
  c.other_body = other->attached_body();
  Vec2 relative = r.relative_velocity;
  if (r.kind == ReportKind::Stay) {
    auto it = pair_index_.find(r.key);
    if (it != pair_index_.end() && !pairs_[it->second].contacts.empty())
      relative = relative_velocity_of(pairs_[it->second].contacts.front(), pairs_[it->second].a);
  }
  c.relative_velocity = side_a ? relative : -relative;
  c.contact_id = r.contact_id;
  c.world_ = this;
  c.key_ = r.key;
  c.side_a_ = side_a;
  c.filled_ = r.kind != ReportKind::Stay;
  c.points_.clear();
  // Stored normals point from side a into side b; each side gets them pointing into itself.
  const float sign = side_a ? -1.0f : 1.0f;
  for (int i = 0; i < r.point_count; ++i)
    c.points_.push_back({r.points[i].point, r.points[i].normal * sign, r.points[i].separation});
}

void PhysicsWorldImpl::deliver(Report& r) {
  if (!r.a || !r.b) return;
  if (r.kind == ReportKind::Stay && r.pairs_ended != ended_counter_) {
    // A handler ended contacts since this stay was queued: is this one still touching?
    auto it = pair_index_.find(r.key);
    if (it == pair_index_.end() || pairs_[it->second].contact_id != r.contact_id) return;
  }
  const size_t depth = active_.size();
  active_.push_back(&r);
  while (collisions_.size() < 2 * depth + 2) collisions_.push_back(std::make_unique<Collision>());
  for (int side = 0; side < 2 && r.a && r.b; ++side) {
    Collider* own = side == 0 ? r.a : r.b;
    Node* collider_node = &own->node();
    Node* body_node = own->body_node();
    Collision& storage = *collisions_[2 * depth + side];
    bool filled = false;
    deliver_side(*collider_node, r, side == 0, storage, filled);
    if (body_node && body_node != collider_node && r.a && r.b)
      deliver_side(*body_node, r, side == 0, storage, filled);
  }
  active_.pop_back();
}

void PhysicsWorldImpl::deliver_side(Node& node, Report& r, bool side_a, Collision& storage, bool& filled) {
  if (node.destroying() || !node.active_in_hierarchy()) return;
  Collider* own = side_a ? r.a : r.b;
  Collider* other = side_a ? r.b : r.a;
  const Component* own_body = own->attached_body();
  const auto& components = node.components();
  // The collider and its body have nothing to do with their reports: a node holding only them has
  // nobody to tell.
  const size_t known = (&own->node() == &node ? 1u : 0u) + (own->body_node() == &node ? 1u : 0u);
  if (components.size() <= known) return;
  // A node can only be freed with the collider that brought the report (the collider is on it or
  // below it), and a freed collider clears r.a or r.b: no handle on the node is needed.
  for (size_t i = 0; i < components.size(); ++i) {
    Component* c = components[i].get();
    if (c == own || c == own_body || !c->active_and_enabled()) continue;
    if (r.trigger) {
      switch (r.kind) {
        case ReportKind::Begin:
          c->on_trigger_begin(*other);
          break;
        case ReportKind::Stay:
          c->on_trigger_stay(*other);
          break;
        case ReportKind::End:
          c->on_trigger_end(*other);
          break;
      }
    } else {
      if (!filled) {
        fill_collision(storage, r, side_a);
        filled = true;
      }
      switch (r.kind) {
        case ReportKind::Begin:
          c->on_collision_begin(storage);
          break;
        case ReportKind::Stay:
          c->on_collision_stay(storage);
          break;
        case ReportKind::End:
          c->on_collision_end(storage);
          break;
      }
    }
    // The handler may have freed the node or either collider.
    if (!r.a || !r.b) return;
  }
}

// --- Stepping --------------------------------------------------------------------------------

void PhysicsWorldImpl::sort_bodies() {
  for (RigidBody* b : bodies_) b->refresh_depth();
  std::stable_sort(bodies_.begin(), bodies_.end(), [](const RigidBody* x, const RigidBody* y) {
    if (x->depth() != y->depth()) return x->depth() < y->depth();
    return x->sequence() < y->sequence();
  });
  bodies_unsorted_ = false;
}

std::uint64_t PhysicsWorldImpl::signature_of(const Node& node) {
  const Node* parent = node.parent();
  if (!parent) return transform_signature(node);
  if (parent != memo_parent_) {
    memo_parent_ = parent;
    memo_signature_ = transform_signature(*parent);
  }
  return transform_signature_over(node, memo_signature_);
}

void PhysicsWorldImpl::pre_step() {
  // No transform changes while this runs except teleports of bodies, whose nodes the body moves
  // itself; the memo starts empty so that none is stale.
  memo_parent_ = nullptr;
  if (bodies_unsorted_) sort_bodies();
  // Parents first: a moved parent moves its child bodies' nodes too.
  for (size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->pull_from_node();
  memo_parent_ = nullptr;
  for (size_t i = 0; i < colliders_.size(); ++i) colliders_[i]->check_node();
  memo_parent_ = nullptr;
  if (bodies_unsorted_) sort_bodies();
  retry_joints();
}

void PhysicsWorldImpl::write_pose(Node& node, Vec2 position, float degrees) {
  Node* parent = node.parent();
  if (!parent) {
    node.set_position(position);
    node.set_rotation(degrees);
    return;
  }
  if (parent != frame_parent_) {
    frame_parent_ = parent;
    frame_inverse_ = parent->world_transform().inverse();
    frame_rotation_ = parent->rotation();
  }
  // What Node::set_position and set_rotation work out, with the parent's part done once.
  node.set_local_position(frame_inverse_.apply(position));
  node.set_local_rotation(degrees - frame_rotation_);
}

template <class Visit>
void PhysicsWorldImpl::write_bodies_to_nodes(Visit visit) {
  // Level by level from the top: within one level no body moves another's parent, so the parents'
  // transforms can be shared between siblings.
  memo_parent_ = frame_parent_ = nullptr;
  int depth = -1;
  for (RigidBody* b : bodies_) {
    if (b->depth() != depth) {
      depth = b->depth();
      memo_parent_ = frame_parent_ = nullptr;
    }
    visit(*b);
  }
  memo_parent_ = frame_parent_ = nullptr;
}

void PhysicsWorldImpl::post_step() {
  write_bodies_to_nodes([](RigidBody& b) { b.push_to_node(); });
  bounds_dirty_ = true;
}

void PhysicsWorldImpl::animate() {
  float alpha = engine_.clock().fixed_alpha();
  write_bodies_to_nodes([alpha](RigidBody& b) {
    if (b.interpolate()) b.show_interpolated(alpha);
  });
}

void PhysicsWorldImpl::end_of_frame() {
  write_bodies_to_nodes([](RigidBody& b) { b.restore_step_pose(); });
  // A world left empty (between two levels) starts afresh: Box2D's pools keep a trace of what came
  // and went, and the order of contacts follows it, so a level would not ride the same after
  // another one. Replays rely on every level starting from the same world.
  if (used_ && all_bodies_.empty() && colliders_.empty() && joints_.empty() && raw_.empty() &&
      pairs_.empty() && reports_.empty() && world_->GetBodyCount() == 1 && world_->GetJointCount() == 0 &&
      !ground_->GetFixtureList()) {
    const b2Vec2 gravity = world_->GetGravity();
    world_->SetContactListener(nullptr);
    world_->SetDestructionListener(nullptr);
    world_->SetContactFilter(nullptr);
    make_world(gravity);
    pair_index_.clear();
    ending_.clear();
    last_collider_id_ = 0;
    last_body_sequence_ = 0;
    last_contact_id_ = 0;
    used_ = false;
  }
}

void PhysicsWorldImpl::fixed_step(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  holding_ = true;
  pre_step();
  used_ = used_ || world_->GetBodyCount() > 1 || ground_->GetFixtureList();
  world_->Step(dt, velocity_iterations_, position_iterations_);
  ++step_count_;
  post_step();
  holding_ = false;
  process_raw_events();
  queue_stays();
  deliver_all();
}

// --- Queries ---------------------------------------------------------------------------------

float PhysicsWorldImpl::world_reach(Vec2 origin) const {
  if (bounds_dirty_) {
    bounds_empty_ = true;
    for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
      if (!b->IsEnabled()) continue;
      for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        const int children = f->GetShape()->GetChildCount();
        for (int i = 0; i < children; ++i) {
          const b2AABB& box = f->GetAABB(i);
          if (bounds_empty_) {
            bounds_ = box;
            bounds_empty_ = false;
          } else {
            bounds_.Combine(box);
          }
        }
      }
    }
    bounds_dirty_ = false;
  }
  if (bounds_empty_) return 0;
  float dx = std::max(std::fabs(bounds_.lowerBound.x - origin.x), std::fabs(bounds_.upperBound.x - origin.x));
  float dy = std::max(std::fabs(bounds_.lowerBound.y - origin.y), std::fabs(bounds_.upperBound.y - origin.y));
  return std::sqrt(dx * dx + dy * dy) + 1.0f;
}

std::optional<RayHit> PhysicsWorldImpl::raycast(Vec2 origin, Vec2 direction, float distance,
                                                LayerMask mask) const {
  if (!is_finite(origin) || !is_finite(direction) || std::isnan(distance)) {
    warning("PhysicsWorld: refused a ray that is not finite");
    return std::nullopt;
  }
  const float length = direction.length();
  if (!(length > 0)) {
    warning("PhysicsWorld: refused a ray without a direction");
    return std::nullopt;
  }
  if (distance < 0) return std::nullopt;
  const Vec2 dir = direction / length;

  auto wanted = [mask](const b2Fixture* f) -> Collider* {
    if (f->IsSensor()) return nullptr;
    Collider* c = collider_of(f);
    if (!c || (mask & (1u << c->cached_layer())) == 0) return nullptr;
    return c;
  };
  auto hit_of = [](Collider* c, Vec2 point, Vec2 normal, float at) {
    RayHit hit;
    hit.point = point;
    hit.normal = normal;
    hit.distance = at;
    hit.collider = c;
    hit.node = &c->node();
    hit.body = c->attached_body();
    return hit;
  };

  if (queries_start_in_colliders_) {
    struct Inside final : b2QueryCallback {
      b2Vec2 point;
      decltype(wanted)* accept;
      Collider* found = nullptr;
      bool ReportFixture(b2Fixture* f) override {
        Collider* c = (*accept)(f);
        if (c && f->TestPoint(point) && (!found || c->id() < found->id())) found = c;
        return true;
      }
    } inside;
    inside.point = {origin.x, origin.y};
    inside.accept = &wanted;
    b2AABB box;
    box.lowerBound = {origin.x - b2_linearSlop, origin.y - b2_linearSlop};
    box.upperBound = {origin.x + b2_linearSlop, origin.y + b2_linearSlop};
    world_->QueryAABB(&inside, box);
    if (inside.found) return hit_of(inside.found, origin, -dir, 0.0f);
  }

  const float reach = std::isinf(distance) ? world_reach(origin) : distance;
  if (!(reach > 0)) return std::nullopt;
  struct Nearest final : b2RayCastCallback {
    decltype(wanted)* accept;
    Collider* found = nullptr;
    b2Vec2 point, normal;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
      Collider* c = (*accept)(f);
      if (!c) return -1.0f;  // look through it
      found = c;
      point = p;
      normal = n;
      fraction = frac;
      return frac;
    }
  } nearest;
  nearest.accept = &wanted;
  const Vec2 end = origin + dir * reach;
  world_->RayCast(&nearest, {origin.x, origin.y}, {end.x, end.y});
  if (!nearest.found) return std::nullopt;
  return hit_of(nearest.found, {nearest.point.x, nearest.point.y}, {nearest.normal.x, nearest.normal.y},
                nearest.fraction * reach);
}

int PhysicsWorldImpl::awake_body_count() const {
  int n = 0;
  for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() != b2_staticBody && b->IsAwake()) ++n;
  return n;
}

// --- The module: the world's public face --------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<PhysicsWorldImpl>(engine)) {}
PhysicsWorld::~PhysicsWorld() = default;

Engine& PhysicsWorld::engine() const {
  return impl_->engine();
}
Vec2 PhysicsWorld::gravity() const {
  return impl_->gravity();
}
void PhysicsWorld::set_gravity(Vec2 gravity) {
  impl_->set_gravity(gravity);
}
int PhysicsWorld::velocity_iterations() const {
  return impl_->velocity_iterations();
}
int PhysicsWorld::position_iterations() const {
  return impl_->position_iterations();
}
void PhysicsWorld::set_velocity_iterations(int n) {
  impl_->set_velocity_iterations(n);
}
void PhysicsWorld::set_position_iterations(int n) {
  impl_->set_position_iterations(n);
}
bool PhysicsWorld::queries_start_in_colliders() const {
  return impl_->queries_start_in_colliders();
}
void PhysicsWorld::set_queries_start_in_colliders(bool on) {
  impl_->set_queries_start_in_colliders(on);
}
void PhysicsWorld::set_layer_collision(int a, int b, bool ignore) {
  impl_->set_layer_collision(a, b, ignore);
}
bool PhysicsWorld::layers_collide(int a, int b) const {
  return impl_->layers_collide(a, b);
}
void PhysicsWorld::ignore_collision(Collider& a, Collider& b, bool ignore) {
  impl_->ignore_collision(a, b, ignore);
}
bool PhysicsWorld::collision_ignored(const Collider& a, const Collider& b) const {
  return impl_->collision_ignored(a, b);
}
std::optional<RayHit> PhysicsWorld::raycast(Vec2 origin, Vec2 direction, float distance,
                                            LayerMask mask) const {
  return impl_->raycast(origin, direction, distance, mask);
}
void PhysicsWorld::fixed_step(float dt) {
  impl_->fixed_step(dt);
}
void PhysicsWorld::animate() {
  impl_->animate();
}
void PhysicsWorld::end_of_frame() {
  impl_->end_of_frame();
}
long PhysicsWorld::step_count() const {
  return impl_->step_count();
}
int PhysicsWorld::body_count() const {
  return impl_->body_count();
}
int PhysicsWorld::awake_body_count() const {
  return impl_->awake_body_count();
}
int PhysicsWorld::contact_pair_count() const {
  return impl_->contact_pair_count();
}

}  // namespace tv
