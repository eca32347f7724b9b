#pragma once
// A wheel: the own body is the chassis, the connected body the wheel. The wheel's connected anchor
// slides along the axis through the chassis anchor (a spring of the given frequency and damping
// ratio pulls it back) and the wheel turns freely, with an optional motor.
#include "platform/physics/joint.h"

namespace tv {

class WheelJoint : public Joint {
 public:
  // In the own body's local space; default (0, 1), the chassis' up.
  Vec2 axis() const { return axis_; }
  void set_axis(Vec2 local_axis);
  // Hertz; 0 lets the wheel slide along the axis with no spring. Default 2.
  float frequency() const { return frequency_; }
  void set_frequency(float hertz);
  // 0 no damping, 1 critical. Default 0.7.
  float damping_ratio() const { return damping_ratio_; }
  void set_damping_ratio(float ratio);

  // Travel limits of the suspension along the axis, world units (lower <= 0 <= upper).
  bool use_limits() const { return use_limits_; }
  float lower_translation() const { return lower_translation_; }
  float upper_translation() const { return upper_translation_; }
  void set_limits(float lower, float upper);
  void set_use_limits(bool on);

  bool use_motor() const { return use_motor_; }
  void set_use_motor(bool on);
  float motor_speed() const { return motor_speed_; }
  void set_motor_speed(float degrees_per_second);  // wheel relative to chassis
  float max_motor_torque() const { return max_motor_torque_; }
  void set_max_motor_torque(float newton_metres);

  // Along the axis, world units; the wheel's spin relative to the chassis, degrees per second.
  float joint_translation() const;
  float joint_speed() const;

 protected:
  b2Joint* create_joint(b2Body* own, b2Body* connected, Vec2 anchor, Vec2 connected_anchor,
                        bool fresh) override;

 private:
  void apply_spring();

  Vec2 axis_{0, 1};
  float frequency_ = 2;
  float damping_ratio_ = 0.7f;
  bool use_limits_ = false;
  float lower_translation_ = 0, upper_translation_ = 0;
  bool use_motor_ = false;
  float motor_speed_ = 0;
  float max_motor_torque_ = 10000;
};

}  // namespace tv
