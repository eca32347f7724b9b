#pragma once
// A material pickup: touched by the rider, it adds drawing material and as many score points, is
// remembered in its slot of the level's record (later visits start with the award in the budget
// and without the pickup) and plays its collect animation before it goes.
//
// In a level file ("objects"):
//   {"type": "material_pickup", "position": [x, y], "award": 40}
//     award   optional, material units and score points (default 30, at least 1)
//     radius  optional, world units the rider must come within (default 0.6)
// Each material pickup of a level takes the next slot, in the order of the file: the first is
// MaterialPickup0. Adding or removing one in a shipped level moves the later ones' slots.
// A drop worth more than the usual 30 is drawn bigger, glows gold and shows its award ("+70").
#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Animator;
class Collider;
}  // namespace tv

namespace tolvane {

class GameManager;

// How much bigger than the usual drop one of `award` is drawn (smaller for less).
float MaterialPickupScale(int award);

class MaterialPickup : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  tv::Animator* _anim = nullptr;
  bool PickedUp = false;
  int MaterialAward = 0;
  // The slot of the level's MaterialInfo: the number after "MaterialPickup" in the node's name.
  int MaterialObjectIndex = -1;

  void on_create() override;
  void on_start() override;
  void on_trigger_begin(tv::Collider& other) override;
  tv::Routine PickUp();
};

}  // namespace tolvane
