#include "levels/the_final_level.h"

#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "rider/player_template.h"

namespace tolvane {

std::function<void(tv::Node&)> TheFinalLevel::StartShooting;

void TheFinalLevel::on_trigger_begin(tv::Collider& other) {
  if (other.node().name() != player_parts::pHead) return;
  tv::Node* ragdoll = Ragdoll.get();
  if (ragdoll)
    if (tv::Node* head = ragdoll->find_child("rHead"))
      if (auto* body = head->get<tv::RigidBody>()) body->set_constraints(tv::kFreezeNone);
  if (Part2) {
    Part2 = false;
    if (!ragdoll) return;
    for (const auto& child : ragdoll->children())
      if (auto* body = child->get<tv::RigidBody>()) body->add_impulse(AddForce);
  } else if (Part3) {
    Part3 = false;
    tv::Node* shooter = BallShooter.get();
    if (!shooter) {
      tv::warning("The final level's ball shooter is missing");
    } else if (StartShooting) {
      StartShooting(*shooter);
    }
  }
}

}  // namespace tolvane
