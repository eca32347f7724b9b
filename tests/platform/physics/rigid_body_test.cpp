// Rigid bodies: pose kept in step with the node, constraints, impulse units, mass, drags,
// switching off, colliders finding their body, and bad numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "physics_scene.h"

namespace {

using tvtest::PhysicsScene;

// The body alone moves the node here: game code never touches the pose after creation, so all
// positions compared below come from the steps. The comparisons between node, body and step pose
// are exact because the same numbers should be handed on, not computed again.
TEST(RigidBody, DrivesItsNodeAndKeepsTheLastTwoStepPoses) {
  PhysicsScene s;
  tv::Node& ball = s.ball("Ball", {1, 10});
  auto* rb = ball.get<tv::RigidBody>();
  s.steps(10);
  EXPECT_LT(ball.position().y, 10.0f);
  EXPECT_EQ(ball.position(), rb->position());
  EXPECT_EQ(rb->step_position(), rb->position());
  EXPECT_LT(rb->step_position().y, rb->previous_position().y);
  // One step of free fall between the two poses.
  float dy = rb->previous_position().y - rb->step_position().y;
  // A step lasts 0.02 s, and the minus turns the negative falling speed into a positive drop. The
  // velocity read here is the one after the step, so this holds only if the position was advanced
  // with the updated velocity. At a gravity near 10, the older velocity would be off by 10 * 0.02
  // * 0.02 = 0.004, forty times the tolerance.
  EXPECT_NEAR(dy, -rb->velocity().y * 0.02f, 1e-4f);
  tv::Vec2 half = rb->interpolated_position(0.5f);
  EXPECT_NEAR(half.y, (rb->previous_position().y + rb->step_position().y) / 2, 1e-5f);
  // The two ends must give the stored poses exactly, without rounding from the blend: 1 is the
  // latest step, 0 the one before it.
  EXPECT_EQ(rb->interpolated_position(1.0f), rb->step_position());
  EXPECT_EQ(rb->interpolated_position(0.0f), rb->previous_position());
}

TEST(RigidBody, RotationIsInDegreesCounterClockwise) {
  PhysicsScene s;
  tv::Node& box = s.box("Box", {0, 0});
  auto* rb = box.get<tv::RigidBody>();
  // With gravity and drag out of the way nothing changes the spin, so 50 steps of 0.02 s make one
  // second and exactly a quarter turn.
  rb->set_gravity_scale(0);
  rb->set_angular_drag(0);
  rb->set_angular_velocity(90);  // a quarter turn per second
  s.steps(50);
  EXPECT_NEAR(box.rotation(), 90.0f, 0.01f);
  EXPECT_NEAR(rb->rotation(), 90.0f, 0.01f);
  EXPECT_NEAR(rb->angular_velocity(), 90.0f, 1e-3f);
  // A counter-clockwise quarter turn takes the node's x axis to world up. A flipped sign would
  // give -1 here even if both rotation values agreed with each other.
  EXPECT_NEAR(box.transform_direction({1, 0}).y, 1.0f, 1e-3f);
}

TEST(RigidBody, NodeMovedByGameCodeMovesTheBody) {
  PhysicsScene s;
  tv::Node& holder = s.node("PlayerHolder", {0, 0});
  tv::Node& ball = s.node("Ball", {0, 5}, &holder);
  auto& rb = ball.add<tv::RigidBody>();
  ball.add<tv::CircleCollider>();
  rb.set_gravity_scale(0);
  // Stepping first gives the body two poses of its own, so the later check shows that a teleport
  // overwrites both of them and not just the newest.
  s.steps(2);
  // The pose is set on the node, not the body. The body is compared only after the next step,
  // which is where it picks up the change.
  ball.set_position({7, 3});
  ball.set_rotation(30);
  s.steps(1);
  EXPECT_NEAR(rb.position().x, 7.0f, 1e-5f);
  EXPECT_NEAR(rb.position().y, 3.0f, 1e-5f);
  EXPECT_NEAR(rb.rotation(), 30.0f, 1e-4f);
  // A teleport leaves nothing to interpolate across.
  EXPECT_EQ(rb.previous_position(), rb.step_position());
  // Moving the parent carries the child body along.
  holder.set_position({-10, 0});
  // The child was at x = 7 and the parent moved by -10, so the body belongs at -3 although nobody
  // set the ball's own position.
  s.steps(1);
  EXPECT_NEAR(rb.position().x, -3.0f, 1e-4f);
  EXPECT_NEAR(ball.position().x, -3.0f, 1e-4f);
  // The world sees it there.
  auto hit = s.world().raycast({-3, 10}, {0, -1});
  // The ray falls from y = 10 at x = -3, so a hit proves that the collision shape moved too, not
  // just the reported pose. It must be an assertion because the hit is dereferenced next.
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->node, &ball);
}

