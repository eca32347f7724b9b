#pragma once
// The base of the joints. A joint sits on a node with a RigidBody (its own body) and links it to a
// connected body, or to a fixed point of the world when it has none.
//
// Anchors: anchor() is in the own body's local space (position and rotation of its node, no scale);
// connected_anchor() in the connected body's local space, or in world space without a connected
// body. With auto_connected_anchor (the default) the connected anchor is worked out when the joint
// is made after its anchor or connected body was set, so that both anchors start at the same world
// point; a joint that only rested (a body out of the simulation) keeps its anchors.
//
// Lifetime: the Box2D joint is made once both bodies exist and the component is enabled on an active
// node, rests while a body is out of the simulation, and goes when the component goes. destroy()
// removes it at the end of the frame; destroy_now() removes the constraint at once (the component
// follows at the end of the frame); both are safe inside contact reports. When either body's
// component goes, the joint goes with it (exists() reads false at once, the component goes at the
// end of the frame).
#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"

class b2Joint;
class b2Body;

namespace tv {

class PhysicsWorldImpl;
class RigidBody;

class Joint : public Component {
 public:
  ~Joint() override;

  // The RigidBody on this node.
  RigidBody* body() const;
  RigidBody* connected_body() const { return connected_.get(); }
  void set_connected_body(RigidBody* body);

  Vec2 anchor() const { return anchor_; }
  void set_anchor(Vec2 local);
  Vec2 connected_anchor() const { return connected_anchor_; }
  void set_connected_anchor(Vec2 local);
  bool auto_connected_anchor() const { return auto_connected_anchor_; }
  void set_auto_connected_anchor(bool on) { auto_connected_anchor_ = on; }
  // Lets the two linked bodies collide with each other (default false).
  bool enable_collision() const { return enable_collision_; }
  void set_enable_collision(bool on);

  // World positions of the anchor (moved with the own body) and of the connected anchor (moved
  // with the connected body); they part when the joint is stretched.
  Vec2 world_anchor() const;
  Vec2 world_connected_anchor() const;
  // The constraint is in the world.
  bool exists() const { return joint_ != nullptr; }
  // The joint was removed or lost a body; it never comes back.
  bool gone() const { return gone_; }

  void destroy();
  void destroy_now();

  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 protected:
  // Makes the Box2D joint between own and connected (the world's ground without a connected body).
  // `fresh`: the first joint since the anchors or bodies were set, whose start pose is the reference.
  virtual b2Joint* create_joint(b2Body* own, b2Body* connected, Vec2 anchor, Vec2 connected_anchor,
                                bool fresh) = 0;
  void destroy_joint();
  // Settings of a made joint changed in a way Box2D cannot take in place.
  void remake();
  bool check_finite(float v, const char* what) const;
  bool check_finite(Vec2 v, const char* what) const;
  PhysicsWorldImpl* world() const { return world_; }
  b2Joint* joint_ = nullptr;

 private:
  // The physics module and the bodies drive the joint through these.
  friend class PhysicsWorldImpl;
  friend class RigidBody;
  b2Joint* box2d() const { return joint_; }
  // Makes the Box2D joint when everything it needs is there.
  void try_create();
  // Box2D destroyed the joint with one of its bodies.
  void lost_joint(bool for_good);
  void forget_world();

  PhysicsWorldImpl* world_ = nullptr;
  Weak<RigidBody> connected_;
  bool had_connected_ = false;
  Vec2 anchor_;
  Vec2 connected_anchor_;
  bool auto_connected_anchor_ = true;
  bool enable_collision_ = false;
  bool gone_ = false;
  bool registered_ = false;
  bool fresh_ = true;  // anchors or bodies changed since the joint was last made
};

}  // namespace tv
