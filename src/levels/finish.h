#pragma once
// The finish: a trigger zone beside the level's treasure chest. The rider's first touch completes
// the level: the chest opens with a burst and the win sound, time slows down, and half a second of
// game time later the level controller works out the results.
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace tv {
class Animator;
class Clock;
class Collider;
class Node;
}  // namespace tv

namespace tolvane {

class GameManager;

class Finish : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  // The finish's own node (this node unless the scene says otherwise).
  tv::Weak<tv::Node> FinishObject;
  tv::Template FinishParticles;
  // The chest's animator, with the flag "OpenChest".
  tv::Weak<tv::Animator> anim;
  bool Triggered = false;
  // A second burst, played at each of these world points (the final level's celebration).
  tv::Template TheEndingParticles;
  std::vector<tv::Vec2> TheEndingParticlesPos;

  void on_create() override;
  void on_trigger_begin(tv::Collider& other) override;

  // Completes the level.
  void Finished();
  // The opened picture of the closed chest's kind ("ChestClosed_3" opens as the hub's third).
  std::string GetChestOpenedSprite() const;
  // Waits `callAfter` seconds of game time, then runs the level controller's results.
  tv::Routine GameOver(float callAfter);
  // Lowers the time scale by `speed` once a frame until it is down to `timeScale`.
  static tv::Routine SlowMo(tv::Clock& clock, float timeScale, float speed);

 private:
  // "ChestClosed" or "ChestOpened": beside the finish node, or under it.
  tv::Node* chest_part(std::string_view name) const;
};

}  // namespace tolvane