TEST(RigidBody, ChildBodiesFollowTheirOwnBodyNotTheParentBody) {
  PhysicsScene s;
  s.ground();
  tv::Node& scooter = s.box("Scooter", {0, 3}, {2, 0.4f});
  tv::Node& sprite = s.node("Sprite", {0, 3}, &scooter);
  tv::Node& wheel = s.node("BackWheel", {-1, 2.5f}, &sprite);
  wheel.add<tv::RigidBody>();
  wheel.add<tv::CircleCollider>().set_radius(0.3f);
  auto& joint = scooter.add<tv::WheelJoint>();
  joint.set_connected_body(wheel.get<tv::RigidBody>());
  // Counted from the scooter's centre at (0, 3), the anchor lands on (-1, 2.5), the wheel's
  // starting point, so the joint begins without any stretch to correct.
  joint.set_anchor({-1, -0.5f});
  // 150 steps are three seconds, enough for the fall and the bouncing of the joint to settle
  // before the resting height is checked.
  s.steps(150);
  // Everything rests on the ground, each node where its own body is.
  auto* wrb = wheel.get<tv::RigidBody>();
  // Through the parents' transforms the node reads back its body's pose to the last bits.
  EXPECT_NEAR(wheel.position().x, wrb->position().x, 1e-5f);
  EXPECT_NEAR(wheel.position().y, wrb->position().y, 1e-5f);
  // The wheel's radius is 0.3, so its centre rests 0.3 above a ground surface at y = 0. A wheel
  // moved a second time by its parents' motion would end up elsewhere.
  EXPECT_NEAR(wheel.position().y, 0.3f, 0.02f);
  EXPECT_EQ(scooter.position(), scooter.get<tv::RigidBody>()->position());
  // The collider must pick the body on its own node, although the scooter further up the tree has
  // one as well.
  EXPECT_EQ(wheel.get<tv::Collider>()->attached_body(), wrb);
}

TEST(RigidBody, ColliderWithoutABodyIsStaticAndFollowsItsNode) {
  PhysicsScene s;
  tv::Node& wall = s.node("Wall", {0, 0});
  auto& box = wall.add<tv::BoxCollider>();
  EXPECT_EQ(box.attached_body(), nullptr);
  EXPECT_TRUE(box.in_world());
  wall.set_position({5, 0});
  s.steps(1);
  // Each ray is 10 long and starts at y = 5, so it passes right through the height of the wall.
  // The second one checks that the shape left its old place.
  EXPECT_TRUE(s.world().raycast({5, 5}, {0, -1}, 10));
  EXPECT_FALSE(s.world().raycast({0, 5}, {0, -1}, 10));
}

TEST(RigidBody, NodeSwitchedOffTakesTheBodyOutAndBack) {
  PhysicsScene s;
  tv::Node& ball = s.ball("Ball", {0, 5});
  s.steps(5);
  float y = ball.position().y;
  ball.set_active(false);
  s.steps(10);
  EXPECT_EQ(ball.position().y, y);
  // No step runs between a switch and the ray that follows it, so leaving and re-entering the
  // world must take effect at once.
  EXPECT_FALSE(s.world().raycast({0, 10}, {0, -1}));
  ball.set_active(true);
  EXPECT_TRUE(s.world().raycast({0, 10}, {0, -1}));
  s.steps(2);
  EXPECT_LT(ball.position().y, y);
  // The same with the simulation switch.
  auto* rb = ball.get<tv::RigidBody>();
  // Here the node stays active and only the body stops taking part. The height is compared
  // exactly, since a body that is not simulated may not drift at all.
  rb->set_simulated(false);
  y = ball.position().y;
  s.steps(3);
  EXPECT_EQ(ball.position().y, y);
  rb->set_simulated(true);
  s.steps(1);
  EXPECT_LT(ball.position().y, y);
}

struct ConstraintCase {
  const char* name;
  int constraints;
  // True means that the part stays free, the opposite sense of the freeze bits in the field above.
  bool x_moves, y_moves, turns;
};

class Constraints : public ::testing::TestWithParam<ConstraintCase> {};

