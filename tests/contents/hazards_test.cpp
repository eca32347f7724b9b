// Spikes, balls and ball shooters in a level scene of the tests' own, with the hub, real physics and
// the real rider where the ride matters; plain bodies stand in for limbs where a rule is about one
// limb.
#include <gtest/gtest.h>

#include <fstream>

#include "contents/ball.h"
#include "contents/ball_shooter.h"
#include "contents/hazard_game.h"
#include "contents/spikes.h"
#include "game/layers.h"
#include "levels/camera_follow.h"
#include "levels/finish.h"
#include "levels/level_file.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/ui/text_widget.h"
#include "rider/movement.h"
#include "rider/ragdoll.h"
#include "screens/level_ui.h"

namespace tolvane {
namespace {

using test::HazardFixture;
using test::HazardGame;

// A weightless stand-in for a rider limb.
tv::RigidBody& limb(tv::Engine& e, const std::string& name, tv::Vec2 at, tv::Vec2 velocity = {},
                    float radius = 0.15f) {
  tv::Node& n = e.create_node(name);
  // The tag is what makes the spikes take this body for a limb: the wheel test below changes it to
  // "Wheel" and expects nothing to happen.
  n.set_tag("Player");
  n.set_layer(tolvane::kLayerPlayer);
  n.set_position(at);
  n.add<tv::CircleCollider>(radius);
  auto& body = n.add<tv::RigidBody>();
  // With no gravity the limb reaches the hazard at the speed the test gave it, which the cases
  // close to a speed limit depend on.
  body.set_gravity_scale(0);
  body.set_velocity(velocity);
  return body;
}

// The burst is a child node of the limb, found by name, so this tells whether the limb is bleeding
// now, not whether it ever bled. It turns false again once the burst is gone.
bool bleeding(const tv::RigidBody& b) {
  return b.node().find_child("Spikes_BloodParticles") != nullptr;
}
// Pinned takes both signs together: every constraint frozen and the collider gone. A limb that was
// merely stopped still has its collider and does not count.
bool pinned(const tv::RigidBody& b) {
  return b.constraints() == tv::kFreezeAll && b.node().get<tv::Collider>() == nullptr;
}

// The pit's spikes lie along y = -4 from x = -2 to 3, their teeth up to y = -3.5.
TEST(Spikes, ASlowLimbIsPinnedAtOnceAFastOneStoppedFirst) {
  struct Case {
    float speed;
    bool pinned_at_first_touch;
  };
  // The two speeds sit on either side of the limit. At exactly 10 the limb is pinned at its first
  // touch; at 10.5 it is stopped first and pinned within the next few frames.
  for (Case c : {Case{10, true}, Case{10.5f, false}}) {
    SCOPED_TRACE(c.speed);
    HazardGame g(HazardFixture("hazards.json"));
    g.open();
    ASSERT_EQ(g.gm->LevelState, "drawing") << "spikes work while the player draws";
    tv::RigidBody& arm = limb(g.engine(), "pBottomArm1", {0.5f, -1.5f}, {0, -c.speed});
    // The limb's lower edge starts at y = -1.65, 1.85 above the teeth, so at 10 units a second it
    // needs about 0.19 s, some 11 frames. The limit of 120 is ample.
    ASSERT_TRUE(g.frames_until([&] { return bleeding(arm); }, 120));
    tv::Node* blood = arm.node().find_child("Spikes_BloodParticles");
    // The limb's radius is 0.15, so 0.16 lets the burst lie anywhere from the limb's centre to its
    // rim, with a hundredth to spare.
    EXPECT_LE((blood->position() - arm.position()).length(), 0.16f) << "where the limb meets the teeth";
    EXPECT_NEAR(blood->position().x, 0.5f, 1e-3);
    EXPECT_EQ(pinned(arm), c.pinned_at_first_touch);
    if (!c.pinned_at_first_touch) {
      EXPECT_EQ(arm.velocity(), tv::Vec2{}) << "stopped dead";
      EXPECT_TRUE(g.frames_until([&] { return pinned(arm); }, 3));
    }
    // Both cases are pinned by now, so the position must stay exactly equal, not just close, over
    // the next half second.
    tv::Vec2 at = arm.position();
    g.frames(30);
    EXPECT_EQ(arm.position(), at);
    EXPECT_EQ(g.played("SpikesSFX"), 1);
    // 400 frames are about 6.7 s, longer than the burst lasts. The 30 frames after it would show a
    // second burst if the pinned limb could still touch the teeth.
    EXPECT_TRUE(g.frames_until([&] { return !bleeding(arm); }, 400)) << "the burst goes after 5 s";
    g.frames(30);
    EXPECT_FALSE(bleeding(arm)) << "a pinned limb bleeds once";
  }
}

TEST(Spikes, LimbsWithinATenthOfASecondBleedWithOneSound) {
  HazardGame g(HazardFixture("hazards.json"));
  g.open();
  tv::Engine& e = g.engine();
  // The lower edges start at -3.45 and -3.35, which is 0.05 and 0.15 above the teeth. At 2 units a
  // second they touch after about 0.025 s and 0.075 s, so the two hits are some 0.05 s apart and
  // share one sound.
  tv::RigidBody& a = limb(e, "pBottomLeg1", {-1, -3.3f}, {0, -2});
  tv::RigidBody& b = limb(e, "pBottomLeg2", {1, -3.2f}, {0, -2});
  ASSERT_TRUE(g.frames_until([&] { return bleeding(a) && bleeding(b); }, 60));
  EXPECT_EQ(g.played("SpikesSFX"), 1);
  // 12 frames are 0.2 s, which puts the next limb clear of the tenth of a second in which hits
  // share a sound.
  g.frames(12);
  tv::RigidBody& c = limb(e, "pHead", {2, -3.3f}, {0, -2});
  ASSERT_TRUE(g.frames_until([&] { return bleeding(c); }, 60));
  EXPECT_EQ(g.played("SpikesSFX"), 2) << "the next limb, later on, is heard";
  // The scooter and bodiless colliders mean nothing to spikes.
  tv::RigidBody& wheel = limb(e, "Wheel", {0, -3.3f}, {0, -2});
  // limb() tags the node "Player", so the tag has to change before any frame runs, or the first
  // contact would be a limb's.
  wheel.node().set_tag("Wheel");
  g.frames(20);
  EXPECT_FALSE(bleeding(wheel));
  EXPECT_FALSE(pinned(wheel));
}

// The moving spikes hang from y = 3.4 at x = 9 and go down 1.6 and back at 1.2 units a second.
TEST(Spikes, MovingSpikesTravelTheirPathAndOnlyBleed) {
  HazardGame g(HazardFixture("hazards.json"));
  g.open();
  tv::Engine& e = g.engine();
  tv::Node* spikes = nullptr;
  // The pit's spikes carry the same tag; having a PathMover is what marks the moving ones.
  for (tv::Node* n : e.find_all_by_tag("Spikes"))
    if (n->get<PathMover>()) spikes = n;
  ASSERT_NE(spikes, nullptr);
  double lowest = spikes->position().y, highest = lowest;
  // 240 frames are 4 s, while the way down and back is 3.2 units at 1.2 a second, about 2.7 s.
  // Both ends are therefore passed wherever on the path the count begins.
  for (int i = 0; i < 240; ++i) {
    g.frames(1);
    lowest = std::min<double>(lowest, spikes->position().y);
    highest = std::max<double>(highest, spikes->position().y);
  }
  // 3.4 less 1.6 gives 1.8. The spikes move 0.02 in a frame, so the sampled heights can miss the
  // exact turning point, hence the tolerance.
  EXPECT_NEAR(lowest, 1.8, 0.05);
  EXPECT_NEAR(highest, 3.4, 0.05) << "and back up";
  EXPECT_NEAR(spikes->position().x, 9, 1e-4);

  // Placed from the spikes' present height, as they have been moving. The small sideways speed is
  // there for the last check: a limb that had been stopped would have lost it.
  tv::RigidBody& arm = limb(e, "pTopArm1", {9, spikes->position().y - 0.35f}, {0.3f, 0});
  ASSERT_TRUE(g.frames_until([&] { return bleeding(arm); }, 30));
  g.frames(10);
  EXPECT_EQ(arm.constraints(), tv::kFreezeNone);
  EXPECT_NE(arm.node().get<tv::Collider>(), nullptr);
  EXPECT_NEAR(arm.velocity().x, 0.3f, 1e-4) << "never stopped";
}

// A level's shooter with its timings set by the test; every ball it fires is noted with the time
// after Play.
struct ShooterRun {
  // Build this after open(), since the shooter is looked up and used at once, and before
  // press_play(), so that the timings are in place when the ride starts.
  ShooterRun(HazardGame& game, float delay, float interval, bool at_start) : g(game) {
    shooter = g.engine().find_by_tag("BallShooter")->get<BallShooter>();
    shooter->StartDelay = delay;
    shooter->ShootBallEvery_Seconds = interval;
    shooter->ShootAtStart = at_start;
    // The shooter runs the template for a ball it fires, so the wrapper builds the usual iron ball
    // and notes the time. The lambda keeps `this`: the run must stay where it was built while
    // frames are running.
    shooter->BallTemplates = {[this](tv::Node& n) {
      IronBallTemplate(n);
      shots.push_back(static_cast<float>(g.now() - play));
    }};
  }
  void press_play() {
    // The time is taken before Play() because a shooter with no delay can fire inside that call,
    // and its shot is measured against this value.
    play = g.now();
    g.gm->_lui->Play();
  }
  HazardGame& g;
  BallShooter* shooter = nullptr;
  double play = 0;
  std::vector<float> shots;
};

TEST(BallShooter, FiresAfterItsDelayAndThenEveryInterval) {
  HazardGame g(HazardFixture("hazards.json"));
  g.open();
  ShooterRun run(g, 2, 3, false);
  g.frames(60);
  EXPECT_TRUE(run.shots.empty()) << "nothing before Play";
  run.press_play();
  while (g.now() - run.play < 11.5) g.frames(1);
  // Without ShootAtStart the first ball waits for the delay and one interval: 2 + 3 = 5 s, then 8
  // and 11. Stopping at 11.5 leaves out the one due at 14.
  ASSERT_EQ(run.shots.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(run.shots[i], 5 + 3 * static_cast<float>(i), 0.03f) << i;
}

TEST(BallShooter, ShootAtStartWithNoDelayFiresInThePlayFrame) {
  HazardGame g(HazardFixture("hazards.json"));
  g.open();
  ShooterRun run(g, 0, 3, true);
  run.press_play();
  // No frame has run since Play, so this shot was fired within the call itself. The game clock has
  // not moved either, which is why its time can be compared with exactly 0.
  ASSERT_EQ(run.shots.size(), 1u);
  EXPECT_EQ(run.shots[0], 0);
  tv::Node* ball = nullptr;
  // The fired ball is told by its name; the fixture also holds a placed ball, named "Ball3".
  for (tv::Node* n : g.engine().find_all_by_tag("Ball"))
    if (n->name() == "Ball") ball = n;
  ASSERT_NE(ball, nullptr);
  // Out of the muzzle along the cannon's right axis (the cannon faces left and a little up), at
  // the launch speed (12.5 units a second at force 1), a third of the cannon's scale smaller.
  tv::Vec2 v = ball->get<tv::RigidBody>()->velocity();
  // The direction is taken to world space to compare it with the velocity. For a unit vector, a
  // dot product above 0.99 of the speed means the two are within about 8 degrees.
  tv::Vec2 aim = run.shooter->node().transform_direction({1, 0});
  EXPECT_NEAR(v.length(), 12.5f * run.shooter->ForceMultiplier, 0.3f);
  EXPECT_GT(v.x * aim.x + v.y * aim.y, 0.99f * v.length());
  EXPECT_NEAR(ball->local_scale().x, run.shooter->node().local_scale().x / 1.5f, 1e-5);
  EXPECT_TRUE(g.frames_until([&] { return run.shots.size() == 2; }, 200));
  EXPECT_NEAR(run.shots[1], 3, 0.03f);
}

// A ball in the middle of two limbs touches both in the same step.
TEST(Ball, TearsOffOnlyTheFirstLimbItTouches) {
  for (bool first_has_joint : {true, false}) {
    SCOPED_TRACE(first_has_joint);
    HazardGame g(HazardFixture("hazards.json"));
    g.open();
    tv::Engine& e = g.engine();
    g.gm->_lui->Play();
    // The limbs' facing edges are at x = 30.2 and 30.5, so a ball centred at 30.35 is 0.15 from
    // both and favours neither.
    std::vector<tv::RigidBody*> limbs{&limb(e, "pTopLeg1", {30.f, 6}, {}, 0.2f),
                                      &limb(e, "pTopLeg2", {30.7f, 6}, {}, 0.2f)};
    for (tv::RigidBody* l : limbs) l->node().add<JointBreak>();
    tv::Node& ball = e.instantiate(IronBallTemplate, nullptr, {30.35f, 6}, 0, "Ball");
    ball.set_local_scale({0.3f, 0.3f});
    ball.get<tv::RigidBody>()->set_gravity_scale(0);
    Ball& rules = *ball.get<Ball>();
    // A limb counts once whether Break, Broke or both are set, and one without a JointBreak counts
    // as zero, which is what the second case expects.
    auto count_breaks = [&] {
      int n = 0;
      for (tv::RigidBody* l : limbs)
        if (auto* jb = l->node().get<JointBreak>()) n += jb->Break || jb->Broke;
      return n;
    };
    if (!first_has_joint) {
      // Without a joint on either limb the ball still counts as having hit.
      for (tv::RigidBody* l : limbs) e.destroy(*l->node().get<JointBreak>());
      g.frames(1);
    }
    ASSERT_TRUE(g.frames_until([&] { return rules.AlreadyHit; }, 30));
    // The other limb gets 20 more frames in which it could break too, so a count of 1 shows that
    // the ball's later contacts did nothing.
    g.frames(20);
    EXPECT_EQ(count_breaks(), first_has_joint ? 1 : 0);
  }
}

TEST(Ball, LeavesTwoToFiveSecondsAfterLeavingThePlayAreaButNotAfterTheFinish) {
  for (bool completed : {false, true}) {
    SCOPED_TRACE(completed);
    HazardGame g(HazardFixture("hazards.json"));
    g.open();
    tv::Engine& e = g.engine();
    g.gm->_lui->Play();
    tv::Node& ball = e.instantiate(IronBallTemplate, nullptr, {0, 10}, 0, "Ball");
    ball.get<tv::RigidBody>()->set_gravity_scale(0);
    // The node is expected to be destroyed, so its survival is asked of the weak handle and not of
    // the `ball` reference.
    tv::Weak<tv::Node> alive(ball);
    // The ball spends half a second inside first, so that the move below is a real exit from the
    // play area.
    g.frames(30);
    if (completed) g.gm->LevelState = "completed";
    ball.get<tv::RigidBody>()->set_position({60, 10});  // the play area ends at x = 44
    double out = g.now();
    // The result is not asserted because the finished case is meant to run out of time: 8 s, well
    // past the longest wait of 5 s.
    g.frames_until([&] { return !alive.get(); }, 60 * 8);
    if (completed) {
      EXPECT_NE(alive.get(), nullptr) << "after the finish everything is inside";
    } else {
      ASSERT_EQ(alive.get(), nullptr);
      // The slack of 0.02 s is a little more than one frame.
      EXPECT_GE(g.now() - out, 2 - 0.02);
      EXPECT_LE(g.now() - out, 5 + 0.02);
    }
  }
}

TEST(Ball, APlacedBallHangsStillUntilPlay) {
  HazardGame g(HazardFixture("hazards.json"));
  g.open();
  tv::Node* ball = g.engine().find_by_name("Ball3");
  ASSERT_NE(ball, nullptr);
  tv::Vec2 at = ball->position();
  g.frames(60);
  EXPECT_EQ(ball->position(), at);
  g.gm->_lui->Play();
  g.frames(30);
  EXPECT_LT(ball->position().y, at.y - 0.5f) << "falls once the ride is on";
  // The collider's radius is in the node's own units, so the size in the world is the radius times
  // the scale.
  EXPECT_NEAR(ball->get<tv::CircleCollider>()->radius() * ball->lossy_scale().x, 0.35f, 1e-4);
}

// The real rider, with no line drawn, rides into the pit of spikes and hangs there; the cannon's
// balls hit it.
TEST(Hazards, TheRiderIsPinnedInThePitAndBleeds) {
  HazardGame g(HazardFixture("hazards.json"));
  g.open();
  tv::Engine& e = g.engine();
  g.gm->_lui->Play();
  auto pinned_limbs = [&] {
    int n = 0;
    for (tv::Node* l : e.find_all_by_tag("Player"))
      if (auto* b = l->get<tv::RigidBody>(); b && pinned(*b)) ++n;
    return n;
  };
  ASSERT_TRUE(g.frames_until([&] { return pinned_limbs() > 0; }, 60 * 6));
  EXPECT_GE(g.played("SpikesSFX"), 1);
}

TEST(Hazards, ABallTearsALimbOffTheRider) {
  HazardGame g(HazardFixture("hazards.json"));
  g.open();
  tv::Engine& e = g.engine();
  g.gm->_lui->Play();
  g.frames(20);
  // Looked up after the ride has begun, so the ball starts from where the torso is now.
  tv::Node* torso = e.find_by_name("pTORSO");
  ASSERT_NE(torso, nullptr);
  // From just ahead of the rider, straight at the chest.
  tv::Node& ball = e.instantiate(IronBallTemplate, nullptr, torso->position() + tv::Vec2{1.2f, 0}, 0, "Ball");
  ball.set_local_scale({0.3f, 0.3f});
  // 1.2 units at 12 a second take about 0.1 s, so the ball strikes well before the 30 frames below
  // are over.
  ball.get<tv::RigidBody>()->set_velocity({-12, 0});
  // This counts Broke alone, unlike count_breaks above, which accepts Break as well.
  auto torn = [&] {
    int n = 0;
    for (tv::Node* l : e.find_all_by_tag("Player"))
      if (auto* jb = l->get<JointBreak>()) n += jb->Broke;
    return n;
  };
  ASSERT_TRUE(g.frames_until([&] { return torn() > 0; }, 30));
  EXPECT_TRUE(ball.get<Ball>()->AlreadyHit);
}

TEST(FinalLevel, TheLastLevelOfTheCatalogueKeepsItsOwnRules) {
  // The same file is loaded at both indexes, so whatever differs between the runs comes from the
  // place in the catalogue, not from the level's contents.
  for (int index : {0, HazardGame::kLevels - 1}) {
    bool last = index == HazardGame::kLevels - 1;
    SCOPED_TRACE(index);
    HazardGame g(HazardFixture("hazards.json"), index);
    g.open();
    tv::Engine& e = g.engine();
    LevelManager& lm = g.lm();
    ASSERT_EQ(lm.FinalLevel, last);
    EXPECT_EQ(g.gm->CurrentLevel, index);
    tv::Node* cam = e.find_by_tag("MainCamera");
    float cam_x = cam->position().x;
    int score = lm.Score;
    g.gm->_lui->Play();
    score = lm.Score;  // Play adds the material left
    // 150 frames are 2.5 s, half a second past the fixture cannon's first shot.
    g.frames(150);
    // The fixture's cannon fires 2 s after Play; the last level's cannon waits for its scripted
    // event.
    int shots = 0;
    for (tv::Node* n : e.find_all_by_tag("Ball")) shots += n->name() == "Ball";
    EXPECT_EQ(shots > 0, !last);
    g.gm->_m->CheckTrick("Back flip");
    EXPECT_EQ(lm.Score == score, last) << "tricks score nothing on the last level";
    g.frames(30);
    // cam_x was read before Play, so a camera that follows sideways has had 180 frames, 3 s, to
    // leave it.
    if (last)
      EXPECT_FLOAT_EQ(cam->position().x, cam_x) << "the camera follows the rider up and down only";
    else
      EXPECT_NE(cam->position().x, cam_x);
    // The finish is triggered directly, so the outcome does not depend on the rider getting there.
    e.find_by_tag("Finish")->get<Finish>()->Finished();
    // Waiting for either canvas lets a wrong one reach the two checks below, which then say which
    // was shown.
    ASSERT_TRUE(g.frames_until(
        [&] { return g.gm->CompletedCanvas->active_self() || g.gm->EndingCanvas->active_self(); }, 300));
    EXPECT_EQ(g.gm->EndingCanvas->active_self(), last);
    EXPECT_EQ(g.gm->CompletedCanvas->active_self(), !last);
  }
}

TEST(HazardFiles, BadEntriesNameTheObjectAndField) {
  std::ifstream in(HazardFixture("hazards.json"));
  nlohmann::json base = nlohmann::json::parse(in);
  struct Case {
    const char* object;
    const char* error;  // "" when the entry is good
  };
  // The entry is appended to the fixture's four objects, hence index 4 throughout. Adding or
  // removing an object in the fixture shifts all these messages.
  const Case cases[] = {
      {R"({"type": "spikes", "position": [0, 0], "width": 0.1})", "objects[4].width: must be at least 0.3"},
      {R"({"type": "spikes", "position": [0, 0], "speed": 2})",
       "objects[4].path: is missing: speed and loop are for moving spikes, which need a path"},
      {R"({"type": "spikes", "position": [0, 0], "path": [[0, 1]], "speed": 0})",
       "objects[4].speed: must be above 0"},
      {R"({"type": "spikes", "position": [0, 0], "path": "up"})",
       "objects[4].path: must be a list of points"},
      {R"({"type": "ball_shooter", "position": [0, 0]})", "objects[4].interval: is missing"},
      {R"({"type": "ball_shooter", "position": [0, 0], "interval": 0})",
       "objects[4].interval: must be above 0"},
      {R"({"type": "ball_shooter", "position": [0, 0], "interval": 2, "ball": 2})",
       "objects[4].ball: must be 0 (iron) or 1 (rubber)"},
      {R"({"type": "ball_shooter", "position": [0, 0], "interval": 2, "start_delay": -1})",
       "objects[4].start_delay: must be 0 or more"},
      {R"({"type": "ball", "position": [0, 0], "radius": -1})", "objects[4].radius: must be above 0"},
      {R"({"type": "ball", "position": [0, 0], "activate_on_play": "yes"})",
       "objects[4].activate_on_play: must be true or false"},
      {R"({"type": "ball_shooter", "position": [0, 0], "interval": 2, "ball": 1, "ball_color": [255, 0, 0], "name": "Gun"})",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // Work on a copy, so that one case's entry does not remain for the next.
    nlohmann::json level = base;
    level["objects"].push_back(nlohmann::json::parse(c.object));
    std::string error;
    auto parsed = ParseLevelFile(level.dump(), "level12.json", error);
    // `*c.error` is the first character, zero for the empty string: a good entry expects no
    // message at all, a bad one the file's name in front of it.
    EXPECT_EQ(error, *c.error ? std::string("level12.json: ") + c.error : "");
    EXPECT_EQ(parsed.has_value(), !*c.error);
  }

  // Opened as a level, a bad entry gives the error screen, not a half-built level.
  tvtest::TempFolder folder;
  nlohmann::json level = base;
  // Index 2 is the fixture's own ball shooter, so this spoils an existing entry and depends on the
  // order of objects in that file.
  level["objects"][2]["interval"] = -3;
  std::filesystem::path file = folder.path() / "level1.json";
  // The unnamed stream closes at the end of this statement, so the file is fully written before
  // the level is opened.
  std::ofstream(file) << level.dump(1);
  HazardGame g(file);
  // open() also stops waiting when a LevelError node appears, so it returns here although there
  // will be no LevelManager.
  g.open();
  tv::Node* reason = g.engine().find_by_name("Reason");
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->get<tv::TextWidget>()->text, "level1.json: objects[2].interval: must be above 0");
  EXPECT_EQ(g.engine().find_by_tag("BallShooter"), nullptr);
  EXPECT_EQ(g.engine().find_by_tag("LevelManager"), nullptr);
}

}  // namespace
}  // namespace tolvane
