#pragma once
// The scripted events of the last level. Each zone carries one event, which happens once, when
// the rider's head first enters it: it frees the head of the scene's ragdoll and then either
// throws the whole ragdoll (Part2) or starts a ball shooter (Part3).
#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"

namespace tv {
class Collider;
class Node;
}  // namespace tv

namespace tolvane {

class TheFinalLevel : public tv::Component {
 public:
  bool Part2 = false;
  bool Part3 = false;
  // The impulse given to every body of the ragdoll.
  tv::Vec2 AddForce;
  // A node whose children carry rigid bodies, one of them "rHead".
  tv::Weak<tv::Node> Ragdoll;
  tv::Weak<tv::Node> BallShooter;

  void on_trigger_begin(tv::Collider& other) override;
};

}  // namespace tolvane
