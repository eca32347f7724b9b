// The same scene and the same inputs give bit-identical positions after N steps.
#include <gtest/gtest.h>

#include <cstring>

#include "physics_scene.h"

namespace {

using tv::Vec2;

// Pushes the scooter at fixed steps, as replayed inputs would.
class Inputs : public tv::Component {
 public:
  tv::RigidBody* target = nullptr;
  // Raised before it is compared, so the first fixed update is step 1.
  int step = 0;
  void on_fixed_update() override {
    ++step;
    if (!target) return;
    if (step == 20) target->set_velocity({6, 0});
    // Alternates the direction: step 15 gives +2, step 30 gives -2, step 45 gives +2 again. Step
    // 150 gets both -2 and the upward push below.
    if (step % 15 == 0) target->add_angular_impulse(step % 30 ? 2.0f : -2.0f);
    if (step == 150) target->add_impulse({0, 40});
  }
};

struct Counter : tv::Component {
  // Points to the caller's counter, shared by all the balls. The handlers use it unchecked, so it
  // must be set before the first step.
  int* reports = nullptr;
  void on_collision_begin(const tv::Collision&) override { ++*reports; }
  void on_collision_stay(const tv::Collision&) override { ++*reports; }
};

// Builds a busy scene and returns every body's pose and velocity after `steps` steps.
std::vector<float> run(int steps, int* reports) {
  // Built anew in each call, so no body or contact carries over from one run to the next.
  tvtest::PhysicsScene s;
  s.ground(-2, 200);
  for (int l = 0; l < 6; ++l) {
    tv::Node& line = s.node("Line" + std::to_string(l), {}, nullptr, tvtest::kLayerLine);
    auto stroke = tvtest::wavy_stroke({-10.0f + 6.0f * l, 1.0f + (l % 3)}, 41, 0.2f, 0.8f, 4.0f);
    line.add<tv::PolygonCollider>().set_path(0, tvtest::drawn_line_outline(stroke, 0.1f));
  }
  tv::Node& scooter = s.box("Scooter", {-8, 6}, {1.5f, 0.3f}, tvtest::kLayerPlayer);
  for (float x : {-0.6f, 0.6f}) {
    tv::Node& wheel = s.ball("Wheel", {-8 + x, 5.6f}, 0.25f, tvtest::kLayerPlayer);
    auto& j = scooter.add<tv::WheelJoint>();
    j.set_connected_body(wheel.get<tv::RigidBody>());
    // Relative to the scooter at (-8, 6), this is the wheel's own centre, for example (-8.6, 5.6).
    j.set_anchor({x, -0.4f});
  }
  tv::RigidBody* above = scooter.get<tv::RigidBody>();
  for (int i = 0; i < 4; ++i) {
    tv::Node& limb = s.box("Limb", {-8, 6.5f + 0.5f * i}, {0.2f, 0.45f}, tvtest::kLayerPlayer);
    auto& h = limb.add<tv::HingeJoint>();
    h.set_connected_body(above);
    h.set_anchor({0, -0.25f});
    h.set_limits(-40, 40);
    h.set_use_limits(true);
    // Each limb hangs on the one before it; the first is hinged to the scooter.
    above = limb.get<tv::RigidBody>();
  }
  // Scooter, wheels and limbs share this layer and overlap, so their collisions go off before the
  // first step.
  s.world().set_layer_collision(tvtest::kLayerPlayer, tvtest::kLayerPlayer, true);
  for (int b = 0; b < 12; ++b) {
    tv::Node& ball = s.ball("Ball", {-9.0f + 1.7f * b, 8.0f + 0.3f * (b % 4)}, 0.3f);
    ball.get<tv::Collider>()->set_bounciness(0.4f);
    ball.add<Counter>().reports = reports;
  }
  tv::Node& driver = s.node("Driver");
  driver.add<Inputs>().target = scooter.get<tv::RigidBody>();
  s.steps(steps);
  std::vector<float> state;
  // The visiting order decides the layout of the result, so it too must be the same in both runs.
  s.engine().for_each_node([&](tv::Node& n) {
    if (auto* rb = n.get<tv::RigidBody>()) {
      for (float v : {rb->position().x, rb->position().y, rb->rotation(), rb->velocity().x, rb->velocity().y,
                      rb->angular_velocity(), n.position().x, n.position().y})
        state.push_back(v);
    }
  });
  return state;
}

TEST(Determinism, SameSceneSameInputsSameBits) {
  int reports_a = 0, reports_b = 0;
  std::vector<float> a = run(400, &reports_a);
  std::vector<float> b = run(400, &reports_b);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  // Compares bits, not values: even 0.0 against -0.0 would fail.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  EXPECT_EQ(reports_a, reports_b);
  // Without contacts, equal counts of zero would prove nothing.
  EXPECT_GT(reports_a, 0);
  // And the scene did move.
  std::vector<float> early = run(10, &reports_b);
  // Both runs hold the same bodies, so `early` is as long as `a` and can be read to the same size.
  EXPECT_NE(std::memcmp(a.data(), early.data(), a.size() * sizeof(float)), 0);
}

}  // namespace
