// Bodies drawn between physics steps: the node shows the blend of the last two step poses while a
// frame is drawn and is back at the step pose for the game's code.
#include <gtest/gtest.h>

#include "platform/physics/physics.h"
#include "support/headless.h"

namespace {

TEST(Interpolation, NodeShowsTheBlendWhileDrawingAndTheStepPoseOtherwise) {
  tvtest::HeadlessOptions o;
  o.fixed_dt = 1.0 / 60.0;  // three frames for every two 0.02 s steps
  o.open_display = false;
  tvtest::Headless h(o);
  auto& world = h.engine().add_module<tv::PhysicsWorld>(h.engine());
  world.set_gravity({0, 0});
  h.empty_scene();
  tv::Node& n = h.engine().create_node("Ball");
  auto& body = n.add<tv::RigidBody>();
  body.set_interpolate(true);
  n.add<tv::CircleCollider>(0.5f);
  tv::Node& plain = h.engine().create_node("Plain");
  auto& plain_body = plain.add<tv::RigidBody>();
  plain.add<tv::CircleCollider>(0.5f);
  plain.set_position({0, 5});
  h.frames(1);
  body.set_velocity({6, 0});
  plain_body.set_velocity({6, 0});

  int blended = 0;
  for (int frame = 0; frame < 12; ++frame) {
    h.frames(1);
    float alpha = h.engine().clock().fixed_alpha();
    tv::Vec2 step = body.step_position();
    ASSERT_EQ(n.position().x, step.x) << "game code sees the step pose";
    world.animate();
    EXPECT_NEAR(n.position().x, body.interpolated_position(alpha).x, 1e-5f);
    EXPECT_EQ(plain.position().x, plain_body.step_position().x) << "only marked bodies blend";
    if (alpha > 0.01f) {
      ++blended;
      EXPECT_LT(n.position().x, step.x);
    }
    world.end_of_frame();
    EXPECT_EQ(n.position().x, step.x);
  }
  EXPECT_GT(blended, 0);

  // A node moved by game code keeps that pose: the next step takes it over.
  world.animate();
  n.set_position({-3, 0});
  world.end_of_frame();
  EXPECT_EQ(n.position().x, -3);
  h.frames(1);
  EXPECT_NEAR(body.step_position().x, -3 + 6 * 0.02f, 0.2f);
}

}  // namespace
