/*
 * Breaks the rider and scooter apart and reports what the rider's body touches. A limb tears when
 * its hinge is pulled too far, when PlayerJointCollider raises its Break flag, or when BreakNow is
 * called directly. Each way ends in BreakNow, which destroys the hinge and passes the news through
 * Check to the group's WhenJointsBreak, which acts once its list of live joints is empty. A limb
 * enters that list only if SignalTo is set by the time its on_start runs, so the watcher has to be
 * linked first. Wheels break separately, without a watcher.
 */
#include "rider/ragdoll.h"

#include <algorithm>
#include <string_view>

#include "audio/sound_manager.h"
#include "game/layers.h"
#include "game/level_state.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/physics.h"
#include "platform/render/particle_burst.h"
#include "rider/movement.h"

namespace tolvane {

namespace {

bool playing(const GameManager* gm) {
  return gm && gm->LevelState == level_state::Playing;
}

// Upper limbs take their lower part with them.
const char* lower_part_of(std::string_view upper) {
  if (upper == "pTopArm1") return "pBottomArm1";
  if (upper == "pTopArm2") return "pBottomArm2";
  if (upper == "pTopLeg1") return "pBottomLeg1";
  if (upper == "pTopLeg2") return "pBottomLeg2";
  return nullptr;
}

// Measures the gap between the two points that the joint should hold together. With a limit of
// 0.5, a gap of (0.3, 0.3) is about 0.42 long and holds, while (0.4, 0.4) is about 0.57 and tears.
bool stretched(const tv::Joint& joint, float limit) {
  return (joint.world_anchor() - joint.world_connected_anchor()).length() > limit;
}

}  // namespace

// --- JointBreak ----------------------------------------------------------------------------------

void JointBreak::on_start() {
  _gm = GameManager::gm;
  if (SignalTo)
    if (tv::HingeJoint* j = Joint.get()) SignalTo->ActiveJoints.push_back(j);
}

// A raised Break flag waits here until the level is playing, whereas a direct call to BreakNow
// works at once.
void JointBreak::on_update() {
  tv::HingeJoint* joint = Joint.get();
  if (!joint || joint->gone() || Broke || !playing(_gm)) return;
  if (Break || stretched(*joint, BreakDist)) BreakNow();
}

void JointBreak::BreakNow() {
  if (Broke) return;
  // Goes up before the rest of the work, so that a second call cannot repeat the report, the sound
  // and the bursts.
  Broke = true;
  Detached = true;
  // The lower part keeps its own hinge and its Broke flag stays as it was, so it can still tear
  // off later. Tearing pTopArm1, for instance, only marks pBottomArm1 as Detached.
  if (const char* lower = lower_part_of(node().name()))
    if (tv::Node* parent = node().parent())
      if (tv::Node* part = parent->find_child(lower))
        if (auto* jb = part->get<JointBreak>()) jb->Detached = true;
  JointBroke();

  for (BloodParticles& p : Particles) {
    if (!p.Parent) p.Parent = &node();
    if (!ParticlesTemplate) continue;
    tv::Node& burst = ParticlesTemplate(*p.Parent);
    burst.set_name("BloodParticles");
    burst.set_local_position(p.SpawnPos);
    burst.set_local_rotation(p.SpawnRot);
    burst.set_local_scale({p.ParticlesScale, p.ParticlesScale});
    if (auto* r = burst.get<tv::ParticleBurst>()) r->order_in_layer = p.SortOrder;
  }

  for (tv::Weak<tv::Node>& entry : BreakTheseObjects) {
    tv::Node* object = entry.get();
    if (!object || object->destroying()) continue;
    // The object goes without passing through BreakNow, so the limb of the same name beside this
    // one reports its hinges first. Otherwise they would stay in the watcher's ActiveJoints and
    // the group would not count as gone.
    if (tv::Node* parent = node().parent())
      if (tv::Node* limb = parent->find_child(object->name()))
        if (auto* jb = limb->get<JointBreak>()) {
          std::vector<tv::Joint*> joints;
          for (tv::HingeJoint* h : limb->get_all<tv::HingeJoint>()) joints.push_back(h);
          jb->Check(nullptr, joints);
        }
    engine().destroy(*object);
  }
}

// Takes one joint or, when that is null, a list, and reports only if this limb's own hinge is
// among them.
void JointBreak::Check(tv::Joint* joint, const std::vector<tv::Joint*>& joints) {
  if (!SignalTo) return;
  tv::Joint* mine = Joint.get();
  if (!mine) return;
  bool match = joint ? joint == mine : std::find(joints.begin(), joints.end(), mine) != joints.end();
  if (match) SignalTo->Check(mine);
}

void JointBreak::JointBroke() {
  tv::HingeJoint* joint = Joint.get();
  if (joint) {
    joint->destroy();
    Check(joint, {});
  }
  if (_gm && _gm->_som) _gm->_som->PlayCrackSfx(1);
}

// --- PlayerJointCollider -------------------------------------------------------------------------

void PlayerJointCollider::on_start() {
  if (!PartToBreak) PartToBreak = node().parent();
}

// Breaks nothing itself: the first solid contact raises Break, and the limb tears in its own
// on_update.
void PlayerJointCollider::on_trigger_begin(tv::Collider& other) {
  if (Broke) return;
  int layer = other.layer();
  bool solid = layer == kLayerCollidable || layer == kLayerSpikesBall || layer == kLayerLine ||
               other.node().compare_tag(tags::Scooter);
  if (!solid) return;
  Broke = true;
  if (PartToBreak)
    if (auto* jb = PartToBreak->get<JointBreak>()) jb->Break = true;
}

// --- WheelBreak ----------------------------------------------------------------------------------

void WheelBreak::on_start() {
  _gm = GameManager::gm;
}

void WheelBreak::on_update() {
  tv::WheelJoint* joint = Joint.get();
  if (!joint || joint->gone() || Broke || !playing(_gm)) return;
  if (stretched(*joint, BreakDist)) Break();
}

void WheelBreak::on_trigger_begin(tv::Collider& other) {
  if (Broke) return;
  int layer = other.layer();
  // Something tagged as spikes does not knock the wheel off, even on one of these layers.
  if ((layer == kLayerCollidable || layer == kLayerLine) && !other.node().compare_tag(tags::Spikes)) Break();
}

void WheelBreak::Break() {
  if (Broke) return;
  Broke = true;
  if (tv::WheelJoint* joint = Joint.get()) joint->destroy();
  std::string wheel = node().name();
  // BackWheelJointCollider, say, becomes BackWheel, the sibling whose body is then made lighter or
  // heavier. The 13 is the length of the removed word and must change with it.
  if (size_t at = wheel.find("JointCollider"); at != std::string::npos) wheel.erase(at, 13);
  if (tv::Node* parent = node().parent())
    if (tv::Node* w = parent->find_child(wheel))
      if (auto* body = w->get<tv::RigidBody>()) body->set_mass(0.5f);
  if (_gm && _gm->_som) _gm->_som->PlaySfx("BumpSFX1");
}

// --- WhenJointsBreak -----------------------------------------------------------------------------

void WhenJointsBreak::on_start() {
  for (JointBreak* s : Signals)
    if (s) s->SignalTo = this;
}

void WhenJointsBreak::Check(tv::Joint* JointBroke) {
  // With three joints listed, the first two reports stop at the next line and the third goes on to
  // act.
  ActiveJoints.erase(std::remove(ActiveJoints.begin(), ActiveJoints.end(), JointBroke), ActiveJoints.end());
  if (!ActiveJoints.empty()) return;
  if (MakePlayerFall && engine().find_by_tag(tags::LevelManager))
    if (tv::Node* scooter = engine().find_by_tag(tags::Scooter))
      if (auto* m = scooter->get<Movement>()) m->Dismount();
  if (ShouldDestroy)
    for (tv::Weak<tv::Joint>& j : BreakTheseObjects)
      if (tv::Joint* joint = j.get()) joint->destroy();
}

// --- IgnoreCollision -----------------------------------------------------------------------------

void IgnoreCollision::on_start() {
  _gm = GameManager::gm;
  // Read once: a part that starts on the ragdoll layer leaves BodyColliding alone.
  Ragdoll = node().layer() == kLayerRagdoll;
  tv::PhysicsWorld* world = engine().module<tv::PhysicsWorld>();
  if (!world || !OriginCollider) return;
  for (tv::Collider* c : CollidersToIgnore)
    if (c) world->ignore_collision(*OriginCollider, *c, true);
}

void IgnoreCollision::touched(const tv::Collision& collision) {
  if (Ragdoll || !node().compare_tag(tags::Player) || !collision.other_node) return;
  if (collision.other_node->layer() == kLayerPlayer) return;
  if (_gm && _gm->_m) _gm->_m->BodyColliding = true;
}

void IgnoreCollision::on_collision_begin(const tv::Collision& collision) {
  touched(collision);
}
// Repeating the report matters with several contacts: when one ends, on_collision_end clears the
// flag although another may still hold, and the next stay sets it again.
void IgnoreCollision::on_collision_stay(const tv::Collision& collision) {
  touched(collision);
}

void IgnoreCollision::on_collision_end(const tv::Collision& collision) {
  if (Ragdoll || !node().compare_tag(tags::Player) || !collision.other_node) return;
  if (collision.other_node->layer() == kLayerPlayer) return;
  if (_gm && _gm->_m) _gm->_m->BodyColliding = false;
}

}  // namespace tolvane
