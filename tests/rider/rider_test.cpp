// The rider on the real engine and physics: launch, tilt, ground detection, tricks, the fall into
// the void and the breakable joints, in the first level with its ground.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing/level_game.h"
#include "game/layers.h"
#include "game/preference_keys.h"
#include "levels/area_bounds.h"
#include "platform/physics/physics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "rider/movement.h"
#include "rider/ragdoll.h"
#include "screens/level_ui.h"

namespace tolvane {
namespace {

class Rider : public ::testing::Test {
 protected:
  void SetUp() override {
    g.open(1);
    m = g.gm->_m.get();
    ASSERT_NE(m, nullptr);
  }
  tv::Node& limb(const char* name) { return *g.lm().Character->find_child(name); }
  JointBreak& breaker(const char* name) { return *limb(name).get<JointBreak>(); }
  void play() {
    g.gm->_lui->Play();
    g.frames(1);
  }
  // Seconds of game time, one frame at a time.
  void run(float seconds) {
    double until = g.engine().clock().game_time() + seconds;
    while (g.engine().clock().game_time() < until) g.frames(1);
  }

  test::LevelGame g;
  Movement* m = nullptr;
};

TEST_F(Rider, StandsStillUntilPlayThenRidesOffOnce) {
  tv::Vec2 start = m->Scooter->position();
  g.frames(30);  // the rider settles onto the held scooter
  tv::Vec2 head = m->Head->position();
  g.frames(90);
  EXPECT_LT((m->Scooter->position() - start).length(), 1e-3f) << "the scooter is held until Play";
  EXPECT_LT((m->Head->position() - head).length(), 1e-3f) << "the rider stands still on it, no creeping";

  play();
  ASSERT_TRUE(m->Boosted);
  float speed = m->rb->velocity().x;
  EXPECT_GT(speed, 5.0f);
  EXPECT_LT(speed, m->BoostAmount);  // the push is shared by the whole rig
  m->rb->set_velocity({1, 0});
  m->Boost();
  g.gm->_lui->Play();  // a second Play does nothing
  EXPECT_FLOAT_EQ(m->rb->velocity().x, 1.0f);

  // Both wheels on the ground from the start: fully grounded, but not "grounded" (one wheel).
  run(0.3f);
  EXPECT_TRUE(m->GroundedFull);
  EXPECT_FALSE(m->Grounded);
  EXPECT_FALSE(m->Dismounted);
  for (const char* name : {"pHead", "pTopLeg1", "pBottomLeg2", "pTopArm1"})
    EXPECT_FALSE(breaker(name).Broke) << name;
}

TEST_F(Rider, BothTiltsAreTestedInOneStepEachAgainstTheSpinJustBeforeIt) {
  play();
  g.gm->LevelState = "playing";
  m->Grounded = false;
  m->TiltingLeft = m->TiltingRight = true;
  // Above the left limit: the right tilt applies first, which brings the spin under the limit, so
  // the left tilt applies too and the spin ends where it began.
  m->rb->set_angular_velocity(155);
  m->on_fixed_update();
  EXPECT_NEAR(m->rb->angular_velocity(), 155, 0.01);
  // Right alone from the same spin turns it clockwise.
  m->TiltingLeft = false;
  m->rb->set_angular_velocity(155);
  m->on_fixed_update();
  EXPECT_LT(m->rb->angular_velocity(), 150);
  // Dismounted riders do not tilt.
  m->Dismount();
  m->rb->set_angular_velocity(0);
  m->on_fixed_update();
  EXPECT_EQ(m->rb->angular_velocity(), 0);
}

TEST_F(Rider, TiltButtonsHoldAndReleaseEvenWithinOneFrame) {
  play();
  tv::Input& in = g.engine().input();
  in.button_down("TiltLeft");
  g.frames(1);
  EXPECT_TRUE(m->TiltingLeft);
  in.button_up("TiltLeft");
  g.frames(1);
  EXPECT_FALSE(m->TiltingLeft);
  // A tap shorter than a frame: pressed and released before the frame ran.
  in.button_down("TiltRight");
  in.button_up("TiltRight");
  g.frames(1);
  EXPECT_FALSE(m->TiltingRight) << "a tap must not leave the tilt held";
}

TEST_F(Rider, TimedTricksScoreOnlyAboveTheirMinimum) {
  play();
  run(0.3f);
  ASSERT_TRUE(m->GroundedFull);
  struct Case {
    float wheelie;
    int bonus;
    std::string text;
  };
  for (const Case& c : {Case{1.5f, 0, ""}, Case{2.5f, 25, "25 - Wheelie(<color=#FAC710>2 sec</color>)"},
                        Case{3.5f, 35, "35 - Wheelie(<color=#FAC710>4 sec</color>)"}}) {
    int before = g.lm().Score;
    m->WheelieTime = c.wheelie;
    g.frames(1);  // a frame on both wheels ends the wheelie
    EXPECT_EQ(g.lm().Score - before, c.bonus) << c.wheelie;
    EXPECT_EQ(m->WheelieTime, 0);
    if (c.bonus == 0) continue;
    tv::Node* overlay = g.engine().find_by_name("OverlayCanvas");
    ASSERT_NE(overlay, nullptr);
    tv::Node& last = overlay->child(overlay->child_count() - 1);
    EXPECT_EQ(last.name(), "TrickDone");
    EXPECT_EQ(last.find_child("TrickDone")->get<tv::TextWidget>()->text, c.text);
  }
}

TEST_F(Rider, ThreeTricksStackTheirTextsOldestHighest) {
  play();
  for (int i = 0; i < 3; ++i) m->CheckTrick("Back flip");
  tv::Node* overlay = g.engine().find_by_name("OverlayCanvas");
  std::vector<float> ys;
  for (size_t i = 0; i < overlay->child_count(); ++i)
    if (overlay->child(i).name() == "TrickDone")
      ys.push_back(overlay->child(i).get<tv::RectTransform>()->anchored_position().y);
  ASSERT_EQ(ys.size(), 3u);
  EXPECT_FLOAT_EQ(ys[0], 310);
  EXPECT_FLOAT_EQ(ys[1], 230);
  EXPECT_GT(ys[1], ys[2]);
  int before = g.lm().Score;
  m->CheckTrick("Cartwheel");  // not a trick: restacks, scores nothing
  EXPECT_EQ(g.lm().Score, before);
}

TEST_F(Rider, FlipsCountFromTheTakeOffAngle) {
  // The scooter stays held (no Play): the flip counter reads its angle only.
  struct Case {
    float start;
    float step;
    float first_flip_after;  // degrees of rotation from the start
  };
  // A take-off angle of exactly 0 reads as "no start angle yet", so level take-offs start a hair off.
  for (const Case& c : {Case{0.5f, 10, 270}, Case{20, 10, 270}, Case{-20, 10, 310}, Case{-0.5f, -10, 270}}) {
    m->ResetFlips();
    m->BackFlipCount = m->FrontFlipCount = 0;
    float turned = 0;
    int flips = 0;
    while (flips == 0 && turned < 720) {
      m->node().set_rotation(c.start + (c.step > 0 ? turned : -turned));
      m->CheckFlips();
      flips = m->BackFlipCount + m->FrontFlipCount;
      if (flips == 0) turned += std::fabs(c.step);
    }
    EXPECT_FLOAT_EQ(turned, c.first_flip_after) << "start " << c.start << " step " << c.step;
    EXPECT_EQ(c.step > 0 ? m->BackFlipCount : m->FrontFlipCount, 1);
  }
  // Two back flips in one flight: the second needs 450 degrees more from where the first counted.
  m->ResetFlips();
  m->BackFlipCount = 0;
  float a = 0.5f;
  std::vector<float> at;
  for (; a <= 800 && at.size() < 2; a += 2) {
    m->node().set_rotation(a);
    int before = m->BackFlipCount;
    m->CheckFlips();
    if (m->BackFlipCount > before) at.push_back(a);
  }
  ASSERT_EQ(at.size(), 2u);
  EXPECT_NEAR(at[0], 270, 2);
  EXPECT_NEAR(at[1] - at[0], 450, 4);
}

TEST_F(Rider, DismountInTheAirZeroesTimersAndFlipsAndStopsAirTime) {
  play();
  m->AirTime = 1.2f;
  m->WheelieTime = 0.7f;
  m->FlipDgr = 120;
  m->FirstDgr = 5;
  float mass_before = limb("pTORSO").get<tv::RigidBody>()->mass();
  m->Dismount();
  EXPECT_TRUE(m->Dismounted);
  EXPECT_EQ(m->AirTime + m->WheelieTime + m->StoppieTime + m->FlipDgr + m->FirstDgr, 0);
  EXPECT_FLOAT_EQ(limb("pTORSO").get<tv::RigidBody>()->mass(), mass_before * 10);
  EXPECT_FALSE(g.gm->GameplayCanvas->find_child("Dismount")->active_self());
  float total = Get(g.engine().prefs(), keys::TotalAirTime);
  m->Scooter->get<tv::RigidBody>()->set_position({0, 6});  // over the gap, in the air
  g.frames(5);
  EXPECT_EQ(Get(g.engine().prefs(), keys::TotalAirTime), total);
  EXPECT_EQ(m->AirTime, 0);
}

TEST_F(Rider, HeadOutOfThePlayAreaRestartsTwoSecondsLaterOnce) {
  play();
  auto* area = g.engine().find_by_tag("LevelManager")->get<AreaBounds>();
  area->X2Y2_world.y = -50;  // everything is outside now, frame after frame
  LevelManager* first = &g.lm();
  run(0.1f);
  EXPECT_TRUE(m->Dismounted);
  run(1.8f);
  EXPECT_EQ(&g.lm(), first) << "not before 2 s";
  ASSERT_TRUE(g.headless().frames_until(
      [&] {
        tv::Node* n = g.engine().find_by_tag("LevelManager");
        return n && n->get<LevelManager>() != first;
      },
      600))
      << "the level restarted";
  g.headless().frames_until([&] { return g.gm->LevelState == "drawing"; }, 120);
  EXPECT_EQ(g.gm->LevelState, "drawing");
}

TEST_F(Rider, NoRestartOnceTheLevelIsCompleted) {
  play();
  auto* area = g.engine().find_by_tag("LevelManager")->get<AreaBounds>();
  area->X2Y2_world.y = -50;
  g.frames(2);  // the fall has begun
  ASSERT_TRUE(m->Dismounted);
  g.gm->LevelState = "completed";  // the finish within the 2 s
  LevelManager* first = &g.lm();
  run(2.5f);
  EXPECT_EQ(&g.lm(), first);
}

TEST_F(Rider, LimbJointBreaksJustBeyondItsDistanceAndTakesTheLowerPart) {
  play();
  JointBreak& knee = breaker("pBottomLeg1");
  tv::HingeJoint* joint = knee.Joint.get();
  ASSERT_NE(joint, nullptr);
  float d = (joint->world_anchor() - joint->world_connected_anchor()).length();
  knee.BreakDist = d;
  knee.on_update();
  EXPECT_FALSE(knee.Broke) << "exactly at the distance holds";
  knee.BreakDist = d - 1e-4f;
  knee.on_update();
  EXPECT_TRUE(knee.Broke);
  EXPECT_TRUE(knee.Detached);
  EXPECT_FALSE(breaker("pTopLeg1").Detached) << "a lower limb goes alone";

  breaker("pTopArm1").BreakNow();
  EXPECT_TRUE(breaker("pBottomArm1").Detached) << "an upper limb takes its lower part";
  float low_arm_mass = limb("pBottomArm1").get<tv::RigidBody>()->mass();
  float other_arm_mass = limb("pBottomArm2").get<tv::RigidBody>()->mass();
  m->Dismount();
  EXPECT_FLOAT_EQ(limb("pBottomArm1").get<tv::RigidBody>()->mass(), low_arm_mass)
      << "detached limbs get no boost";
  EXPECT_FLOAT_EQ(limb("pBottomArm2").get<tv::RigidBody>()->mass(), other_arm_mass * 10);
}

TEST_F(Rider, EarlyBreakRequestWaitsForPlay) {
  JointBreak& head = breaker("pHead");
  head.Break = true;  // say a line was drawn through the neck before Play
  g.frames(5);
  EXPECT_FALSE(head.Broke);
  play();
  EXPECT_TRUE(head.Broke);
  // The head's watcher makes the rider fall.
  g.frames(1);
  EXPECT_TRUE(m->Dismounted);
}

TEST_F(Rider, LosingBothLegsMakesTheRiderFall) {
  play();
  breaker("pBottomLeg1").BreakNow();
  EXPECT_FALSE(m->Dismounted);
  breaker("pTopLeg2").BreakNow();  // counts for its lower leg too
  EXPECT_TRUE(m->Dismounted);
}

TEST_F(Rider, WheelJointBreaksOnSceneryButNotOnSpikes) {
  play();
  tv::Node* sprite = m->Scooter->find_child("Sprite");
  WheelBreak& back = *sprite->find_child("BackWheelJointCollider")->get<WheelBreak>();
  tv::Node& spikes = g.engine().create_node("Spikes");
  spikes.set_tag("Spikes");
  spikes.set_layer(tolvane::kLayerCollidable);
  auto& spike_shape = spikes.add<tv::BoxCollider>();
  back.on_trigger_begin(spike_shape);
  EXPECT_FALSE(back.Broke);
  tv::Node& rock = g.engine().create_node("Rock");
  rock.set_layer(tolvane::kLayerCollidable);
  auto& rock_shape = rock.add<tv::BoxCollider>();
  back.on_trigger_begin(rock_shape);
  EXPECT_TRUE(back.Broke);
  EXPECT_FLOAT_EQ(sprite->find_child("BackWheel")->get<tv::RigidBody>()->mass(), 0.5f);
}

}  // namespace
}  // namespace tolvane
