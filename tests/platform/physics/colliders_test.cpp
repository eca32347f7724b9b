// Collider shapes and materials, body kinds, and the world's settings.
#include <gtest/gtest.h>

#include "physics_scene.h"

namespace {

using tvtest::PhysicsScene;

// A capsule of size 0.5 by 2 has round ends of radius 0.25. Standing, its centre rests at y = 1;
// lying, at 0.25.
TEST(Colliders, CapsuleRestsOnItsRoundEndAndIsHitWhereItIs) {
  PhysicsScene s;
  s.ground();
  tv::Node& standing = s.node("Standing", {0, 2});
  // Without this the capsule could tip over on its round end and the expected height would not
  // hold.
  standing.add<tv::RigidBody>().set_constraints(tv::kFreezeRotation);
  auto& capsule = standing.add<tv::CapsuleCollider>();
  capsule.set_size({0.5f, 2});
  EXPECT_EQ(capsule.fixtures().size(), 3u);  // two circles and a box
  tv::Node& lying = s.node("Lying", {5, 2});
  lying.add<tv::RigidBody>();
  lying.add<tv::CapsuleCollider>(tv::Vec2{2, 0.5f}, tv::CapsuleDirection::Horizontal);
  s.steps(100);
  EXPECT_NEAR(standing.position().y, 1.0f, 0.02f);
  EXPECT_NEAR(lying.position().y, 0.25f, 0.02f);
  auto side = s.world().raycast({-3, 1}, {1, 0}, 10);
  ASSERT_TRUE(side);
  EXPECT_NEAR(side->point.x, -0.25f, 0.01f);
  // The round end: a ray just inside the radius from the top meets it lower than the top.
  auto top = s.world().raycast({0.2f, 5}, {0, -1}, 10);
  ASSERT_TRUE(top);
  // The upper circle's centre is at y = 1.75, so at x = 0.2 the surface is at 1.75 + sqrt(0.0625 -
  // 0.04) = 1.90. A box-shaped top would be hit at 2.
  EXPECT_LT(top->point.y, 1.99f);
  EXPECT_GT(top->point.y, 1.75f);
}

TEST(Colliders, BouncinessAndFriction) {
  PhysicsScene s;
  s.ground();
  tv::Node& dull = s.ball("Dull", {-3, 3}, 0.3f);
  tv::Node& bouncy = s.ball("Bouncy", {3, 3}, 0.3f);
  bouncy.get<tv::Collider>()->set_bounciness(0.9f);
  float highest = 0;
  // Heights count from the first upward movement on; otherwise the drop height of 3 would pass as
  // the bounce.
  bool landed = false;
  for (int i = 0; i < 150; ++i) {
    s.steps(1);
    if (bouncy.get<tv::RigidBody>()->velocity().y > 0) landed = true;
    if (landed) highest = std::max(highest, bouncy.position().y);
  }
  EXPECT_GT(highest, 2.0f);
  EXPECT_NEAR(dull.position().y, 0.3f, 0.02f);

  // Sliding boxes: the one without friction keeps going.
  PhysicsScene t;
  t.ground();
  tv::Node& rough = t.box("Rough", {-3, 0.5f});
  tv::Node& slick = t.box("Slick", {3, 0.5f});
  slick.get<tv::Collider>()->set_friction(0);
  // Both boxes start at the same speed, so friction alone sets them apart.
  for (tv::Node* n : {&rough, &slick}) n->get<tv::RigidBody>()->set_velocity({5, 0});
  t.steps(100);
  EXPECT_LT(rough.get<tv::RigidBody>()->velocity().x, 0.1f);
  EXPECT_NEAR(slick.get<tv::RigidBody>()->velocity().x, 5.0f, 0.05f);
}

TEST(Colliders, KinematicBodyPushesAndIgnoresGravity) {
  PhysicsScene s;
  tv::Node& pusher = s.box("Pusher", {-2, 0.5f});
  auto* rb = pusher.get<tv::RigidBody>();
  rb->set_type(tv::BodyType::Kinematic);
  rb->set_velocity({2, 0});
  s.ground();
  tv::Node& crate = s.box("Crate", {0, 0.5f});
  s.steps(100);
  EXPECT_NEAR(pusher.position().y, 0.5f, 1e-5f);
  // From -2 at speed 2, 100 steps of 0.02 seconds cover 4 units and end at 2. The crate in its
  // path does not slow it.
  EXPECT_NEAR(pusher.position().x, 2.0f, 1e-3f);
  EXPECT_GT(crate.position().x, 2.5f);
}

TEST(Colliders, DisableEnableAndRemove) {
  PhysicsScene s;
  s.ground();
  tv::Node& ball = s.ball("Ball", {0, 0.5f});
  auto* col = ball.get<tv::Collider>();
  s.steps(2);
  col->set_enabled(false);
  EXPECT_FALSE(col->in_world());
  s.steps(10);
  EXPECT_LT(ball.position().y, 0.3f);  // falls through
  // Lifted clear first, so that the collider comes back above the ground and not inside it.
  ball.get<tv::RigidBody>()->set_position({0, 2});
  col->set_enabled(true);
  EXPECT_TRUE(col->in_world());
  s.steps(100);
  EXPECT_NEAR(ball.position().y, 0.5f, 0.02f);
  // remove() takes the collider out of the world at once, but the object lives until the next
  // step. The plain pointer is valid up to there, and the weak one shows when the object has gone.
  tv::Weak<tv::Collider> weak(col);
  col->remove();
  EXPECT_FALSE(col->in_world());
  col->set_enabled(true);  // a removed collider stays out
  EXPECT_FALSE(col->in_world());
  s.steps(1);
  EXPECT_FALSE(weak);
}

TEST(World, SettingsAndRefusals) {
  PhysicsScene s;
  tv::Node& ball = s.ball("Ball", {0, 5});
  s.world().set_gravity({0, 0});
  s.steps(20);
  // Exact equality holds because without gravity the ball is not moved at all.
  EXPECT_EQ(ball.position().y, 5.0f);
  s.world().set_gravity({3, 0});
  s.steps(20);
  EXPECT_GT(ball.position().x, 0.2f);
  // Each of the four bad calls must log one line and leave the old value in place, so gravity
  // stays at 3 after the NaN.
  tv::LogCapture log;
  s.world().set_velocity_iterations(0);
  s.world().set_position_iterations(-1);
  s.world().set_gravity({std::nanf(""), 0});
  s.world().set_layer_collision(40, 1, true);
  EXPECT_EQ(log.lines().size(), 4u);
  EXPECT_EQ(s.world().velocity_iterations(), 8);
  EXPECT_EQ(s.world().position_iterations(), 3);
  EXPECT_EQ(s.world().gravity().x, 3.0f);
  // A valid value is still accepted after the refusals.
  s.world().set_velocity_iterations(12);
  EXPECT_EQ(s.world().velocity_iterations(), 12);
}

}  // namespace
