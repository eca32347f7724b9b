/*
 * Ties a node to a Box2D body and keeps their poses in agreement. Around each step pull_from_node
 * takes over what game code did to the node and push_to_node writes the stepped pose back;
 * show_interpolated and restore_step_pose do the same around drawing. All four compare a signature
 * of the node and its ancestors with the one saved after the last sync, which tells the body's own
 * writes from game code's. Settings also live in fields, so they can be set before ensure_body
 * makes the body from them. Calls that can end contacts flush the reports last, once the body's
 * state is settled.
 */
#include "platform/physics/rigid_body.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_internal.h"

namespace tv {

namespace {
constexpr std::uint64_t kSignatureSeed = 0xcbf29ce484222325ull;
}  // namespace

// Mixes the node's transform revision and its address into the signature of what lies above, so
// moving the node, moving an ancestor or changing parents all give a different value.
std::uint64_t transform_signature_over(const Node& node, std::uint64_t parent_signature) {
  std::uint64_t h = (parent_signature ^ node.transform_revision()) * 0x100000001b3ull;
  return (h ^ reinterpret_cast<std::uintptr_t>(&node)) * 0x100000001b3ull;
}

// Works from the top of the tree down to the node by recursion. With a stop node, that ancestor
// and everything above it are left out, and the chain starts from the seed just below it.
std::uint64_t transform_signature(const Node& node, const Node* stop) {
  const Node* parent = node.parent();
  std::uint64_t above = parent && parent != stop ? transform_signature(*parent, stop) : kSignatureSeed;
  return transform_signature_over(node, above);
}

namespace {

b2BodyType to_box2d(BodyType t) {
  switch (t) {
    case BodyType::Dynamic:
      return b2_dynamicBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Static:
      return b2_staticBody;
  }
  return b2_dynamicBody;
}

// A node moved by less than this has not been moved by game code (it reads back what the body wrote,
// through the rounding of the parents' transforms).
bool moved(Vec2 a, Vec2 b) {
  // The tolerance grows with the coordinates, as float rounding does: 0.000001 near the origin,
  // but 0.001 at x = 1000.
  float tol = 1e-6f * std::max({1.0f, std::fabs(a.x), std::fabs(a.y)});
  return std::fabs(a.x - b.x) > tol || std::fabs(a.y - b.y) > tol;
}
bool turned(float a, float b) {
  // Relative as well: at 90 degrees a difference up to 0.0009 counts as rounding.
  return std::fabs(a - b) > 1e-5f * std::max(1.0f, std::fabs(a));
}

}  // namespace

RigidBody::~RigidBody() {
  // Only reached with a body when the node was freed without its hooks.
  if (body_ && world_) {
    // The colliders let go first and the list is emptied, so destroy_body has no fixtures left to
    // drop.
    for (Collider* c : colliders_) c->orphan();
    colliders_.clear();
    destroy_body();
  }
  if (world_) world_->unregister_body(*this);
}

// Looks the world up on first need and registers there once; later calls return at once. Callers
// must expect false when the engine has no physics module.
bool RigidBody::find_world() {
  if (world_) return true;
  world_ = physics_of(engine());
  if (!world_) {
    warningf("RigidBody on {}: the engine has no PhysicsWorld module", node().name());
    return false;
  }
  world_->register_body(*this);
  return true;
}

// Drops the pointers without any Box2D call. Afterwards the destructor finds no world and leaves
// both the body and the registration alone.
void RigidBody::forget_world() {
  world_ = nullptr;
  body_ = nullptr;
  freeze_joint_ = nullptr;
}

// Counts the ancestors, so a root has depth 0. A parent's depth is always smaller than its
// child's, which is what a parents-first order needs.
void RigidBody::refresh_depth() {
  int d = 0;
  for (const Node* n = node().parent(); n; n = n->parent()) ++d;
  depth_ = d;
}

bool RigidBody::want_enabled() const {
  return simulated_ && active_and_enabled();
}

// --- Lifecycle -------------------------------------------------------------------------------

void RigidBody::on_create() {
  find_world();
}

void RigidBody::on_enable() {
  // The first enable makes the body; later ones switch the existing body back on, with its
  // fixtures and joints still in place.
  if (!body_) {
    ensure_body();
    return;
  }
  body_->SetEnabled(want_enabled());
  if (world_) world_->flush_reports();
}

void RigidBody::on_disable() {
  if (!body_) return;
  body_->SetEnabled(false);  // contacts end; joints wait
  world_->flush_reports();
}

void RigidBody::on_destroy() {
  if (!world_) return;
  // The list is taken out before the colliders are orphaned, so destroy_body walks an empty one
  // and the colliders can still be attached elsewhere below.
  std::vector<Collider*> orphans = std::exchange(colliders_, {});
  for (Collider* c : orphans) c->orphan();
  destroy_body();
  // A body removed on its own leaves its colliders to the next body up, or static.
  if (!node().destroying())
    for (Collider* c : orphans) c->attach();
  world_->flush_reports();
}

// Does nothing if the body exists, the component is inactive or there is no world, so it can be
// called freely. The order matters: fixtures need the body, the mass is computed from the
// fixtures, and the constraints anchor at the centre of mass. Joints are retried last, when the
// body is ready to be joined.
void RigidBody::ensure_body() {
  if (body_ || !active_and_enabled() || !find_world()) return;
  b2BodyDef def;
  def.type = to_box2d(type_);
  Vec2 p = node().position();
  float r = node().rotation();
  def.position = {p.x, p.y};
  def.angle = r * kDegToRad;
  def.linearVelocity = {velocity_.x, velocity_.y};
  def.angularVelocity = angular_velocity_ * kDegToRad;
  def.linearDamping = linear_drag_;
  def.angularDamping = angular_drag_;
  def.gravityScale = gravity_scale_;
  def.bullet = bullet_;
  def.allowSleep = sleeping_allowed_;
  def.fixedRotation = (constraints_ & kFreezeRotation) != 0;
  def.enabled = want_enabled();
  // Leads from a Box2D body back to its component.
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
  body_ = world_->box2d().CreateBody(&def);

  position_ = prev_position_ = p;
  rotation_ = prev_rotation_ = r;
  // Kept in radians exactly as Box2D holds it. A trip through degrees could round differently and
  // make push_to_node see a turn that did not happen.
  box2d_angle_ = body_->GetAngle();
  node_signature_ = transform_signature(node());
  refresh_depth();
  sequence_ = world_->next_body_sequence();
  world_->add_body(*this);

  for (Collider* c : colliders_) c->build_fixtures();
  refresh_mass();
  apply_constraints();
  adopt_colliders();
  world_->joint_waits();
  world_->retry_joints();
  world_->mark_bounds_dirty();
}

void RigidBody::adopt_colliders() {
  // Colliders below that were static (or on a body further up) before this body came.
  std::vector<Collider*> below;
  node().get_all_in_children<Collider>(below);
  for (Collider* c : below)
    if (c->attached_body() != this &&
        std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end() && c->in_world() &&
        c->node().get_in_parent<RigidBody>() == this) {
      c->detach();
      c->attach();
    }
}

void RigidBody::destroy_body() {
  if (!body_) return;
  for (Collider* c : colliders_) c->drop_fixtures();  // they go with the body
  // Cleared without destroying the joint, because DestroyBody takes all attached joints with it
  // and a second destroy would be invalid.
  freeze_joint_ = nullptr;
  world_->remove_body(*this);
  // The member is already null while Box2D runs its callbacks, so nothing they reach through this
  // component can touch the dying body.
  b2Body* b = std::exchange(body_, nullptr);
  // Box2D ends the touching contacts (recorded) and says goodbye to the joints (they go).
  world_->box2d().DestroyBody(b);
  world_->mark_bounds_dirty();
}

void RigidBody::attach_collider(Collider& c) {
  // Listed before the body is asked for, since ensure_body builds the fixtures of the listed
  // colliders. If no body can be made yet, the collider waits here. Attaching twice does not list
  // it twice.
  if (std::find(colliders_.begin(), colliders_.end(), &c) == colliders_.end()) colliders_.push_back(&c);
  if (!body_) {
    ensure_body();  // builds every waiting collider
    return;
  }
  c.build_fixtures();
  refresh_mass();
}

// The collider's fixtures must already be gone, or the new mass would still count them.
void RigidBody::detach_collider(Collider& c) {
  std::erase(colliders_, &c);
  refresh_mass();
}

void RigidBody::refresh_mass() {
  if (!body_ || type_ != BodyType::Dynamic) return;
  // Starts again from the fixtures' densities, so a mass set earlier is not scaled a second time.
  body_->ResetMassData();
  if (!(body_->GetMass() > 0)) {
    // Box2D 2.4 leaves a body without (dense) colliders massless, which makes it stand still; it
    // gets the set mass, or 1 kg, at its origin instead.
    b2MassData md;
    md.mass = mass_ > 0 ? mass_ : 1.0f;
    md.center = b2Vec2_zero;
    // With zero inertia Box2D gives the body no response to torque, so it can be pushed but not
    // spun.
    md.I = 0;
    body_->SetMassData(&md);
    return;
  }
  if (mass_ > 0) {
    b2MassData md;
    body_->GetMassData(&md);
    // Inertia about the origin scales with the mass when the distribution keeps its shape.
    float factor = md.mass > 0 ? mass_ / md.mass : 1.0f;
    md.mass = mass_;
    md.I *= factor;
    body_->SetMassData(&md);
  }
}

// --- Sync ------------------------------------------------------------------------------------

void RigidBody::pull_from_node() {
  if (!body_) return;
  std::uint64_t sig = world_->signature_of(node());
  // The cheap way out for a node that nobody touched since the last sync.
  if (sig == node_signature_) return;
  node_signature_ = sig;
  int before = depth_;
  refresh_depth();
  // A node hung elsewhere in the tree may now come before its new parent in the world's list, so
  // that list has to be sorted again.
  if (before != depth_) world_->mark_bodies_unsorted();
  Vec2 p = node().position();
  float r = node().rotation();
  // A changed signature need not mean a changed pose: a new parent can leave the world position as
  // it was. Teleporting then would wake the body and cut its interpolation for nothing.
  if (moved(p, position_) || turned(r, rotation_)) teleport(p, r);
  // The node's scale (or a parent's) may have changed too.
  for (size_t i = 0; i < colliders_.size(); ++i) colliders_[i]->check_scale();
}

void RigidBody::push_to_node() {
  if (!body_) return;
  // Done even for a body that did not move, so that after it stops both poses become equal and
  // drawing settles on the final one.
  prev_position_ = position_;
  prev_rotation_ = rotation_;
  const b2Vec2& p = body_->GetPosition();
  const float a = body_->GetAngle();
  bool changed = p.x != position_.x || p.y != position_.y || a != box2d_angle_;
  if (changed) {
    position_ = {p.x, p.y};
    box2d_angle_ = a;
    rotation_ = a * kRadToDeg;
  }
  // Also when a parent body just moved this node along.
  if (!changed && world_->signature_of(node()) == node_signature_) return;
  world_->write_pose(node(), position_, rotation_);
  // Taken after the write, because the write itself changes the node. With the older value the
  // next pull would mistake it for a move by game code.
  node_signature_ = world_->signature_of(node());
}

void RigidBody::show_interpolated(float alpha) {
  if (!body_ || !interpolate_ || type_ != BodyType::Dynamic) return;
  // A node moved by game code since the step keeps that pose: the next step takes it over.
  if (world_->signature_of(node()) != node_signature_) return;
  Vec2 p = interpolated_position(alpha);
  float r = interpolated_rotation(alpha);
  // A blend equal to the step pose within the tolerance is not written, so a body at rest costs no
  // node update and needs no restoring.
  if (!moved(p, position_) && !turned(r, rotation_)) return;
  world_->write_pose(node(), p, r);
  node_signature_ = world_->signature_of(node());
  showing_blend_ = true;
}

// Undoes the drawing pose, so that code running after the frame reads the step pose from the node.
// A node moved meanwhile keeps its place and its differing signature, which the next
// pull_from_node picks up.
void RigidBody::restore_step_pose() {
  if (!showing_blend_) return;
  showing_blend_ = false;
  if (!body_) return;
  if (world_->signature_of(node()) != node_signature_) return;  // moved while drawn: keep
  world_->write_pose(node(), position_, rotation_);
  node_signature_ = world_->signature_of(node());
}

// Needs an existing body. The previous pose is set along with the current one, so drawing jumps to
// the new place instead of sliding there.
void RigidBody::teleport(Vec2 p, float degrees) {
  body_->SetTransform({p.x, p.y}, degrees * kDegToRad);
  position_ = prev_position_ = p;
  rotation_ = prev_rotation_ = degrees;
  box2d_angle_ = body_->GetAngle();
  if (type_ != BodyType::Static) body_->SetAwake(true);
  if (constraints_ & kFreezePosition) apply_constraints();  // the held point moves along
  world_->mark_bounds_dirty();
}

// --- Pose ------------------------------------------------------------------------------------

Vec2 RigidBody::position() const {
  if (!body_) return node().position();
  const b2Vec2& p = body_->GetPosition();
  return {p.x, p.y};
}

float RigidBody::rotation() const {
  return body_ ? body_->GetAngle() * kRadToDeg : node().rotation();
}

void RigidBody::set_position(Vec2 world) {
  if (!is_finite(world)) {
    warningf("RigidBody on {}: refused a position that is not finite", node().name());
    return;
  }
  node().set_position(world);
  if (body_) {
    teleport(world, rotation_);
    // Saves the signature of the node as just written, so the next pull does not teleport the body
    // a second time.
    node_signature_ = transform_signature(node());
  }
}

void RigidBody::set_rotation(float degrees) {
  if (!std::isfinite(degrees)) {
    warningf("RigidBody on {}: refused a rotation that is not finite", node().name());
    return;
  }
  node().set_rotation(degrees);
  if (body_) {
    teleport(position_, degrees);
    node_signature_ = transform_signature(node());
  }
}

// Alpha is clamped, so it does not run past the last step. From x = 2 to x = 4, alpha 0.25 gives
// 2.5.
Vec2 RigidBody::interpolated_position(float alpha) const {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  return lerp(prev_position_, position_, alpha);
}

float RigidBody::interpolated_rotation(float alpha) const {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  // Needs no wrapping, because Box2D angles run on past a full turn: from 350 to 370 degrees,
  // alpha 0.5 gives 360.
  return prev_rotation_ + (rotation_ - prev_rotation_) * alpha;
}

// --- Motion ----------------------------------------------------------------------------------

Vec2 RigidBody::velocity() const {
  if (!body_) return velocity_;
  const b2Vec2& v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

void RigidBody::set_velocity(Vec2 v) {
  if (!is_finite(v)) {
    warningf("RigidBody on {}: refused a velocity that is not finite", node().name());
    return;
  }
  // A frozen axis drops its share before it is stored, so a body made later does not start with it
  // either.
  if (constraints_ & kFreezePositionX) v.x = 0;
  if (constraints_ & kFreezePositionY) v.y = 0;
  velocity_ = v;
  if (body_) body_->SetLinearVelocity({v.x, v.y});
}

float RigidBody::angular_velocity() const {
  return body_ ? body_->GetAngularVelocity() * kRadToDeg : angular_velocity_;
}

void RigidBody::set_angular_velocity(float degrees_per_second) {
  if (!std::isfinite(degrees_per_second)) {
    warningf("RigidBody on {}: refused an angular velocity that is not finite", node().name());
    return;
  }
  if (constraints_ & kFreezeRotation) degrees_per_second = 0;
  angular_velocity_ = degrees_per_second;
  if (body_) body_->SetAngularVelocity(degrees_per_second * kDegToRad);
}

// For a dynamic body this is the mass in use, which may come from the colliders; otherwise it is
// the stored setting.
float RigidBody::mass() const {
  if (body_ && type_ == BodyType::Dynamic) return body_->GetMass();
  return mass_;
}

void RigidBody::set_mass(float kilograms) {
  if (!std::isfinite(kilograms) || !(kilograms > 0)) {
    warningf("RigidBody on {}: refused the mass {}", node().name(), kilograms);
    return;
  }
  mass_ = kilograms;
  refresh_mass();
}

float RigidBody::inertia() const {
  if (!body_) return 0;
  const b2Vec2& c = body_->GetLocalCenter();
  // Box2D reports inertia about the body's origin; the parallel axis theorem moves it to the
  // centre of mass. With 10 about the origin, 2 kg and a centre at (1, 1), the result is 10 - 2 *
  // 2 = 6.
  return body_->GetInertia() - body_->GetMass() * b2Dot(c, c);
}

Vec2 RigidBody::world_center_of_mass() const {
  if (!body_) return node().position();
  const b2Vec2& c = body_->GetWorldCenter();
  return {c.x, c.y};
}

void RigidBody::set_linear_drag(float drag) {
  if (!std::isfinite(drag) || drag < 0) {
    warningf("RigidBody on {}: refused the linear drag {}", node().name(), drag);
    return;
  }
  linear_drag_ = drag;
  if (body_) body_->SetLinearDamping(drag);
}

void RigidBody::set_angular_drag(float drag) {
  if (!std::isfinite(drag) || drag < 0) {
    warningf("RigidBody on {}: refused the angular drag {}", node().name(), drag);
    return;
  }
  angular_drag_ = drag;
  if (body_) body_->SetAngularDamping(drag);
}

void RigidBody::set_gravity_scale(float scale) {
  if (!std::isfinite(scale)) {
    warningf("RigidBody on {}: refused a gravity scale that is not finite", node().name());
    return;
  }
  gravity_scale_ = scale;
  if (body_) {
    body_->SetGravityScale(scale);
    // A sleeping body is skipped by the solver and would hang still under its new gravity.
    body_->SetAwake(true);
  }
}

void RigidBody::set_constraints(int constraints) {
  constraints_ = constraints & kFreezeAll;
  apply_constraints();
}

void RigidBody::remove_freeze_joint() {
  if (freeze_joint_ && world_) world_->box2d().DestroyJoint(freeze_joint_);
  freeze_joint_ = nullptr;
}

// Removes any earlier freeze joint and builds a new one at the present centre of mass, so repeated
// calls do not pile up joints. Bodies that are not dynamic end up without one.
void RigidBody::apply_constraints() {
  if (!body_) return;
  const bool fix_rotation = (constraints_ & kFreezeRotation) != 0;
  if (body_->IsFixedRotation() != fix_rotation) {
    body_->SetFixedRotation(fix_rotation);  // resets the mass data
    refresh_mass();
  }
  remove_freeze_joint();
  const int pos = constraints_ & kFreezePosition;
  if (pos == 0 || type_ != BodyType::Dynamic) return;
  // Box2D has no per-axis freezing: a joint to the ground holds the centre of mass on a point (both
  // axes) or on a line (one axis), while the body keeps turning unless its rotation is frozen too.
  b2Vec2 v = body_->GetLinearVelocity();
  if (pos & kFreezePositionX) v.x = 0;
  if (pos & kFreezePositionY) v.y = 0;
  // Motion along a frozen axis is removed here, so the new joint does not have to stop it with a
  // jolt.
  body_->SetLinearVelocity(v);
  b2World& w = world_->box2d();
  const b2Vec2 at = body_->GetWorldCenter();
  if (pos == kFreezePosition) {
    b2RevoluteJointDef def;
    def.bodyA = world_->ground();
    def.bodyB = body_;
    // A world point used as a local anchor, which requires the ground body to sit at the origin
    // without rotation.
    def.localAnchorA = at;
    def.localAnchorB = body_->GetLocalCenter();
    def.referenceAngle = body_->GetAngle();
    freeze_joint_ = w.CreateJoint(&def);
  } else {
    b2WheelJointDef def;
    def.bodyA = world_->ground();
    def.bodyB = body_;
    def.localAnchorA = at;
    def.localAnchorB = body_->GetLocalCenter();
    def.localAxisA = (pos & kFreezePositionX) ? b2Vec2(0, 1) : b2Vec2(1, 0);  // the axis left free
    // No spring, so the body slides freely along the axis while the joint holds it across.
    def.stiffness = 0;
    def.damping = 0;
    freeze_joint_ = w.CreateJoint(&def);
  }
}

void RigidBody::add_impulse(Vec2 impulse) {
  if (!is_finite(impulse)) {
    warningf("RigidBody on {}: refused an impulse that is not finite", node().name());
    return;
  }
  // An impulse wakes the body. Without a body it is dropped, not saved for later.
  if (body_) body_->ApplyLinearImpulseToCenter({impulse.x, impulse.y}, true);
}

void RigidBody::add_impulse_at(Vec2 impulse, Vec2 world_point) {
  if (!is_finite(impulse) || !is_finite(world_point)) {
    warningf("RigidBody on {}: refused an impulse that is not finite", node().name());
    return;
  }
  // Away from the centre of mass the impulse changes the spin as well as the velocity.
  if (body_) body_->ApplyLinearImpulse({impulse.x, impulse.y}, {world_point.x, world_point.y}, true);
}

void RigidBody::add_angular_impulse(float impulse) {
  if (!std::isfinite(impulse)) {
    warningf("RigidBody on {}: refused an angular impulse that is not finite", node().name());
    return;
  }
  // Passed on unchanged: kg m^2 rad/s, so the spin changes by impulse / inertia() rad/s.
  if (body_) body_->ApplyAngularImpulse(impulse, true);
}

void RigidBody::set_type(BodyType type) {
  if (type == type_) return;
  type_ = type;
  if (!body_) return;
  body_->SetType(to_box2d(type));  // ends the body's contacts
  // SetType recomputes the mass from the fixtures, so a set mass has to be applied again. The
  // constraints follow, since the freeze joint exists just for dynamic bodies.
  refresh_mass();
  apply_constraints();
  world_->flush_reports();
}

void RigidBody::set_simulated(bool on) {
  simulated_ = on;
  if (!body_) return;
  // Switching simulation on does not override a disabled component; both must allow it.
  body_->SetEnabled(want_enabled());
  world_->flush_reports();
}

void RigidBody::set_bullet(bool on) {
  bullet_ = on;
  if (body_) body_->SetBullet(on);
}

void RigidBody::set_sleeping_allowed(bool on) {
  sleeping_allowed_ = on;
  // Forbidding sleep also wakes a body that is asleep.
  if (body_) body_->SetSleepingAllowed(on);
}

bool RigidBody::awake() const {
  return body_ && body_->IsAwake();
}

void RigidBody::wake_up() {
  if (body_) body_->SetAwake(true);
}

}  // namespace tv
