#pragma once
// A colour pickup: touched by the rider, it unlocks one colour of the colour catalogue for good,
// counts toward the level's stars and plays its collect animation before it goes.
//
// In a level file ("objects"):
//   {"type": "color_pickup", "position": [x, y], "color": "green2"}
//     color   required: a colour name of the colour catalogue
//     radius  optional, world units the rider must come within (default 0.6)
// A pickup whose colour the player already owns is left out when the level opens.
#include <string>

#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Animator;
class Collider;
}  // namespace tv

namespace tolvane {

class GameManager;

class ColorPickup : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  tv::Animator* _anim = nullptr;
  bool PickedUp = false;
  std::string ColorToUnlock;

  void on_create() override;
  void on_start() override;
  void on_trigger_begin(tv::Collider& other) override;
  tv::Routine PickUp();
};

}  // namespace tolvane
