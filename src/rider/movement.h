#pragma once
// The rider control on the scooter: the launch push, tilting, ground detection with the wheelie,
// stoppie and air timers, flips and the trick score, the dismount and the fall into the void.
#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace tv {
class Joint;
class Node;
class RigidBody;
}  // namespace tv

namespace tolvane {

class AreaBounds;
class GameManager;

class Movement : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  AreaBounds* _ab = nullptr;
  tv::Node* Scooter = nullptr;
  // Trick feedback: a text line under OverlayCanvas and a particle burst at the torso. Both are
  // made by these builders (the rider's template sets them).
  std::function<tv::Node&(tv::Node& parent)> TrickDoneText;
  std::function<tv::Node&(tv::Node& parent)> TrickDoneParticles;
  tv::Node* Torso = nullptr;
  tv::Node* Head = nullptr;
  tv::RigidBody* rb = nullptr;
  tv::Node* OverlayCanvas = nullptr;
  float BoostAmount = 0;
  float TiltTorque = 0;
  float DismountBoost = 0;
  float GroundedRotReducer = 1;
  float GroundDetectLength = 1.2f;
  bool Boosted = false;
  bool Grounded = false;
  bool GroundedFull = false;
  bool Dismounted = false;
  bool TiltingRight = false, TiltingLeft = false;
  bool BodyColliding = false;
  int FrontFlipCount = 0, BackFlipCount = 0;
  float FirstDgr = 0, FlipDgr = 0, LastDgr = 0, CurrentDgr = 0;
  float WheelieTime = 0, StoppieTime = 0, AirTime = 0;
  float WheelieMin = 1.5f, StoppieMin = 1.5f, AirMin = 1.5f;
  tv::Node* BackWheel = nullptr;
  tv::Node* FrontWheel = nullptr;
  tv::RigidBody* BackWheelRb = nullptr;
  tv::RigidBody* FrontWheelRb = nullptr;
  std::vector<tv::Weak<tv::Joint>> GripToScooter;
  tv::Node* DismountTouchDetect = nullptr;
  tv::Node* TiltLeftTouchDetect = nullptr;
  tv::Node* TiltRightTouchDetect = nullptr;
  bool Tutorial3Block = false;

  void on_create() override;
  void on_start() override;
  void on_update() override;
  void on_fixed_update() override;
  void on_collision_begin(const tv::Collision& collision) override;
  void on_collision_stay(const tv::Collision& collision) override;

  void Boost();
  void Dismount();
  // A moment after the launch, in which a press meant for Play (a double click, a key pressed
  // twice) must not also act on the ride: the dismount button sits where Play was, and Continue
  // restarts the level while riding.
  bool JustLaunched() const;
  static constexpr float kLaunchMoment = 0.4f;  // seconds, not slowed by the time scale
  tv::Routine FellInVoid();

  // Tricks.
  void CheckFlips();
  static float AngleDistance(float toAngle, float fromAngle);
  void ResetFlips();
  void CheckTrick(const std::string& type);
  void TrickCompleted(const std::string& text, float yOffset, int bonus);

  // The scooter's angle: its right axis from the world's x axis, -180 to 180 degrees.
  float ScooterAngle() const;

 private:
  bool in_final_level() const;
  float since_launch_ = 0;  // unscaled seconds since the launch
  void landing_check();
};

}  // namespace tolvane
