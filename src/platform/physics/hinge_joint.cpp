/*
 * Wraps a Box2D revolute joint whose settings are kept in degrees and converted to radians on the
 * way in. Each setter stores its value and also applies it to a live joint; create_joint() passes
 * all stored values again, so settings made before the joint exists, or kept through a remake,
 * still take effect.
 */
#include "platform/physics/hinge_joint.h"

#include <box2d/box2d.h>

#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics/physics_internal.h"

namespace tv {

namespace {
// The cast is unchecked and relies on create_joint() making nothing but revolute joints.
b2RevoluteJoint* revolute(b2Joint* j) {
  return static_cast<b2RevoluteJoint*>(j);
}
}  // namespace

b2Joint* HingeJoint::create_joint(b2Body* own, b2Body* connected, Vec2 anchor, Vec2 connected_anchor,
                                  bool fresh) {
  // Box2D measures bodyB against bodyA: the own body is B, so the angle is the own body's.
  b2RevoluteJointDef def;
  def.bodyA = connected;
  def.bodyB = own;
  def.localAnchorA = {connected_anchor.x, connected_anchor.y};
  def.localAnchorB = {anchor.x, anchor.y};
  // The pose at a fresh creation becomes angle zero. Any other remake reuses the stored reference,
  // so a hinge turned by 30 degrees still reads 30 afterwards and its limits do not shift.
  if (fresh) reference_angle_ = own->GetAngle() - connected->GetAngle();
  def.referenceAngle = reference_angle_;
  def.enableLimit = use_limits_;
  def.lowerAngle = lower_angle_ * kDegToRad;
  def.upperAngle = upper_angle_ * kDegToRad;
  def.enableMotor = use_motor_;
  // For example, 90 degrees per second becomes about 1.571 radians per second.
  def.motorSpeed = motor_speed_ * kDegToRad;
  def.maxMotorTorque = max_motor_torque_;
  def.collideConnected = enable_collision();
  return world()->box2d().CreateJoint(&def);
}

float HingeJoint::joint_angle() const {
  // Reads 0 while there is no joint.
  return joint_ ? revolute(joint_)->GetJointAngle() * kRadToDeg : 0.0f;
}

float HingeJoint::joint_speed() const {
  return joint_ ? revolute(joint_)->GetJointSpeed() * kRadToDeg : 0.0f;
}

void HingeJoint::set_limits(float lower_degrees, float upper_degrees) {
  if (!check_finite(lower_degrees, "lower angle") || !check_finite(upper_degrees, "upper angle")) return;
  // Equal limits are accepted and hold the hinge at one angle while limits are on.
  if (lower_degrees > upper_degrees) {
    warningf("HingeJoint on {}: refused the limits {} > {}", node().name(), lower_degrees, upper_degrees);
    return;
  }
  lower_angle_ = lower_degrees;
  upper_angle_ = upper_degrees;
  if (joint_) revolute(joint_)->SetLimits(lower_degrees * kDegToRad, upper_degrees * kDegToRad);
}

void HingeJoint::set_use_limits(bool on) {
  use_limits_ = on;
  if (joint_) revolute(joint_)->EnableLimit(on);
}

void HingeJoint::set_use_motor(bool on) {
  use_motor_ = on;
  if (joint_) revolute(joint_)->EnableMotor(on);
}

void HingeJoint::set_motor_speed(float degrees_per_second) {
  if (!check_finite(degrees_per_second, "motor speed")) return;
  motor_speed_ = degrees_per_second;
  if (joint_) revolute(joint_)->SetMotorSpeed(degrees_per_second * kDegToRad);
}

void HingeJoint::set_max_motor_torque(float newton_metres) {
  if (!check_finite(newton_metres, "motor torque")) return;
  if (newton_metres < 0) {
    warningf("HingeJoint on {}: refused the motor torque {}", node().name(), newton_metres);
    return;
  }
  max_motor_torque_ = newton_metres;
  if (joint_) revolute(joint_)->SetMaxMotorTorque(newton_metres);
}

}  // namespace tv