TEST_P(Constraints, HoldExactlyTheFrozenParts) {
  const ConstraintCase& c = GetParam();
  PhysicsScene s;
  tv::Node& box = s.box("Box", {0, 5});
  auto* rb = box.get<tv::RigidBody>();
  s.steps(1);
  // Every part gets a speed before the constraints are set, so a zero read afterwards comes from
  // the freezing and not from a body that was still.
  rb->set_velocity({3, 3});
  rb->set_angular_velocity(200);
  rb->set_constraints(c.constraints);
  // At once: the frozen parts of the velocity are zero.
  EXPECT_EQ(rb->velocity().x == 0, !c.x_moves);
  EXPECT_EQ(rb->velocity().y == 0, !c.y_moves);
  EXPECT_EQ(rb->angular_velocity() == 0, !c.turns);
  tv::Vec2 p0 = rb->position();
  float r0 = rb->rotation();
  // Fresh impulses at every step push against the frozen parts, so clearing the velocity once,
  // when the constraints are set, is not enough to pass.
  for (int i = 0; i < 30; ++i) {
    rb->add_impulse({0.5f, 0.5f});
    rb->add_angular_impulse(0.2f);
    s.steps(1);
  }
  tv::Vec2 p1 = rb->position();
  float r1 = rb->rotation();
  EXPECT_EQ(std::fabs(p1.x - p0.x) > 0.1f, c.x_moves) << p1.x;
  EXPECT_EQ(std::fabs(p1.y - p0.y) > 0.1f, c.y_moves) << p1.y;
  EXPECT_EQ(std::fabs(r1 - r0) > 1.0f, c.turns) << r1;
  // The comparison above only tells more than 0.1 from less. A frozen part has to stay ten times
  // closer than that, so a slow creep also fails.
  if (!c.x_moves) {
    EXPECT_NEAR(p1.x, p0.x, 0.01f);
  }
  if (!c.y_moves) {
    EXPECT_NEAR(p1.y, p0.y, 0.01f);
  }
  if (!c.turns) {
    EXPECT_NEAR(r1, r0, 0.01f);
  }
  // Released, it moves freely again.
  rb->set_constraints(tv::kFreezeNone);
  // If y was frozen, the body starts from rest here, and gravity alone has to move it within five
  // steps.
  s.steps(5);
  EXPECT_NE(rb->position().y, p1.y);
}

// The combined cases check that the bits can be joined freely. Each name becomes the suffix of a
// test name, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Physics, Constraints,
    ::testing::Values(ConstraintCase{"None", tv::kFreezeNone, true, true, true},
                      ConstraintCase{"X", tv::kFreezePositionX, false, true, true},
                      ConstraintCase{"Y", tv::kFreezePositionY, true, false, true},
                      ConstraintCase{"Rotation", tv::kFreezeRotation, true, true, false},
                      ConstraintCase{"XRotation", tv::kFreezePositionX | tv::kFreezeRotation, false, true,
                                     false},
                      ConstraintCase{"Position", tv::kFreezePosition, false, false, true},
                      ConstraintCase{"All", tv::kFreezeAll, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RigidBody, FrozenBodyHoldsAHangingChainInPlace) {
  // Spikes pin a limb with all constraints: the rest of the ragdoll hangs from it.
  PhysicsScene s;
  tv::Node& pin = s.box("Pin", {0, 5}, {0.4f, 0.4f});
  pin.get<tv::RigidBody>()->set_constraints(tv::kFreezeAll);
  tv::RigidBody* above = pin.get<tv::RigidBody>();
  for (int i = 1; i <= 4; ++i) {
    // The centres are 0.6 apart and each hinge sits 0.3 above its link's centre, halfway to the
    // one before. Link 1 is at y = 4.4 with its hinge at 4.7.
    tv::Node& link = s.box("Link" + std::to_string(i), {0, 5 - 0.6f * i}, {0.2f, 0.5f});
    auto& hinge = link.add<tv::HingeJoint>();
    hinge.set_connected_body(above);
    hinge.set_anchor({0, 0.3f});
    // Four links of mass 5 hang from a pin of 0.4 * 0.4 = 0.16 at density 1, a ratio at which a
    // pin of finite mass would be dragged along.
    link.get<tv::RigidBody>()->set_mass(5);
    above = link.get<tv::RigidBody>();
  }
  // After the loop this names the lowest link. The impulse gives it 20 / 5 = 4 units per second
  // sideways, so the chain swings and pulls on the pin from changing directions.
  above->add_impulse({20, 0});
  s.steps(100);
  EXPECT_NEAR(pin.position().x, 0.0f, 0.01f);
  EXPECT_NEAR(pin.position().y, 5.0f, 0.01f);
  EXPECT_NEAR(pin.rotation(), 0.0f, 0.1f);
}

TEST(RigidBody, AngularImpulseGivesTheDocumentedSpin) {
  PhysicsScene s;
  tv::Node& box = s.box("Box", {0, 0}, {1, 2});
  auto* rb = box.get<tv::RigidBody>();
  rb->set_gravity_scale(0);
  // Density 1: mass = area = 2; inertia about the centre = m (w^2 + h^2) / 12.
  EXPECT_NEAR(rb->mass(), 2.0f, 1e-4f);
  // This is 10 / 12 = 0.833, so an impulse of 0.5 adds 0.6 rad/s or about 34.4 deg/s, and -2 adds
  // about -137.5 deg/s.
  const float inertia = 2.0f * (1 + 4) / 12.0f;
  EXPECT_NEAR(rb->inertia(), inertia, 1e-4f);
  for (float impulse : {0.5f, -2.0f}) {
    // The second impulse acts on a body already spinning from the first, so only the difference is
    // compared. No step runs, because impulses change the velocity at once.
    float before = rb->angular_velocity();
    rb->add_angular_impulse(impulse);
    // change of angular velocity [deg/s] = impulse / inertia * 180 / pi
    EXPECT_NEAR(rb->angular_velocity() - before, impulse / inertia * 180.0f / tv::kPi, 1e-2f);
  }
  // Linear: change of velocity = impulse / mass, at the centre of mass (no spin).
  rb->set_angular_velocity(0);
  rb->add_impulse({4, -1});
  EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-5f);
  EXPECT_NEAR(rb->velocity().y, -0.5f, 1e-5f);
  EXPECT_EQ(rb->angular_velocity(), 0.0f);
}

