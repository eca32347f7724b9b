// Hinge and wheel joints: anchors, the stretch that the game's break test reads, limits, motors,
// suspension, and joints going with their bodies.
#include <gtest/gtest.h>

#include "physics_scene.h"

namespace {

using tvtest::PhysicsScene;

float separation(const tv::Joint& j) {
  return tv::distance(j.world_anchor(), j.world_connected_anchor());
}

TEST(HingeJoint, AnchorsStartTogetherAndMoveWithTheirBodies) {
  PhysicsScene s;
  tv::Node& torso = s.box("pTORSO", {0, 5}, {0.6f, 1});
  torso.get<tv::RigidBody>()->set_constraints(tv::kFreezeAll);
  tv::Node& arm = s.box("pTopArm1", {0.5f, 4.8f}, {0.2f, 0.6f});
  auto& hinge = arm.add<tv::HingeJoint>();
  hinge.set_connected_body(torso.get<tv::RigidBody>());
  hinge.set_anchor({0, 0.25f});
  ASSERT_TRUE(hinge.exists());
  // The connected anchor was worked out so that both start at the same world point.
  EXPECT_NEAR(hinge.world_anchor().x, 0.5f, 1e-5f);
  EXPECT_NEAR(hinge.world_anchor().y, 5.05f, 1e-5f);
  EXPECT_NEAR(hinge.connected_anchor().x, 0.5f, 1e-5f);
  EXPECT_NEAR(hinge.connected_anchor().y, 0.05f, 1e-5f);
  EXPECT_LT(separation(hinge), 1e-5f);
  arm.get<tv::RigidBody>()->set_velocity({2, 0});
  s.steps(30);
  // The arm swings about the anchor.
  EXPECT_GT(std::fabs(arm.rotation()), 1.0f);
  EXPECT_LT(separation(hinge), 0.01f);
  EXPECT_NEAR(hinge.world_connected_anchor().y, 5.05f, 1e-4f);
}

TEST(HingeJoint, AnchorsPartUnderLoadAndTheStretchReadsIt) {
  // A light chain with a heavy weight, yanked hard: the game's stretch test (BreakDist 0.5) must
  // see the anchors part, and see them together at rest.
  PhysicsScene s;
  tv::Node& top = s.node("Top", {0, 10});
  top.add<tv::RigidBody>(tv::BodyType::Static);
  tv::RigidBody* above = top.get<tv::RigidBody>();
  std::vector<tv::HingeJoint*> joints;
  for (int i = 1; i <= 5; ++i) {
    tv::Node& link = s.box("Link" + std::to_string(i), {0, 10 - 0.5f * i}, {0.1f, 0.5f});
    auto& hinge = link.add<tv::HingeJoint>();
    hinge.set_connected_body(above);
    hinge.set_anchor({0, 0.25f});
    link.get<tv::RigidBody>()->set_mass(i == 5 ? 20.0f : 1.0f);
    above = link.get<tv::RigidBody>();
    joints.push_back(&hinge);
  }
  s.steps(200);
  float at_rest = 0;
  for (auto* j : joints) at_rest = std::max(at_rest, separation(*j));
  EXPECT_LT(at_rest, 0.05f);
  EXPECT_GT(at_rest, 0.0f);  // a heavy load does stretch the chain a little
  above->add_impulse({0, -20 * 100.0f});
  float most = 0;
  for (int i = 0; i < 5; ++i) {
    s.steps(1);
    for (auto* j : joints) most = std::max(most, separation(*j));
  }
  EXPECT_GT(most, 0.5f);
}

TEST(HingeJoint, LimitsAndMotor) {
  PhysicsScene s;
  tv::Node& base = s.node("Base", {0, 0});
  base.add<tv::RigidBody>(tv::BodyType::Static);
  tv::Node& arm = s.box("Arm", {1, 0}, {2, 0.2f});
  auto& hinge = arm.add<tv::HingeJoint>();
  hinge.set_connected_body(base.get<tv::RigidBody>());
  hinge.set_anchor({-1, 0});
  hinge.set_limits(-30, 45);
  hinge.set_use_limits(true);
  s.steps(100);
  // Gravity pulls the arm down to the lower limit.
  EXPECT_NEAR(hinge.joint_angle(), -30.0f, 1.0f);
  EXPECT_NEAR(arm.rotation(), -30.0f, 1.0f);
  hinge.set_use_limits(false);
  arm.get<tv::RigidBody>()->set_gravity_scale(0);
  hinge.set_use_motor(true);
  hinge.set_max_motor_torque(1000);
  hinge.set_motor_speed(90);
  s.steps(20);
  EXPECT_NEAR(hinge.joint_speed(), 90.0f, 0.5f);
  EXPECT_NEAR(arm.get<tv::RigidBody>()->angular_velocity(), 90.0f, 0.5f);
}

TEST(HingeJoint, WithoutAConnectedBodyHoldsAWorldPoint) {
  PhysicsScene s;
  tv::Node& lamp = s.box("Lamp", {0, 4}, {0.2f, 1});
  auto& hinge = lamp.add<tv::HingeJoint>();
  hinge.set_anchor({0, 0.5f});
  EXPECT_NEAR(hinge.world_connected_anchor().y, 4.5f, 1e-5f);
  s.steps(50);
  EXPECT_NEAR(lamp.position().y, 4.0f, 0.01f);
}

TEST(WheelJoint, SuspensionSagsAlongTheAxisAndTheMotorTurnsTheWheel) {
  PhysicsScene s;
  s.ground();
  tv::Node& chassis = s.box("Scooter", {0, 1.2f}, {2, 0.3f});
  chassis.get<tv::RigidBody>()->set_mass(20);
  std::vector<tv::WheelJoint*> joints;
  for (float x : {-0.8f, 0.8f}) {
    tv::Node& wheel = s.ball(x < 0 ? "BackWheel" : "FrontWheel", {x, 0.4f}, 0.4f);
    auto& j = chassis.add<tv::WheelJoint>();
    j.set_connected_body(wheel.get<tv::RigidBody>());
    j.set_anchor({x, -0.8f});
    j.set_frequency(4);
    j.set_damping_ratio(0.7f);
    joints.push_back(&j);
  }
  s.steps(100);
  // The chassis weight compresses the springs: the wheels ride up the axis, the chassis stays level.
  for (auto* j : joints) {
    EXPECT_GT(j->joint_translation(), 0.01f);
    EXPECT_LT(j->joint_translation(), 0.5f);
  }
  EXPECT_NEAR(chassis.rotation(), 0.0f, 0.5f);
  joints[0]->set_use_motor(true);
  joints[0]->set_max_motor_torque(500);
  joints[0]->set_motor_speed(-360);
  s.steps(100);
  EXPECT_GT(chassis.position().x, 2.0f);  // driven to the right (clockwise wheel)
}

TEST(Joint, GoesWithEitherBody) {
  PhysicsScene s;
  tv::Node& a = s.box("A", {0, 5});
  tv::Node& b = s.box("B", {1.5f, 5});
  auto& hinge = b.add<tv::HingeJoint>();
  hinge.set_connected_body(a.get<tv::RigidBody>());
  tv::Weak<tv::Joint> weak(&hinge);
  s.steps(1);
  ASSERT_TRUE(hinge.exists());
  s.engine().destroy(a);  // the connected body's node
  s.steps(1);
  EXPECT_FALSE(weak);
  // A body switched off only rests its joints.
  tv::Node& c = s.box("C", {4, 5});
  auto& hinge2 = c.add<tv::HingeJoint>();
  hinge2.set_connected_body(b.get<tv::RigidBody>());
  b.set_active(false);
  s.steps(1);
  b.set_active(true);
  s.steps(1);
  EXPECT_TRUE(hinge2.exists());
  // destroy() waits for the end of the frame.
  hinge2.destroy();
  EXPECT_TRUE(hinge2.exists());
  tv::Weak<tv::Joint> weak2(&hinge2);
  s.steps(1);
  EXPECT_FALSE(weak2);
}

}  // namespace
