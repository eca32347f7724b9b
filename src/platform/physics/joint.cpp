/*
 * Keeps a Box2D joint between the body on this node and a connected body, or the world's ground
 * body when none was set. on_enable() registers with the world and calls try_create(), which waits
 * until the bodies exist and then has the subclass build the joint in create_joint(). Changing an
 * anchor or the connected body sets fresh_, so that values measured from the current pose are
 * taken anew; other remakes keep them.
 */
#include "platform/physics/joint.h"

#include <box2d/box2d.h>

#include <cmath>
#include <utility>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/rigid_body.h"

namespace tv {

Joint::~Joint() {
  if (!world_) return;
  destroy_joint();
  world_->remove_joint(*this);
}

// Makes no Box2D call; with world_ null the destructor returns at once.
void Joint::forget_world() {
  world_ = nullptr;
  joint_ = nullptr;
}

RigidBody* Joint::body() const {
  return node().get<RigidBody>();
}

void Joint::set_connected_body(RigidBody* body) {
  connected_ = Weak<RigidBody>(body);
  // Tells a connected body that has since gone from a joint meant for the ground, as the weak
  // pointer is null in both cases.
  had_connected_ = body != nullptr;
  fresh_ = true;
  remake();
}

bool Joint::check_finite(float v, const char* what) const {
  if (std::isfinite(v)) return true;
  warningf("Joint on {}: refused a {} that is not finite", node().name(), what);
  return false;
}

bool Joint::check_finite(Vec2 v, const char* what) const {
  if (is_finite(v)) return true;
  warningf("Joint on {}: refused a {} that is not finite", node().name(), what);
  return false;
}

void Joint::set_anchor(Vec2 local) {
  if (!check_finite(local, "anchor")) return;
  anchor_ = local;
  fresh_ = true;
  remake();
}

void Joint::set_connected_anchor(Vec2 local) {
  if (!check_finite(local, "connected anchor")) return;
  connected_anchor_ = local;
  auto_connected_anchor_ = false;
  fresh_ = true;
  remake();
}

void Joint::set_enable_collision(bool on) {
  if (on == enable_collision_) return;
  enable_collision_ = on;
  // Box2D takes this setting only at creation, hence the remake. fresh_ is left alone so the
  // measured values survive.
  remake();
}

Vec2 Joint::world_anchor() const {
  RigidBody* own = body();
  if (own && own->box2d()) {
    b2Vec2 p = own->box2d()->GetWorldPoint({anchor_.x, anchor_.y});
    return {p.x, p.y};
  }
  return node().position() + rotate(anchor_, node().rotation());
}

Vec2 Joint::world_connected_anchor() const {
  // Without a connected body the anchor is already in world space.
  if (!had_connected_) return connected_anchor_;
  RigidBody* other = connected_.get();
  if (!other) return connected_anchor_;
  if (other->box2d()) {
    b2Vec2 p = other->box2d()->GetWorldPoint({connected_anchor_.x, connected_anchor_.y});
    return {p.x, p.y};
  }
  return other->node().position() + rotate(connected_anchor_, other->node().rotation());
}

void Joint::destroy() {
  engine().destroy(*this);
}

void Joint::destroy_now() {
  destroy_joint();
  // Keeps try_create() from making the joint again before the engine has destroyed the component.
  gone_ = true;
  engine().destroy(*this);
}

void Joint::on_create() {
  world_ = physics_of(engine());
  if (!world_) warningf("Joint on {}: the engine has no PhysicsWorld module", node().name());
}

void Joint::on_enable() {
  if (!world_) return;
  if (!registered_) {
    world_->add_joint(*this);
    registered_ = true;
  }
  try_create();
}

void Joint::on_disable() {
  destroy_joint();
}

void Joint::on_destroy() {
  destroy_joint();
  gone_ = true;
  if (world_ && registered_) world_->remove_joint(*this);
  registered_ = false;
}

void Joint::try_create() {
  if (joint_ || gone_ || !world_ || !active_and_enabled()) return;
  RigidBody* own = body();
  if (!own || !own->box2d()) {
    world_->joint_waits();  // for its body
    return;
  }
  b2Body* other = world_->ground();
  if (had_connected_) {
    RigidBody* connected = connected_.get();
    if (!connected) {
      // The connected body went before the joint was made: the joint goes with it.
      gone_ = true;
      engine().destroy(*this);
      return;
    }
    if (connected == own) {
      warningf("Joint on {}: refused to link a body with itself", node().name());
      gone_ = true;
      return;
    }
    if (!connected->box2d()) {
      world_->joint_waits();
      return;
    }
    other = connected->box2d();
  }
  // Cleared only once both bodies are there, so a creation that had to wait still counts as fresh.
  const bool fresh = std::exchange(fresh_, false);
  // Puts the connected anchor where the own anchor is now. With unrotated bodies at (2, 0) and (5,
  // 0), anchor (1, 0) lies at world (3, 0), which is (-2, 0) in the connected body.
  if (auto_connected_anchor_ && fresh) {
    b2Vec2 at = own->box2d()->GetWorldPoint({anchor_.x, anchor_.y});
    b2Vec2 local = had_connected_ ? other->GetLocalPoint(at) : at;
    connected_anchor_ = {local.x, local.y};
  }
  joint_ = create_joint(own->box2d(), other, anchor_, connected_anchor_, fresh);
  if (joint_) joint_->GetUserData().pointer = reinterpret_cast<std::uintptr_t>(this);
}

// Clearing the pointer makes a second call do nothing.
void Joint::destroy_joint() {
  if (joint_ && world_) world_->box2d().DestroyJoint(joint_);
  joint_ = nullptr;
}

void Joint::remake() {
  // Without a joint there is nothing to replace; the new values are used by the next try_create().
  if (!joint_) return;
  destroy_joint();
  try_create();
}

void Joint::lost_joint(bool for_good) {
  // Just forgets the pointer, with no DestroyJoint call, so the Box2D joint must be gone or going
  // already.
  joint_ = nullptr;
  if (for_good && !gone_) {
    gone_ = true;
    engine().destroy(*this);
  }
}

}  // namespace tv