TEST(RigidBody, MassSetKeepsTheShapeAndStaysAcrossColliderChanges) {
  PhysicsScene s;
  tv::Node& box = s.box("Box", {0, 0}, {1, 2});
  auto* rb = box.get<tv::RigidBody>();
  float inertia = rb->inertia();
  rb->set_mass(rb->mass() * 10);
  EXPECT_NEAR(rb->mass(), 20.0f, 1e-3f);
  EXPECT_NEAR(rb->inertia(), inertia * 10, 1e-3f);
  // A second collider changes the distribution, not the mass the game set.
  tv::Node& tail = s.node("Tail", {3, 0}, &box);
  // The tail has no body of its own, so its collider joins the box's. The centre of mass moving
  // towards x = 3 proves that it did, while the mass stays at 20.
  tail.add<tv::CircleCollider>();
  EXPECT_NEAR(rb->mass(), 20.0f, 1e-3f);
  EXPECT_GT(rb->world_center_of_mass().x, 0.1f);
  // The mass before the body exists is the one set.
  tv::Node& later = s.node("Later", {0, 5});
  // The node is off while the body is set up, so the mass has to be remembered until the node is
  // switched on, and the collider added after it must not replace it.
  later.set_active(false);
  auto& rb2 = later.add<tv::RigidBody>();
  rb2.set_mass(0.5f);
  later.add<tv::CircleCollider>();
  later.set_active(true);
  EXPECT_NEAR(rb2.mass(), 0.5f, 1e-5f);
}

TEST(RigidBody, DragsAndGravityScale) {
  PhysicsScene s;
  // The balls start 5 apart with no ground below, so nothing but gravity and drag acts on them
  // during the half second.
  tv::Node& a = s.ball("A", {0, 100});
  tv::Node& b = s.ball("B", {5, 100});
  tv::Node& c = s.ball("C", {10, 100});
  b.get<tv::RigidBody>()->set_gravity_scale(5.5f);
  c.get<tv::RigidBody>()->set_linear_drag(0.5f);
  s.steps(25);
  float va = a.get<tv::RigidBody>()->velocity().y;
  EXPECT_NEAR(b.get<tv::RigidBody>()->velocity().y, 5.5f * va, 0.01f);
  // Velocities are negative, so greater means slower. A drag of 0.5 over half a second leaves
  // about 88 percent of the free speed, just past the 90 percent limit.
  EXPECT_GT(c.get<tv::RigidBody>()->velocity().y, va * 0.9f);
  EXPECT_LT(c.get<tv::RigidBody>()->velocity().y, 0.0f);
}

