/*
 * Builds a Box2D wheel joint from stored suspension and motor settings and keeps the two in step.
 * Setters store their value first, so one set while no joint exists is picked up when create_joint
 * fills the definition. Spring settings reach a live joint through apply_spring, while a new axis
 * needs remake(), because Box2D cannot change it on a finished joint. Speeds are held in degrees
 * and converted to radians at the Box2D calls.
 */
#include "platform/physics/wheel_joint.h"

#include <utility>

#include <box2d/box2d.h>

#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics/physics_internal.h"

namespace tv {

namespace {
// The cast is unchecked and relies on create_joint making wheel joints only.
b2WheelJoint* wheel(b2Joint* j) {
  return static_cast<b2WheelJoint*>(j);
}
}  // namespace

b2Joint* WheelJoint::create_joint(b2Body* own, b2Body* connected, Vec2 anchor, Vec2 connected_anchor,
                                  bool /*fresh*/) {
  b2WheelJointDef def;
  def.bodyA = own;
  def.bodyB = connected;
  def.localAnchorA = {anchor.x, anchor.y};
  def.localAnchorB = {connected_anchor.x, connected_anchor.y};
  Vec2 axis = axis_.normalized();
  def.localAxisA = {axis.x, axis.y};
  def.enableLimit = use_limits_;
  def.lowerTranslation = lower_translation_;
  def.upperTranslation = upper_translation_;
  def.enableMotor = use_motor_;
  def.motorSpeed = motor_speed_ * kDegToRad;
  def.maxMotorTorque = max_motor_torque_;
  def.collideConnected = enable_collision();
  // Zero stiffness means no spring in Box2D, so frequency 0 lets the wheel slide freely. Otherwise
  // both values follow from the bodies' masses: two 2 kg bodies act as 1 kg, so 2 Hz at ratio 0.7
  // gives a stiffness of about 158 and a damping of about 17.6.
  def.stiffness = 0;
  def.damping = 0;
  if (frequency_ > 0)
    b2LinearStiffness(def.stiffness, def.damping, frequency_, damping_ratio_, own, connected);
  return world()->box2d().CreateJoint(&def);
}

void WheelJoint::set_limits(float lower, float upper) {
  if (!check_finite(lower, "lower translation") || !check_finite(upper, "upper translation")) return;
  // Box2D asserts that lower does not exceed upper, so (0.5, -0.2) becomes -0.2 to 0.5.
  if (lower > upper) std::swap(lower, upper);
  lower_translation_ = lower;
  upper_translation_ = upper;
  if (joint_) static_cast<b2WheelJoint*>(joint_)->SetLimits(lower, upper);
}

void WheelJoint::set_use_limits(bool on) {
  use_limits_ = on;
  if (joint_) static_cast<b2WheelJoint*>(joint_)->EnableLimit(on);
}

// Recomputes both values when either setting changes, since damping depends on the frequency too;
// it uses the masses the bodies have at this moment.
void WheelJoint::apply_spring() {
  if (!joint_) return;
  float stiffness = 0, damping = 0;
  if (frequency_ > 0)
    b2LinearStiffness(stiffness, damping, frequency_, damping_ratio_, joint_->GetBodyA(), joint_->GetBodyB());
  wheel(joint_)->SetStiffness(stiffness);
  wheel(joint_)->SetDamping(damping);
}

void WheelJoint::set_axis(Vec2 local_axis) {
  if (!check_finite(local_axis, "axis")) return;
  // A zero vector has no direction to normalise; (0, 3) is kept as (0, 1).
  if (!(local_axis.length() > 0)) {
    warningf("WheelJoint on {}: refused an axis of length 0", node().name());
    return;
  }
  axis_ = local_axis.normalized();
  remake();
}

void WheelJoint::set_frequency(float hertz) {
  if (!check_finite(hertz, "frequency")) return;
  if (hertz < 0) {
    warningf("WheelJoint on {}: refused the frequency {}", node().name(), hertz);
    return;
  }
  frequency_ = hertz;
  apply_spring();
}

void WheelJoint::set_damping_ratio(float ratio) {
  if (!check_finite(ratio, "damping ratio")) return;
  if (ratio < 0) {
    warningf("WheelJoint on {}: refused the damping ratio {}", node().name(), ratio);
    return;
  }
  damping_ratio_ = ratio;
  apply_spring();
}

void WheelJoint::set_use_motor(bool on) {
  use_motor_ = on;
  if (joint_) wheel(joint_)->EnableMotor(on);
}

void WheelJoint::set_motor_speed(float degrees_per_second) {
  if (!check_finite(degrees_per_second, "motor speed")) return;
  motor_speed_ = degrees_per_second;
  if (joint_) wheel(joint_)->SetMotorSpeed(degrees_per_second * kDegToRad);
}

void WheelJoint::set_max_motor_torque(float newton_metres) {
  if (!check_finite(newton_metres, "motor torque")) return;
  if (newton_metres < 0) {
    warningf("WheelJoint on {}: refused the motor torque {}", node().name(), newton_metres);
    return;
  }
  max_motor_torque_ = newton_metres;
  if (joint_) wheel(joint_)->SetMaxMotorTorque(newton_metres);
}

float WheelJoint::joint_translation() const {
  return joint_ ? wheel(joint_)->GetJointTranslation() : 0.0f;
}

float WheelJoint::joint_speed() const {
  return joint_ ? wheel(joint_)->GetJointAngularSpeed() * kRadToDeg : 0.0f;
}

}  // namespace tv
