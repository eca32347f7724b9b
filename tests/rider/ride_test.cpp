// The ride as a player feels it, on scenery built here (the first level's spawn point, our own
// ground): a back flip off a ramp, an ordinary drop landed whole, a wheelie held by pulsing the
// tilt, a bar at head height.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawing/level_game.h"
#include "game/layers.h"
#include "levels/area_bounds.h"
#include "platform/physics/physics.h"
#include "platform/ui/button.h"
#include "platform/ui/text_widget.h"
#include "rider/movement.h"
#include "rider/ragdoll.h"
#include "rider/retry_hint.h"
#include "screens/level_ui.h"

namespace tolvane {
namespace {

class Ride : public ::testing::Test {
 protected:
  void SetUp() override {
    g.open(1);
    Scenery();
  }
  void Scenery() {
    m = g.gm->_m.get();
    ASSERT_NE(m, nullptr);
    // Our own scenery, placed from the spawn point: the level's ground and finish go, flat ground
    // under the rider comes, ending 6 units ahead.
    if (tv::Node* ground = g.engine().find_by_name("Ground")) g.engine().destroy(*ground);
    if (tv::Node* finish = g.engine().find_by_tag("Finish")) g.engine().destroy(*finish);
    x0 = m->Scooter->position().x;
    spawn_top = m->Scooter->position().y - 0.34f;
    x_edge = x0 + 6.1f;
    solid({{x0 - 20, spawn_top - 4}, {x_edge, spawn_top - 4}, {x_edge, spawn_top}, {x0 - 20, spawn_top}});
  }
  void solid(std::vector<tv::Vec2> outline, int layer = tolvane::kLayerCollidable) {
    tv::Node& n = g.engine().create_node("Scenery");
    n.set_layer(layer);
    n.add<tv::PolygonCollider>().set_path(0, std::move(outline));
  }
  bool any_limb_broken() {
    for (size_t i = 0; i < g.lm().Character->child_count(); ++i)
      if (auto* jb = g.lm().Character->child(i).get<JointBreak>(); jb && jb->Broke) return true;
    return false;
  }
  void ride(int frames, bool tilt_left_from = false, int tilt_at = 0, int tilt_len = 0) {
    g.gm->_lui->Play();
    for (int f = 0; f < frames; ++f) {
      if (tilt_left_from) m->TiltingLeft = f >= tilt_at && f < tilt_at + tilt_len;
      g.frames(1);
    }
  }

