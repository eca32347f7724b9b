/*
 * Runs the ride from the launch to the crash. on_update reads the buttons, casts a ray down from
 * each wheel and keeps the wheelie, stoppie and air timers; when one of these states ends, its
 * time goes through CheckTrick to TrickCompleted, which raises the level's score and shows the
 * result. The tilt buttons just set flags there, and on_fixed_update turns the flags into spin in
 * the physics step. Boost launches once, and nothing here clears Dismounted, so tilting and trick
 * scoring stay off after a dismount.
 */
#include "rider/movement.h"

#include <fmt/core.h>

#include <cmath>

#include "audio/sound_manager.h"
#include "contents/tutorial.h"
#include "game/layers.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/preference_keys.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/area_bounds.h"
#include "levels/level_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/node.h"
#include "platform/physics/physics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "rider/player_template.h"
#include "rider/ragdoll.h"
#include "screens/level_ui.h"
#include "screens/level_ui_drawing.h"
#include "wardrobe/catalogues.h"

namespace tolvane {

namespace {

constexpr float kSpinLimit = 150.0f;  // degrees per second
constexpr float kRadToDeg = 57.29578f;

// Rays meet everything but the rider and what is marked to be ignored by rays.
constexpr tv::LayerMask kGroundMask =
    tv::kAllLayers & ~(tv::layer_bit(kLayerPlayer) | tv::layer_bit(tv::kLayerIgnoreRaycast));

// Whole seconds, halves to even, as a plain number.
std::string shown_seconds(float seconds) {
  // The cast to a whole number keeps decimals out of the text. In the default rounding mode 2.5
  // shows as 2 and 3.5 as 4.
  return fmt::format("{}", static_cast<long>(std::nearbyint(seconds)));
}

}  // namespace

void Movement::on_create() {
  // A Scooter set beforehand is kept; otherwise it is this node. It must be settled before its
  // body is fetched on the next line.
  if (!Scooter) Scooter = &node();
  rb = Scooter->get<tv::RigidBody>();
  OverlayCanvas = engine().find_by_name("OverlayCanvas");
  // The rider is a sibling of the scooter, hence the way through the parent. BuildPlayer adds this
  // component after the rider and the wheels exist, which these lookups need.
  if (tv::Node* parent = node().parent())
    if (tv::Node* player = parent->find_child(player_parts::Player)) {
      Torso = player->find_child(player_parts::pTORSO);
      Head = player->find_child(player_parts::pHead);
    }
  if (tv::Node* sprite = node().find_child(player_parts::Sprite)) {
    BackWheel = sprite->find_child(player_parts::BackWheel);
    FrontWheel = sprite->find_child(player_parts::FrontWheel);
  }
  if (BackWheel) BackWheelRb = BackWheel->get<tv::RigidBody>();
  if (FrontWheel) FrontWheelRb = FrontWheel->get<tv::RigidBody>();
  // The part-3 tutorial blocks the named buttons for tilting right and dismounting until it lets
  // them go.
  if (tv::Node* tutorial = engine().find_by_name("Tutorial"))
    if (auto* t = tutorial->get<Tutorial>(); t && t->TutorialPart == 3) Tutorial3Block = true;
}

void Movement::on_start() {
  _gm = GameManager::gm;
  // Without a level manager node _ab stays null, and on_update then skips the bounds check.
  if (tv::Node* manager = engine().find_by_tag(tags::LevelManager)) _ab = manager->get<AreaBounds>();
  LevelManager* lm = _gm ? _gm->_lm.get() : nullptr;
  if (lm) {
    if (lm->FinalLevel) {
      BoostAmount = lm->Boost;
    } else {
      // Outside the final level the chosen scooter's speed is added to the level's push: Boost 10
      // with Speed 3 gives 13. A negative index, for a name that is not found, adds nothing.
      int s = Scooters::GetScooterIndexByName(lm->Scooter);
      int speed = s >= 0 ? Scooters::ScootersInfo[static_cast<size_t>(s)].Speed : 0;
      BoostAmount = lm->Boost + static_cast<float>(speed);
    }
  }
  if (_gm && _gm->GameplayCanvas) {
    DismountTouchDetect = _gm->GameplayCanvas->find(level_canvas::DismountTouchDetect);
    TiltLeftTouchDetect = _gm->GameplayCanvas->find(level_canvas::RotateLeftTouchDetect);
    TiltRightTouchDetect = _gm->GameplayCanvas->find(level_canvas::RotateRightTouchDetect);
  }
}

bool Movement::in_final_level() const {
  return _gm && _gm->_lm && _gm->_lm->FinalLevel;
}

float Movement::ScooterAngle() const {
  // The direction is taken in world space, so a turn of the parent counts too. The result jumps
  // from 180 to -180 when the scooter is upside down; AngleDistance bridges that jump.
  tv::Vec2 right = node().transform_direction({1, 0});
  return std::atan2(right.y, right.x) * kRadToDeg;
}

// Called in each frame with a wheel on the ground, so a half-finished flip is dropped and the next
// one is measured from the take-off. It reads AirTime, so callers must clear that timer
// afterwards.
void Movement::landing_check() {
  ResetFlips();
  if (AirTime > AirMin && !Dismounted) CheckTrick("Air time");
}

void Movement::on_update() {
  // Frame by frame, unscaled: the moment passes under a frozen game too (a lesson's stop).
  if (Boosted) since_launch_ += engine().clock().unscaled_delta();
  // Timers and tricks still run once the level is completed, while on_fixed_update requires
  // Playing, so the tilt has no effect by then.
  if (!_gm || (_gm->LevelState != level_state::Playing && _gm->LevelState != level_state::Completed)) return;
  tv::PhysicsWorld* world = engine().module<tv::PhysicsWorld>();
  if (!world || !BackWheel || !FrontWheel) return;
  // The rays follow the scooter's own down, not the world's: lying on its back, it does not count
  // the floor beneath it as ground. They start at the wheel centres, so GroundDetectLength has to
  // exceed the wheel radius.
  tv::Vec2 down = -node().transform_direction({0, 1});
  bool back = world->raycast(BackWheel->position(), down, GroundDetectLength, kGroundMask).has_value();
  bool front = world->raycast(FrontWheel->position(), down, GroundDetectLength, kGroundMask).has_value();

  const tv::Input& input = engine().input();
  // A button works only while its touch area exists and is shown, so hiding the area also disables
  // the key.
  auto active = [](tv::Node* n) { return n && n->active_in_hierarchy(); };
  // On the pause screen the arrow keys move the highlight between its buttons instead.
  const bool paused = _gm->Paused;
  // A release counts even in the frame of its press: a tap shorter than a frame must not leave
  // the tilt held.
  if (!Tutorial3Block) {
    if (!paused && input.button_went_down("Dismount") && active(DismountTouchDetect)) Dismount();
    if (!paused && input.button_went_down("TiltRight") && active(TiltRightTouchDetect)) TiltingRight = true;
    if (input.button_went_up("TiltRight")) TiltingRight = false;
  }
  if (!paused && input.button_went_down("TiltLeft") && active(TiltLeftTouchDetect)) TiltingLeft = true;
  // Releases depend neither on the pause nor on the touch area, or a key let go on the pause
  // screen would leave the scooter tilting after it.
  if (input.button_went_up("TiltLeft")) TiltingLeft = false;

  // Cleared ahead of the branches below, so that while the body touches something no timer can
  // grow beyond a single frame's time.
  if (BodyColliding) WheelieTime = StoppieTime = AirTime = 0;

  float dt = static_cast<float>(engine().clock().delta());
  // A wheel on the ground rolls without angular drag; one in the air gets a drag of 1, so its spin
  // dies down.
  auto drag = [](tv::RigidBody* wheel, float d) {
    if (wheel) wheel->set_angular_drag(d);
  };
  if (back && front) {
    GroundedFull = true;
    landing_check();
    // Both wheels down ends a wheelie and a stoppie alike. Each is scored before the timers are
    // cleared on the line after, as CheckTrick reads them.
    if (WheelieTime > WheelieMin && !Dismounted) CheckTrick("Wheelie");
    if (StoppieTime > StoppieMin && !Dismounted) CheckTrick("Stoppie");
    WheelieTime = StoppieTime = AirTime = 0;
    drag(BackWheelRb, 0);
    drag(FrontWheelRb, 0);
  } else if (back) {
    Grounded = true;
    WheelieTime += dt;
    landing_check();
    // The rider can rock from the front wheel straight to the back one, so the stoppie is scored
    // here as well.
    if (StoppieTime > StoppieMin && !Dismounted) CheckTrick("Stoppie");
    StoppieTime = AirTime = 0;
    drag(BackWheelRb, 0);
    drag(FrontWheelRb, 1);
  } else if (front) {
    Grounded = true;
    StoppieTime += dt;
    landing_check();
    if (WheelieTime > WheelieMin && !Dismounted) CheckTrick("Wheelie");
    AirTime = WheelieTime = 0;
    drag(BackWheelRb, 1);
    drag(FrontWheelRb, 0);
  } else if (!Dismounted) {
    Grounded = GroundedFull = false;
    // WheelieTime and StoppieTime are left standing in the air: a wheelie of 1 second, a hop and
    // another second on the back wheel count as 2 seconds and pass a minimum of 1.5.
    AirTime += dt;
    tv::Preferences& prefs = engine().prefs();
    // The lifetime total grows with each airborne frame, so hops too short for the air time trick
    // count as well.
    Set(prefs, keys::TotalAirTime, Get(prefs, keys::TotalAirTime) + dt);
    CheckFlips();
    drag(BackWheelRb, 1);
    drag(FrontWheelRb, 1);
  }

  if (Head && _ab && !_ab->CheckIfInBounds(Head->position())) start_routine(FellInVoid());
}

void Movement::on_fixed_update() {
  if (!_gm || _gm->LevelState != level_state::Playing || Dismounted || !rb) return;
  float r = Grounded ? GroundedRotReducer : 1.0f;
  // r divides both the speed limit and the torque, so zero would break the division and a negative
  // value would reverse the tilt. With r = 2 on the ground, the limit is 75 degrees per second and
  // the push is halved.
  if (r <= 0) r = 1;
  // Clockwise is negative. The limit is tested before the push and only against spin in the same
  // direction, so tilting back out of a fast spin still works.
  if (TiltingRight && rb->angular_velocity() > -kSpinLimit / r) rb->add_angular_impulse(-TiltTorque / r);
  if (TiltingLeft && rb->angular_velocity() < kSpinLimit / r) rb->add_angular_impulse(TiltTorque / r);
}

void Movement::on_collision_begin(const tv::Collision& collision) {
  if (collision.collider && &collision.collider->node() == &node()) AirTime = 0;
}

void Movement::on_collision_stay(const tv::Collision& collision) {
  // Repeated for as long as the contact lasts, because on_update keeps adding air time while both
  // wheels are off the ground.
  if (collision.collider && &collision.collider->node() == &node()) AirTime = 0;
}

void Movement::Boost() {
  if (Boosted || !rb || !Scooter) return;
  // The push is the scooter body's mass at BoostAmount. Given to the frame alone, the rider's
  // weight on the grips would jerk the whole rig into a back flip in the first step, so the same
  // momentum is shared by every body of the rig: all start at one speed along the scooter.
  std::vector<tv::RigidBody*> rig{rb};
  for (tv::RigidBody* w : {BackWheelRb, FrontWheelRb})
    if (w) rig.push_back(w);
  if (tv::Node* parent = node().parent())
    if (tv::Node* player = parent->find_child(player_parts::Player))
      for (size_t i = 0; i < player->child_count(); ++i)
        if (auto* body = player->child(i).get<tv::RigidBody>()) rig.push_back(body);
  float total = 0;
  for (tv::RigidBody* b : rig) total += b->mass();
  // Momentum is shared by mass: with BoostAmount 10, a frame of mass 4 and a rig of 10 in all,
  // every body starts at speed 4. A rig without mass takes BoostAmount itself as its speed, which
  // avoids dividing by zero.
  float speed = total > 0 ? BoostAmount * rb->mass() / total : BoostAmount;
  tv::Vec2 velocity = Scooter->transform_direction({1, 0}) * speed;
  for (tv::RigidBody* b : rig) b->set_velocity(velocity);
  // The wheels start rolling at that speed, or the ground's grip would spin them up with a jolt.
  for (tv::RigidBody* w : {BackWheelRb, FrontWheelRb})
    if (w)
      if (auto* tyre = w->node().get<tv::CircleCollider>())
        if (tyre->radius() > 0) w->set_angular_velocity(-speed / tyre->radius() * 57.29578f);
  Boosted = true;
  since_launch_ = 0;
}

bool Movement::JustLaunched() const {
  return Boosted && since_launch_ < kLaunchMoment;
}

void Movement::Dismount() {
  // The masses below are multiplied by ten, so a second run would do it again; this guard also
  // lets FellInVoid call in after an earlier dismount.
  if (Dismounted) return;
  Dismounted = true;
  if (_gm && _gm->_som) {
    _gm->_som->PlaySfx("BumpSFX1");
    for (int i = 0; i < 3; ++i) _gm->_som->ResetBumpSFX(0.2f, i);
  }
  // The grips are weak references, since a joint may already be gone when the rider loses hands or
  // legs before this.
  for (auto& grip : GripToScooter)
    if (tv::Joint* j = grip.get()) j->destroy();
  GripToScooter.clear();
  if (rb) {
    rb->set_linear_drag(0.5f);
    rb->set_gravity_scale(5.5f);
  }
  WheelieTime = StoppieTime = AirTime = 0;
  ResetFlips();
  if (tv::Node* parent = node().parent())
    if (tv::Node* player = parent->find_child(player_parts::Player)) {
      for (size_t i = 0; i < player->child_count(); ++i) {
        tv::Node& limb = player->child(i);
        JointBreak* jb = limb.get<JointBreak>();
        // Limbs already torn off are left alone, as are children without a JointBreak, such as the
        // watchers. The torso has none either, so it is let through by name.
        if (limb.name() != player_parts::pTORSO && (!jb || jb->Detached)) continue;
        if (tv::RigidBody* body = limb.get<tv::RigidBody>()) {
          // Every limb gets the same impulse, so lighter ones are thrown faster.
          body->add_impulse({0, DismountBoost});
          body->set_mass(body->mass() * 10);
        }
      }
    }
  if (_gm && _gm->GameplayCanvas)
    for (const char* name : {"Dismount", "RotateLeft", "RotateRight"})
      if (tv::Node* n = _gm->GameplayCanvas->find_child(name)) n->set_active(false);
}

tv::Routine Movement::FellInVoid() {
  Dismount();
  co_await tv::wait_seconds(2);
  GameManager* gm = _gm;
  // The level may have ended during the two seconds, so its state is checked again before the
  // restart.
  if (gm && gm->LevelState == level_state::Playing && gm->_lui) gm->_lui->Restart();
}

// --- Tricks ----------------------------------------------------------------------------------

float Movement::AngleDistance(float toAngle, float fromAngle) {
  // Brings the difference into -90 up to 90 degrees. From 179 to -179 the raw -358 becomes -88
  // after fmod, then -178, and the correction below makes it 2. As it works modulo 180, a turn of
  // 100 degrees between two frames would read as -80.
  float d = std::fmod(toAngle - fromAngle + 90.0f, 180.0f) - 90.0f;
  if (d < -90.0f) d += 180.0f;
  return d;
}

void Movement::ResetFlips() {
  FirstDgr = FlipDgr = LastDgr = CurrentDgr = 0;
}

void Movement::CheckFlips() {
  if (Dismounted) return;
  float angle = ScooterAngle();
  // Zero stands for not yet set. LastDgr is zero then too, so the first step puts the take-off
  // angle itself into FlipDgr.
  if (FirstDgr == 0) FirstDgr = angle;
  CurrentDgr = angle;
  FlipDgr += AngleDistance(CurrentDgr, LastDgr);
  LastDgr = CurrentDgr;
  float first = std::fabs(FirstDgr);
  // True from 270 degrees plus the size of the take-off angle. Leaving the ground at 20, FlipDgr
  // starts at 20 and the flip counts at 290, after 270 degrees of turning, so the last quarter
  // need not be finished.
  if (FlipDgr > 0 && std::floor((FlipDgr - first + 90.0f) / 360.0f) > 0) {
    ++BackFlipCount;
    ResetFlips();
    CheckTrick("Back flip");
    return;
  }
  if (FlipDgr < 0 && std::ceil((FlipDgr + first - 90.0f) / 360.0f) < 0) {
    ++FrontFlipCount;
    ResetFlips();
    CheckTrick("Front flip");
  }
}

void Movement::CheckTrick(const std::string& type) {
  if (in_final_level()) return;
  int bonus = 0;
  std::string seconds;
  bool timed = false;
  if (type == "Front flip" || type == "Back flip") {
    bonus = 50;
  } else if (type == "Wheelie" || type == "Stoppie" || type == "Air time") {
    float t = type == "Wheelie" ? WheelieTime : type == "Stoppie" ? StoppieTime : AirTime;
    // Ten points a second, rounded up: 1.52 seconds give 16 points, though the text shows 2 sec.
    bonus = static_cast<int>(std::ceil(t * 10.0f));
    seconds = shown_seconds(t);
    timed = true;
  }

  if (OverlayCanvas) {
    int k = 0;
    for (size_t i = 0; i < OverlayCanvas->child_count(); ++i)
      if (OverlayCanvas->child(i).name() == player_parts::TrickDone) ++k;
    for (size_t i = 0; i < OverlayCanvas->child_count(); ++i, --k) {
      tv::Node& child = OverlayCanvas->child(i);
      if (child.name() != player_parts::TrickDone) continue;
      if (auto* rect = child.get<tv::RectTransform>()) {
        tv::Vec2 p = rect->anchored_position();
        rect->set_anchored_position({p.x, 150.0f + 80.0f * static_cast<float>(k)});
      }
    }
  }
  // An unknown trick type ends here, without score or text.
  if (bonus == 0 && !timed) return;

  std::string text = timed ? fmt::format("{} - {}(<color=#FAC710>{} sec</color>)", bonus, type, seconds)
                           : fmt::format("{} - {}", bonus, type);
  TrickCompleted(text, 150, bonus);
}

void Movement::TrickCompleted(const std::string& text, float yOffset, int bonus) {
  if (_gm && _gm->_som) _gm->_som->PlaySfx("TrickDoneSFX");
  if (_gm && _gm->_lm) _gm->_lm->Score += bonus;
  RefreshScore(engine(), false);

  tv::Scene* scene = node().scene();
  if (TrickDoneParticles && Torso && scene) {
    // The burst hangs from the scene root rather than the torso, so it stays where the trick was
    // done while the rider moves on.
    tv::Node& burst = TrickDoneParticles(scene->root());
    burst.set_name("TrickDoneParticles");
    burst.set_position(Torso->position());
    burst.set_rotation(0);
    engine().destroy(burst, 3);
  }
  if (TrickDoneText && OverlayCanvas) {
    tv::Node& line = TrickDoneText(*OverlayCanvas);
    line.set_name("TrickDone");
    tv::Vec2 at = node().position();
    if (auto* rect = line.get<tv::RectTransform>())
      rect->set_anchored_position({at.x + 50.0f, at.y + yOffset});
    if (tv::Node* label = line.find_child(player_parts::TrickDone))
      if (auto* t = label->get<tv::TextWidget>()) t->text = text;
    engine().destroy(line, 3);
  }
}

}  // namespace tolvane
