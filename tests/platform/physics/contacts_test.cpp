// Contact reports: begin, stay, end for solid and trigger contacts; what a handler may destroy;
// layer switches and ignored pairs while touching.
#include <gtest/gtest.h>

#include "physics_scene.h"
#include "platform/engine_internal.h"

namespace {

using tvtest::ContactRecorder;
using tvtest::PhysicsScene;
using Journal = std::vector<std::string>;

// Puts bodies into a `PhysicsScene`, advances it by a known number of fixed steps, and compares
// what each `ContactRecorder` wrote down with the exact reports expected. A touching pair gives
// one begin, then one stay per step, then one end, and the tests check this from both sides.
// Several tests act in the middle of a contact: the recorder's `action` destroys or disables
// things inside the handler, or the test flips a layer switch or an ignored pair between steps.
// The expected counts rely on one frame being one 0.02 s step. The layer table is tested on its
// own, without a scene.
TEST(Contacts, SolidBeginStaysEveryStepThenEnd) {
  PhysicsScene s;
  tv::Node& ground = s.ground();
  auto& on_ground = ground.add<ContactRecorder>();
  tv::Node& box = s.box("Box", {0, 0.5f});  // resting on the ground
  auto& on_box = box.add<ContactRecorder>();

  s.steps(10);
  // Step 1 gives the begin and steps 2 to 10 give nine stays: a step reports one or the other for
  // a pair, not both.
  EXPECT_EQ(on_box.folded(), (Journal{"begin:Ground", "stay:Ground x9"}));
  EXPECT_EQ(on_ground.folded(), (Journal{"begin:Box", "stay:Box x9"}));

  // Lifted away by game code: the contact ends at the next step, and nothing follows.
  box.set_position({0, 20});
  // Five steps are only 0.1 s of falling, far too little to come back from y = 20, so a later
  // begin would be a false report.
  s.steps(5);
  EXPECT_EQ(on_box.folded(), (Journal{"begin:Ground", "stay:Ground x9", "end:Ground"}));
  EXPECT_EQ(on_ground.folded(), (Journal{"begin:Box", "stay:Box x9", "end:Box"}));
}

TEST(Contacts, CollisionReportsCarryTheOtherSideVelocityAndPoints) {
  PhysicsScene s;
  tv::Node& ground = s.ground();
  auto& on_ground = ground.add<ContactRecorder>();
  // The bottom of the box starts 0.1 above the ground. At speed 12 it would travel 0.24 in one
  // 0.02 s step, so the impact falls inside the single step taken below.
  tv::Node& box = s.box("Box", {0, 0.6f});
  box.get<tv::RigidBody>()->set_velocity({0, -12});
  auto& on_box = box.add<ContactRecorder>();
  s.steps(1);
  ASSERT_EQ(on_box.count("begin"), 1);
  // A copy, not a reference: the next step pushes another report into `collisions`, which may move
  // its elements, and `c` is still read after that.
  const tv::Collision c = on_box.collisions[0];
  EXPECT_EQ(c.collider, box.get<tv::Collider>());
  EXPECT_EQ(c.body, box.get<tv::RigidBody>());
  EXPECT_EQ(c.other, ground.get<tv::Collider>());
  EXPECT_EQ(c.other_node, &ground);
  EXPECT_EQ(c.other_body, nullptr);  // static
  // Taken at the moment of impact, before the step's impulses.
  EXPECT_NEAR(c.relative_velocity.y, 12.0f + 9.81f * 0.02f, 0.01f);
  ASSERT_EQ(c.contact_count(), 2);
  for (const auto& p : c.contacts()) {
    EXPECT_NEAR(p.point.y, 0.0f, 0.11f);
    EXPECT_NEAR(p.normal.y, 1.0f, 1e-5f);  // the ground pushes the box up
  }
  const tv::Collision g = on_ground.collisions[0];
  EXPECT_EQ(g.other_body, box.get<tv::RigidBody>());
  // Relative velocity is the other side's minus one's own. The box falls at about -12.196 and the
  // ground is still, so the box reads +12.196 and the ground -12.196.
  EXPECT_NEAR(g.relative_velocity.y, -c.relative_velocity.y, 1e-5f);
  EXPECT_NEAR(g.contacts()[0].normal.y, -1.0f, 1e-5f);
  EXPECT_EQ(g.contact_id, c.contact_id);
  // Stay reports work the points out when asked, inside the handler.
  std::vector<tv::ContactPoint> stay_points;
  // The recorder stores the report before it calls `action`, so `back()` is the report being
  // handled. The points are copied out because they are checked only after the step is over.
  on_box.action = [&](const std::string& kind, tv::Collider&) {
    if (kind == "stay") {
      auto pts = on_box.collisions.back().contacts();
      stay_points.assign(pts.begin(), pts.end());
    }
  };
  s.steps(1);
  ASSERT_EQ(on_box.count("stay"), 1);
  // Index 0 is the begin and index 1 the stay; the id must not change while the same contact
  // lasts.
  EXPECT_EQ(on_box.collisions[1].contact_id, c.contact_id);
  ASSERT_EQ(stay_points.size(), 2u);
  for (const auto& p : stay_points) EXPECT_NEAR(p.normal.y, 1.0f, 1e-5f);
}

TEST(Contacts, TriggerBeginStayEndWhileABallFallsThrough) {
  PhysicsScene s;
  tv::Node& zone = s.node("Zone", {0, 0});
  auto& box = zone.add<tv::BoxCollider>();
  // Centred on the origin, the zone spans y from -1 to 1. The ball of radius 0.25 therefore
  // touches it while its centre is between 1.25 and -1.25.
  box.set_size({4, 2});
  box.set_trigger(true);
  auto& on_zone = zone.add<ContactRecorder>();
  tv::Node& ball = s.ball("Ball", {0, 2}, 0.25f);
  auto& on_ball = ball.add<ContactRecorder>();
  s.steps(120);
  // Triggers never stop the ball and never give collision reports.
  EXPECT_LT(ball.position().y, -5.0f);
  Journal z = on_zone.folded();
  ASSERT_EQ(z.size(), 3u) << ::testing::PrintToString(z);
  EXPECT_EQ(z[0], "trigger_begin:Ball");
  // Only the start of the entry is compared, because the number of stays depends on how long the
  // fall through the zone takes.
  EXPECT_EQ(z[1].rfind("trigger_stay:Ball x", 0), 0u);
  EXPECT_EQ(z[2], "trigger_end:Ball");
  EXPECT_EQ(on_ball.count("trigger_begin"), 1);
  EXPECT_EQ(on_ball.count("trigger_stay"), on_zone.count("trigger_stay"));
  EXPECT_EQ(on_ball.count("trigger_end"), 1);
  // `count` compares the whole text before the colon, so "begin" does not pick up "trigger_begin"
  // entries.
  EXPECT_EQ(on_ball.count("begin") + on_ball.count("stay") + on_ball.count("end"), 0);
}

TEST(Contacts, ReportsOfAChildColliderAlsoReachTheBodyNode) {
  PhysicsScene s;
  s.ground();
  tv::Node& body = s.node("Scooter", {0, 0.5f});
  body.add<tv::RigidBody>();
  auto& on_body = body.add<ContactRecorder>();
  // The collider sits on the child and the body on its parent. Both nodes must get each report
  // exactly once, so both recorders expect the same journal.
  tv::Node& part = s.node("Frame", {0, 0.5f}, &body);
  part.add<tv::BoxCollider>();
  auto& on_part = part.add<ContactRecorder>();
  s.steps(3);
  EXPECT_EQ(part.get<tv::Collider>()->attached_body(), body.get<tv::RigidBody>());
  EXPECT_EQ(on_part.folded(), (Journal{"begin:Ground", "stay:Ground x2"}));
  EXPECT_EQ(on_body.folded(), (Journal{"begin:Ground", "stay:Ground x2"}));
}

// --- Destroying things inside a report ---------------------------------------------------------

struct DestroyCase {
  // Becomes the suffix of the test's name, so it has to be unique and hold only letters, digits or
  // underscores.
  const char* name;
  // Must match a kind that the recorder writes, letter for letter; otherwise `act` does not run
  // and the `acted` check fails.
  const char* when;  // the report kind that acts
  std::function<void(PhysicsScene&, tv::Node& box, tv::Collider& other)> act;
  // What the ground's recorder sees by the end, and whether the box survives.
  Journal ground_sees;
  // False only for the two cases that destroy the box's node itself; removing or disabling a
  // component leaves the node alive.
  bool box_survives;
};

class DestroyInsideReport : public ::testing::TestWithParam<DestroyCase> {};

TEST_P(DestroyInsideReport, IsSafeAndEndsTheContactOnce) {
  const DestroyCase& dc = GetParam();
  PhysicsScene s;
  tv::Node& ground = s.ground();
  auto& on_ground = ground.add<ContactRecorder>();
  tv::Node& box = s.box("Box", {0, 0.5f});
  // It spans x from 2.5 to 3.5 and the box from -0.5 to 0.5, so the two touch the ground but not
  // each other. Its name lacks "Box", which keeps it out of the filtered journal below.
  tv::Node& other_box = s.box("Other", {3, 0.5f});  // a bystander that keeps touching
  other_box.add<ContactRecorder>();
  auto& on_box = box.add<ContactRecorder>();
  // Some cases destroy the box, after which the reference `box` must not be used. The weak pointer
  // can still be asked whether the node lives.
  tv::Weak<tv::Node> weak_box(&box);
  bool acted = false;
  on_box.action = [&](const std::string& kind, tv::Collider& other) {
    if (acted || kind != dc.when) return;
    // Set before `act` runs, so that a report raised from within `act` cannot start it a second
    // time.
    acted = true;
    dc.act(s, box, other);
  };
  // The begin comes in step 1 and the first stay in step 2. The remaining steps leave room for a
  // late stay or a second end to show up.
  s.steps(6);
  EXPECT_TRUE(acted);
  Journal seen;
  // Folding comes before filtering. An end sent twice would appear as "end:Box x2" or as two
  // entries, and either one fails the comparison.
  for (auto& e : on_ground.folded())
    if (e.find("Box") != std::string::npos) seen.push_back(e);
  EXPECT_EQ(seen, dc.ground_sees);
  EXPECT_EQ(static_cast<bool>(weak_box), dc.box_survives);
  // The bystander is untouched.
  EXPECT_EQ(on_ground.count("begin"), 2);
}

// Acting in the begin must give no stay at all, and acting in the first stay must give exactly
// one. In every case the ground still gets its end, even when the box's node is gone.
std::vector<DestroyCase> destroy_cases() {
  return {
      {"RemoveOwnColliderInBegin",
       "begin",
       [](PhysicsScene&, tv::Node& box, tv::Collider&) { box.get<tv::Collider>()->remove(); },
       {"begin:Box", "end:Box"},
       true},
      {"RemoveOtherColliderInStay",
       "stay",
       [](PhysicsScene&, tv::Node&, tv::Collider& other) { other.remove(); },
       {"begin:Box", "stay:Box", "end:Box"},
       true},
      {"DestroyOwnNodeInBegin",
       "begin",
       [](PhysicsScene& s, tv::Node& box, tv::Collider&) { s.engine().destroy(box); },
       {"begin:Box", "end:Box"},
       false},
      {"DestroyOwnNodeNowInStay",
       "stay",
       [](PhysicsScene& s, tv::Node& box, tv::Collider&) {
         tv::EngineInternals::destroy_now(s.engine(), box);
       },
       {"begin:Box", "stay:Box", "end:Box"},
       false},
      {"DestroyOwnBodyComponentInBegin",
       "begin",
       [](PhysicsScene& s, tv::Node& box, tv::Collider&) { s.engine().destroy(*box.get<tv::RigidBody>()); },
       // The collider is static afterwards and touches the ground no more (static meets static).
       {"begin:Box", "end:Box"},
       true},
      {"DisableOwnColliderInStay",
       "stay",
       [](PhysicsScene&, tv::Node& box, tv::Collider&) { box.get<tv::Collider>()->set_enabled(false); },
       {"begin:Box", "stay:Box", "end:Box"},
       true},
      {"SwitchOwnNodeOffInBegin",
       "begin",
       [](PhysicsScene&, tv::Node& box, tv::Collider&) { box.set_active(false); },
       {"begin:Box", "end:Box"},
       true},
      {"SwitchSimulationOffInStay",
       "stay",
       [](PhysicsScene&, tv::Node& box, tv::Collider&) { box.get<tv::RigidBody>()->set_simulated(false); },
       {"begin:Box", "stay:Box", "end:Box"},
       true},
  };
}

INSTANTIATE_TEST_SUITE_P(Physics, DestroyInsideReport, ::testing::ValuesIn(destroy_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Contacts, JointDestroyedInsideAReportGoesAtOnce) {
  PhysicsScene s;
  tv::Node& anchor = s.node("Anchor", {0, 3});
  anchor.add<tv::RigidBody>(tv::BodyType::Static);
  tv::Node& box = s.box("Box", {0, 2});
  auto& hinge = box.add<tv::HingeJoint>();
  hinge.set_connected_body(anchor.get<tv::RigidBody>());
  // The anchor is local to the box: (0, 2) plus (0, 1) is the world point (0, 3), where the static
  // anchor body sits. That body has no collider, so the ball falls past it onto the box.
  hinge.set_anchor({0, 1});
  tv::Weak<tv::Joint> weak(&hinge);
  auto& on_box = box.add<ContactRecorder>();
  s.ball("Ball", {0, 4}, 0.3f);
  bool exists_after = true;
  on_box.action = [&](const std::string& kind, tv::Collider& other) {
    if (kind != "begin" || other.node().name() != "Ball") return;
    hinge.destroy_now();
    // Read inside the handler, while the component is still there. After the frame `hinge` refers
    // to a destroyed object, so the result is kept in a local.
    exists_after = hinge.exists();
  };
  s.steps(1);
  EXPECT_TRUE(hinge.exists());
  // The ball's centre falls from 4 to about 2.8 before it meets the box, roughly 25 steps, well
  // within the limit of 100.
  ASSERT_TRUE(s.steps_until([&] { return on_box.count("begin") > 0; }, 100));
  EXPECT_FALSE(exists_after);
  EXPECT_FALSE(weak);  // the component followed at the end of the frame
  float y = box.position().y;
  // In 20 steps, 0.4 s, a free fall covers about 0.8, clearly more than the 0.5 asked for.
  s.steps(20);
  EXPECT_LT(box.position().y, y - 0.5f);  // nothing holds the box any more
}

// --- Layers and ignored pairs while touching ---------------------------------------------------

TEST(Contacts, LayerSwitchFlippedWhileTouchingEndsAndRestoresThePair) {
  PhysicsScene s;
  tv::Node& ground = s.ground(0, 100, tvtest::kLayerLine);
  (void)ground;
  tv::Node& box = s.box("Box", {0, 0.5f}, {1, 1}, tvtest::kLayerPlayer);
  auto& on_box = box.add<ContactRecorder>();
  s.steps(3);
  EXPECT_EQ(on_box.folded(), (Journal{"begin:Ground", "stay:Ground x2"}));

  // `true` means that the two layers ignore each other. The checks name the layers in the opposite
  // order, since the switch holds both ways.
  s.world().set_layer_collision(tvtest::kLayerPlayer, tvtest::kLayerLine, true);
  EXPECT_FALSE(s.world().layers_collide(tvtest::kLayerLine, tvtest::kLayerPlayer));
  s.steps(1);
  EXPECT_EQ(on_box.folded(), (Journal{"begin:Ground", "stay:Ground x2", "end:Ground"}));
  s.steps(4);
  // The raw journal, not folded: one begin, two stays and one end.
  EXPECT_EQ(on_box.journal.size(), 4u);  // nothing while ignored
  EXPECT_LT(box.position().y, 0.48f);    // sinking through

  s.world().set_layer_collision(tvtest::kLayerLine, tvtest::kLayerPlayer, false);
  s.steps(1);
  EXPECT_EQ(on_box.journal.back(), "begin:Ground");
}

TEST(Contacts, LayerSwitchAppliesToNewPairsAndOtherLayersStay) {
  PhysicsScene s;
  // Both switches are set before any node exists, so they must take effect when pairs form and not
  // only on existing contacts.
  s.world().set_layer_collision(tvtest::kLayerSpikesBall, tvtest::kLayerLine, true);
  s.world().set_layer_collision(tvtest::kLayerSpikesBall, tvtest::kLayerSpikesBall, true);
  s.ground(0, 100, tvtest::kLayerLine);
  tv::Node& spike_ball = s.ball("SpikeBall", {0, 2}, 0.5f, tvtest::kLayerSpikesBall);
  tv::Node& spike_ball2 = s.ball("SpikeBall2", {0.2f, 3.2f}, 0.5f, tvtest::kLayerSpikesBall);
  tv::Node& plain = s.ball("Plain", {4, 2}, 0.5f, tv::kLayerDefault);
  s.steps(100);
  EXPECT_LT(spike_ball.position().y, -5.0f);
  EXPECT_LT(spike_ball2.position().y, -5.0f);
  EXPECT_NEAR(plain.position().y, 0.5f, 0.05f);
}

TEST(Contacts, IgnoredPairPartsWhileTouchingAndOthersStay) {
  PhysicsScene s;
  tv::Node& ground = s.ground();
  tv::Node& a = s.ball("A", {-2, 0.5f});
  tv::Node& b = s.ball("B", {2, 0.5f});
  auto& on_a = a.add<ContactRecorder>();
  s.steps(2);
  EXPECT_EQ(on_a.folded(), (Journal{"begin:Ground", "stay:Ground"}));
  s.world().ignore_collision(*a.get<tv::Collider>(), *ground.get<tv::Collider>());
  EXPECT_TRUE(s.world().collision_ignored(*ground.get<tv::Collider>(), *a.get<tv::Collider>()));
  // 30 steps are 0.6 s, a fall of about 1.8, which takes ball A from 0.5 to about -1.3. Ball B
  // rests on the same ground collider and must not move.
  s.steps(30);
  EXPECT_EQ(on_a.folded(), (Journal{"begin:Ground", "stay:Ground", "end:Ground"}));
  EXPECT_LT(a.position().y, -1.0f);
  EXPECT_NEAR(b.position().y, 0.5f, 0.02f);
  // Back on: a ball below the ground meets it again once it overlaps.
  a.get<tv::RigidBody>()->set_position({-2, 0.4f});
  // Clears the speed gained in the fall, about 5.9. At y = 0.4 the ball of radius 0.5 overlaps the
  // ground by 0.1, so the next step finds the contact.
  a.get<tv::RigidBody>()->set_velocity({});
  s.world().ignore_collision(*a.get<tv::Collider>(), *ground.get<tv::Collider>(), false);
  s.steps(1);
  EXPECT_EQ(on_a.journal.back(), "begin:Ground");
}

TEST(Layers, TableNamesTheBuiltInLayersAndTakesTheOthersNames) {
  EXPECT_EQ(tv::layer_by_name("Default"), 0);
  EXPECT_EQ(tv::layer_by_name("TransparentFX"), 1);
  EXPECT_EQ(tv::layer_by_name("Ignore Raycast"), 2);
  EXPECT_EQ(tv::layer_by_name("Water"), 4);
  EXPECT_EQ(tv::layer_by_name("UI"), 5);
  // Called by hand because this test builds no `PhysicsScene`, whose constructor would otherwise
  // name these layers.
  tvtest::name_test_layers();
  EXPECT_EQ(tv::layer_by_name("Line"), 13);
  for (const char* name : {"Player", "SpikesBall"}) {
    int layer = tv::layer_by_name(name);
    ASSERT_GE(layer, 0) << name;
    EXPECT_EQ(tv::layer_name(layer), name);
  }
  EXPECT_EQ(tv::layer_by_name("Nope"), -1);
  EXPECT_EQ(tv::layer_name(3), "");
  EXPECT_EQ(tv::layer_name(40), "");
  tv::LogCapture log;
  // An unknown name adds no bit to the mask and is logged once; the known names still count.
  EXPECT_EQ(tv::layer_mask({"Player", "Line", "Nope"}), (1u << tvtest::kLayerPlayer) | (1u << 13));
  EXPECT_EQ(log.count("Nope"), 1);

  // Built-in layers keep their names, a name belongs to one layer, and a layer can be renamed.
  tv::set_layer_name(tv::kLayerIgnoreRaycast, "Rays");
  tv::set_layer_name(40, "Far");
  tv::set_layer_name(20, "Line");
  EXPECT_EQ(tv::layer_name(tv::kLayerIgnoreRaycast), "Ignore Raycast");
  EXPECT_EQ(tv::layer_by_name("Far"), -1);
  EXPECT_EQ(tv::layer_by_name("Line"), 13);
  EXPECT_EQ(tv::layer_name(20), "");
  // One refusal each for the built-in layer, for number 40, and for "Line", which layer 13 already
  // holds.
  EXPECT_EQ(log.count("cannot be named"), 3);
  tv::set_layer_name(20, "Scratch");
  EXPECT_EQ(tv::layer_by_name("Scratch"), 20);
  tv::set_layer_name(20, "");
  EXPECT_EQ(tv::layer_by_name("Scratch"), -1);
}

}  // namespace

namespace {

TEST(Contacts, MovingFromOnePieceToAnotherInOneStepStaysOneContact) {
  // A collider of two pieces side by side. Box2D updates its newest fixture contact first, so moving
  // back onto the older piece ends one fixture contact before the other begins, in one step.
  PhysicsScene s;
  tv::Node& zone = s.node("Zone");
  auto& poly = zone.add<tv::PolygonCollider>();
  poly.set_paths({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}});
  poly.set_trigger(true);
  // The test means something only if the two squares stay separate fixtures; a single merged piece
  // would have no handover to check.
  ASSERT_EQ(poly.fixtures().size(), 2u);
  // With radius 0.1 the ball lies wholly in one piece: x = 1.2 covers 1.1 to 1.3 in the right
  // square, x = 0.8 covers 0.7 to 0.9 in the left.
  tv::Node& ball = s.ball("Ball", {1.2f, 0.5f}, 0.1f);
  ball.get<tv::RigidBody>()->set_gravity_scale(0);
  auto& on_ball = ball.add<ContactRecorder>();
  s.steps(2);
  for (float x : {0.8f, 1.2f, 0.8f, 1.2f}) {
    ball.set_position({x, 0.5f});
    s.steps(2);
  }
  // Two steps at the start and two after each of four moves make ten: one begin and nine stays. A
  // handover reported per fixture would put extra ends and begins between them.
  EXPECT_EQ(on_ball.folded(), (Journal{"trigger_begin:Zone", "trigger_stay:Zone x9"}));
  ball.set_position({5, 0.5f});
  s.steps(1);
  EXPECT_EQ(on_ball.journal.back(), "trigger_end:Zone");
}

}  // namespace
