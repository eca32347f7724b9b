#pragma once
// The breakable rider: limb joints that tear when stretched or when the trigger at the joint meets
// scenery, wheel joints that let their wheel roll away, the watcher that acts once a group of
// joints is gone, and the collision filter that tells the rider control when the body touches the
// world.
#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"

namespace tv {
class Collider;
class HingeJoint;
class Joint;
class Node;
class WheelJoint;
}  // namespace tv

namespace tolvane {

class GameManager;
class WhenJointsBreak;

struct BloodParticles {
  tv::Vec2 SpawnPos;
  float SpawnRot = 0;  // degrees about the view axis
  float ParticlesScale = 1;
  int SortOrder = 0;
  tv::Node* Parent = nullptr;  // empty: the limb itself
};

class JointBreak : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  tv::Weak<tv::HingeJoint> Joint;
  WhenJointsBreak* SignalTo = nullptr;
  std::function<tv::Node&(tv::Node& parent)> ParticlesTemplate;
  std::vector<BloodParticles> Particles;
  std::vector<tv::Weak<tv::Node>> BreakTheseObjects;
  float BreakDist = 0.5f;
  bool Broke = false;
  bool Break = false;
  bool Detached = false;

  void on_start() override;
  void on_update() override;

  void Check(tv::Joint* joint, const std::vector<tv::Joint*>& joints);
  void JointBroke();
  // The stretch test's breaking, also called directly by hazards that tear the limb off.
  void BreakNow();
};

class PlayerJointCollider : public tv::Component {
 public:
  tv::Node* PartToBreak = nullptr;
  bool Broke = false;

  void on_start() override;
  void on_trigger_begin(tv::Collider& other) override;
};

class WheelBreak : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  tv::Weak<tv::WheelJoint> Joint;
  float BreakDist = 0.5f;
  bool Broke = false;

  void on_start() override;
  void on_update() override;
  void on_trigger_begin(tv::Collider& other) override;
  void Break();
};

class WhenJointsBreak : public tv::Component {
 public:
  std::vector<tv::Joint*> ActiveJoints;
  std::vector<JointBreak*> Signals;
  std::vector<tv::Weak<tv::Joint>> BreakTheseObjects;
  bool MakePlayerFall = false;
  bool ShouldDestroy = false;

  void on_start() override;
  void Check(tv::Joint* JointBroke);
};

class IgnoreCollision : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  tv::Collider* OriginCollider = nullptr;
  std::vector<tv::Collider*> CollidersToIgnore;
  bool Ragdoll = false;

  void on_start() override;
  void on_collision_begin(const tv::Collision& collision) override;
  void on_collision_stay(const tv::Collision& collision) override;
  void on_collision_end(const tv::Collision& collision) override;

 private:
  void touched(const tv::Collision& collision);
};

}  // namespace tolvane