TEST(RigidBody, ScaleChangedAfterCreationResizesTheCollider) {
  // A ball shooter sets a shot ball's scale after instantiating it.
  PhysicsScene s;
  tv::Node& ball = s.ball("Ball", {0, 0.5f}, 0.5f);
  ball.get<tv::RigidBody>()->set_gravity_scale(0);
  s.steps(1);
  ball.set_local_scale({0.5f, 0.5f});
  s.steps(1);
  // x = 0.4 lies inside the old radius of 0.5 but outside the halved one of 0.25. The ray through
  // the centre must then hit the top at 0.5 + 0.25 = 0.75.
  EXPECT_FALSE(s.world().raycast({0.4f, 5}, {0, -1}, 10));
  auto hit = s.world().raycast({0, 5}, {0, -1}, 10);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 0.75f, 1e-3f);
}

TEST(RigidBody, RemovedBodyLeavesItsCollidersStatic) {
  PhysicsScene s;
  tv::Node& box = s.box("Box", {0, 5});
  s.steps(2);
  float y = box.position().y;
  s.engine().destroy(*box.get<tv::RigidBody>());
  s.steps(1);
  ASSERT_NE(box.get<tv::Collider>(), nullptr);
  EXPECT_EQ(box.get<tv::Collider>()->attached_body(), nullptr);
  EXPECT_TRUE(box.get<tv::Collider>()->in_world());
  s.steps(10);
  // A body that kept falling would drop about 0.3 in these eleven steps at a gravity near 10, so a
  // tolerance of 0.1 tells the two apart.
  EXPECT_NEAR(box.position().y, y, 0.1f);
}

TEST(RigidBody, BodyAddedLaterTakesOverStaticColliders) {
  PhysicsScene s;
  tv::Node& n = s.node("Crate", {0, 5});
  auto& col = n.add<tv::BoxCollider>();
  s.steps(1);
  EXPECT_EQ(col.attached_body(), nullptr);
  auto& rb = n.add<tv::RigidBody>();
  // The collider already in the world changes owner as soon as the body is added, with no step in
  // between.
  EXPECT_EQ(col.attached_body(), &rb);
  s.steps(10);
  EXPECT_LT(n.position().y, 5.0f);
}

TEST(RigidBody, WorldIsAtRestOnceEveryMovingBodySleeps) {
  PhysicsScene s;
  s.ground();  // static colliders never count
  tv::Node& box = s.box("Box", {0, 2});
  auto* rb = box.get<tv::RigidBody>();
  s.steps(1);
  EXPECT_EQ(s.world().awake_body_count(), 1);
  // How many steps the box needs to land and fall asleep is not fixed, so the test waits for the
  // condition instead of counting.
  ASSERT_TRUE(s.steps_until([&] { return s.world().awake_body_count() == 0; }));
  EXPECT_FALSE(rb->awake());
  rb->wake_up();
  EXPECT_EQ(s.world().awake_body_count(), 1);
}

TEST(RigidBody, BadNumbersAreRefusedWithOneWarningEach) {
  PhysicsScene s;
  tv::Node& box = s.box("Box", {0, 0});
  auto* rb = box.get<tv::RigidBody>();
  // Valid values come first, so a refused call can be recognised by the old value still being
  // there. The log capture starts after this setup.
  rb->set_velocity({1, 2});
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  tv::LogCapture log;
  rb->set_velocity({nan, 0});
  rb->set_angular_velocity(inf);
  rb->add_impulse({0, inf});
  rb->add_angular_impulse(nan);
  rb->set_mass(nan);
  rb->set_mass(-1);
  rb->set_linear_drag(inf);
  rb->set_gravity_scale(nan);
  rb->set_position({inf, 0});
  box.get<tv::BoxCollider>()->set_size({nan, 1});
  box.get<tv::BoxCollider>()->set_friction(inf);
  EXPECT_FALSE(s.world().raycast({nan, 0}, {0, -1}));
  // Eleven setter and impulse calls plus the ray make twelve, so a bad number that is silently
  // dropped, or one reported twice, changes the count.
  EXPECT_EQ(log.lines().size(), 12u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(rb->velocity(), (tv::Vec2{1, 2}));
  EXPECT_NEAR(rb->mass(), 1.0f, 1e-5f);
  // Stepping gives any bad number that slipped into the body a chance to spread into its pose,
  // where the last two checks would find it.
  s.steps(3);
  EXPECT_TRUE(tv::is_finite(rb->position()));
  EXPECT_TRUE(std::isfinite(rb->rotation()));
}

}  // namespace
