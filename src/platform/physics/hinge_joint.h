#pragma once
// A hinge: the anchor of the own body and the connected anchor of the connected body are held
// together; the bodies turn freely about it, within optional angle limits, with an optional motor.
// joint_angle() is the own body's rotation relative to the connected body, minus that angle when
// the joint was made, in degrees counter-clockwise; the limits bound it.
#include "platform/physics/joint.h"

namespace tv {

class HingeJoint : public Joint {
 public:
  float joint_angle() const;  // degrees
  float joint_speed() const;  // degrees per second

  bool use_limits() const { return use_limits_; }
  float lower_angle() const { return lower_angle_; }
  float upper_angle() const { return upper_angle_; }
  // Degrees; lower <= upper.
  void set_limits(float lower_degrees, float upper_degrees);
  void set_use_limits(bool on);

  bool use_motor() const { return use_motor_; }
  void set_use_motor(bool on);
  float motor_speed() const { return motor_speed_; }
  void set_motor_speed(float degrees_per_second);  // own relative to connected
  float max_motor_torque() const { return max_motor_torque_; }
  void set_max_motor_torque(float newton_metres);

 protected:
  b2Joint* create_joint(b2Body* own, b2Body* connected, Vec2 anchor, Vec2 connected_anchor,
                        bool fresh) override;

 private:
  bool use_limits_ = false;
  float lower_angle_ = 0, upper_angle_ = 0;
  bool use_motor_ = false;
  float motor_speed_ = 0;
  float max_motor_torque_ = 10000;
  float reference_angle_ = 0;  // radians
};

}  // namespace tv