  test::LevelGame g;
  Movement* m = nullptr;
  float x0 = 0, spawn_top = 0, x_edge = 0;
};

TEST_F(Ride, BackFlipOffARampWithTheTiltHeld) {
  float y = spawn_top;
  // A curved ramp ending at the edge, and a landing far below.
  float x = x_edge;
  solid({{x - 3, y}, {x - 2, y + 0.15f}, {x - 1, y + 0.5f}, {x, y + 1.1f}, {x, y - 4}, {x - 3, y - 4}});
  solid({{x + 2.5f, y - 16}, {x + 42, y - 16}, {x + 42, y - 11}, {x + 2.5f, y - 11}});
  g.engine().find_by_tag("LevelManager")->get<AreaBounds>()->X1Y1_world.y = y - 40;
  ride(190, true, 40, 110);
  EXPECT_GE(m->BackFlipCount, 1);
  EXPECT_GT(g.lm().Score, 0);
}

TEST_F(Ride, AnOrdinaryDropIsLandedWhole) {
  // Off the edge at riding speed onto a landing slope that falls three units.
  float y = spawn_top;
  float x = x_edge;
  solid({{x, y - 9},
         {x + 42, y - 9},
         {x + 42, y - 4},
         {x + 11.5f, y - 4},
         {x + 1.5f, y - 1.2f},
         {x, y - 1.2f}});
  ride(150);
  EXPECT_FALSE(any_limb_broken());
  EXPECT_FALSE(m->Dismounted);
  EXPECT_GT(m->Scooter->position().x, x + 14) << "rolled on after landing";
  EXPECT_TRUE(m->GroundedFull);
  EXPECT_LT(std::fabs(m->Scooter->rotation()), 20.0f);
}

TEST_F(Ride, AFiveUnitDropOntoFlatGroundKeepsBothWheels) {
  float x = x_edge;
  solid({{x, spawn_top - 11}, {x + 42, spawn_top - 11}, {x + 42, spawn_top - 5}, {x, spawn_top - 5}});
  ride(120);
  for (const char* wheel : {"BackWheelJointCollider", "FrontWheelJointCollider"})
    EXPECT_FALSE(m->Scooter->find_child("Sprite")->find_child(wheel)->get<WheelBreak>()->Broke) << wheel;
}

// A player keeps the nose up by tapping the tilt whenever it is about to sink, judging by where
// it is and where it is heading, and looks again every tenth of a second.
TEST_F(Ride, AWheelieIsHeldForTwoSecondsByPulsingTheTilt) {
  solid({{x0 - 20, spawn_top - 4}, {x0 + 60, spawn_top - 4}, {x0 + 60, spawn_top}, {x0 - 20, spawn_top}});
  g.engine().find_by_tag("LevelManager")->get<AreaBounds>()->X2Y2_world.x = x0 + 80;
  // On the way a bump has put one wheel down alone: the tilt is already the reduced one.
  m->Grounded = true;
  tv::Input& in = g.engine().input();
  g.gm->_lui->Play();
  float longest = 0;
  bool held = false;
  for (int f = 0; f < 250; ++f) {
    if (f >= 20 && f < 200 && f % 6 == 0) {
      float ahead = m->Scooter->rotation() + m->rb->angular_velocity() * 0.2f;
      bool want = ahead < 16;
      if (want != held) want ? in.button_down("TiltLeft") : in.button_up("TiltLeft");
      held = want;
    }
    if (f == 200 && held) in.button_up("TiltLeft");
    g.frames(1);
    longest = std::max(longest, m->WheelieTime);
    ASSERT_LT(std::fabs(m->Scooter->rotation()), 60.0f) << "thrown over at frame " << f;
  }
  EXPECT_GE(longest, 2.0f);
  EXPECT_FALSE(any_limb_broken());
  // Both wheels down again: the wheelie is scored and shown.
  std::string shown;
  tv::Node* overlay = g.engine().find_by_name("OverlayCanvas");
  for (size_t i = 0; i < overlay->child_count(); ++i)
    if (overlay->child(i).name() == "TrickDone")
      shown += overlay->child(i).find_child("TrickDone")->get<tv::TextWidget>()->text;
  EXPECT_NE(shown.find("Wheelie"), std::string::npos) << shown;
}

TEST_F(Ride, ABarAtHeadHeightTakesTheHeadOff) {
  float x = x_edge;
  solid({{x, spawn_top - 4}, {x + 42, spawn_top - 4}, {x + 42, spawn_top}, {x, spawn_top}});
  float neck = m->Head->position().y - 0.3f;
  solid({{x + 2.5f, neck - 0.1f}, {x + 6.5f, neck - 0.1f}, {x + 6.5f, neck + 0.1f}, {x + 2.5f, neck + 0.1f}},
        tolvane::kLayerLine);
  ride(80);
  EXPECT_TRUE(g.lm().Character->find_child("pHead")->get<JointBreak>()->Broke);
  EXPECT_TRUE(m->Dismounted) << "losing the head makes the rider fall";
  EXPECT_NE(g.lm().Character->find("pHead/BloodParticles"), nullptr);
}

// A rider who has come to rest short of the finish, head still in the play area, is told how to
// retry: the Retry button pulses and a line says how. The level itself is not restarted.
TEST_F(Ride, ARiderLyingStillIsShownHowToRetry) {
  struct Case {
    const char* name;
    bool pit;      // a pit beyond the edge with a wall to crash into; else flat ground on and on
    int dismount;  // the frame the rider jumps off, or -1
  } cases[] = {
      {"jumped off on the flat", false, 40},
      {"crashed into a pit", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pit) {
      float x = x_edge, y = spawn_top;
      solid({{x, y - 6}, {x + 3.5f, y - 6}, {x + 3.5f, y - 3}, {x, y - 3}});
      solid({{x + 3.5f, y - 6}, {x + 6, y - 6}, {x + 6, y + 5}, {x + 3.5f, y + 5}});
      g.engine().find_by_tag("LevelManager")->get<AreaBounds>()->X1Y1_world.y = y - 40;
    } else {
      solid({{x_edge - 1, spawn_top - 4},
             {x_edge + 60, spawn_top - 4},
             {x_edge + 60, spawn_top},
             {x_edge - 1, spawn_top}});
    }
    RetryHint* hint = m->node().get<RetryHint>();
    ASSERT_NE(hint, nullptr);
    tv::Node* retry = g.gm->GameplayCanvas->find_child("Retry");
    g.gm->_lui->Play();
    int shown_at = -1;
    float smallest = 1, largest = 1;
    for (int f = 0; f < 900 && g.gm->LevelState == "playing"; ++f) {
      if (f == c.dismount) g.gm->_lui->Dismount();
      g.frames(1);
      if (f < 60) {
        ASSERT_FALSE(hint->Shown()) << "not while the ride has only begun, frame " << f;
      }
      if (shown_at < 0 && hint->Shown()) shown_at = f;
      if (shown_at >= 0) {
        smallest = std::min(smallest, retry->local_scale().x);
        largest = std::max(largest, retry->local_scale().x);
      }
      if (shown_at >= 0 && f > shown_at + 300) break;
    }
    ASSERT_GE(shown_at, 0) << "the hint never came";
    EXPECT_EQ(g.gm->LevelState, "playing") << "the level is not restarted on its own";
    EXPECT_TRUE(hint->Shown());
    tv::Node* line = g.gm->GameplayCanvas->find_child("RetryHint");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->active_self());
    EXPECT_GT(largest, 1.05f) << "Retry pulses";
    EXPECT_GE(smallest, 1.0f);

    // Retry as the hint says: the level starts again, and the hint and the pulse are gone.
    g.engine().input().button_down("Continue");
    g.frames(1);
    g.engine().input().button_up("Continue");
    ASSERT_TRUE(g.headless().frames_until([&] { return g.gm->LevelState == "drawing" && g.gm->_m.get(); }));
    g.frames(2);
    EXPECT_FALSE(line->active_self());
    EXPECT_EQ(retry->local_scale().x, 1.0f);
    Scenery();
  }
}

// The dismount button takes the place of Play on the screen: the second click of a double click
// on Play must not throw the rider off at the launch. A moment later it works as ever.
TEST_F(Ride, ADoubleClickOnPlayDoesNotDismount) {
  tv::Node* touch = g.gm->GameplayCanvas->find("Dismount/TouchDetect");
  ASSERT_NE(touch, nullptr);
  g.gm->_lui->Play();
  g.frames(6);  // a tenth of a second: the second click of the double click
  ASSERT_TRUE(touch->active_in_hierarchy());
  touch->get<tv::Button>()->click();
  g.frames(1);
  EXPECT_FALSE(m->Dismounted);
  g.frames(30);
  touch->get<tv::Button>()->click();
  g.frames(1);
  EXPECT_TRUE(m->Dismounted);
}

// Continue plays, and restarts the level while riding; pressed twice, it must not do both at once.
TEST_F(Ride, ContinuePressedTwiceDoesNotRestartAtTheLaunch) {
  tv::Input& in = g.engine().input();
  for (int press = 0; press < 2; ++press) {
    in.button_down("Continue");
    g.frames(1);
    in.button_up("Continue");
    g.frames(3);
  }
  EXPECT_EQ(g.gm->LevelState, "playing");
  EXPECT_TRUE(m->Boosted);
  g.frames(30);
  in.button_down("Continue");
  g.frames(1);
  in.button_up("Continue");
  g.frames(1);
  EXPECT_NE(g.gm->LevelState, "playing") << "a moment later Continue restarts as ever";
}

}  // namespace
}  // namespace tolvane
