#pragma once
// A heavy iron ball, shot by a ball shooter or placed in a level. It waits frozen until Play (when
// ActivateOnPlay is set), tears off the first rider limb it touches (never a second one) and goes
// away 2 s after a bounds check (every 3 s) finds it outside the play area. Balls pass through
// drawn lines and through each other (and, on the last level, through the ground and the rider
// too).
//
// How to place a ball, in a level file's "objects" (world units):
//   {"type": "ball", "position": [3, 4], "radius": 0.3, "activate_on_play": true}
//   radius            above 0 (default 0.3)
//   activate_on_play  hang still where placed until Play (default true); false: it falls at once
//   color             tint of its picture, [r, g, b] or [r, g, b, a] (default: as drawn)
//   bouncy            the rubber ball instead of the iron one (default false)
#include "platform/component.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace tv {
class Collider;
class Node;
class RigidBody;
struct Collision;
}  // namespace tv

namespace tolvane {

class AreaBounds;
class GameManager;

class Ball : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  AreaBounds* _ab = nullptr;
  tv::RigidBody* rb = nullptr;
  bool AlreadyHit = false;
  bool ActivateOnPlay = false;

  void on_create() override;
  void on_start() override;
  void on_trigger_begin(tv::Collider& other) override;
  void on_trigger_stay(tv::Collider& other) override;
  void on_collision_begin(const tv::Collision& collision) override;
  void on_collision_stay(const tv::Collision& collision) override;

  tv::Routine WaitForPlay();
  tv::Routine CheckTheBounds();

 private:
  void touched(tv::Node& other);
  bool started_ = false;
  bool leaving_ = false;
};

namespace balls {
// The ball's radius at scale 1, in its own units; a ball's size is its node's scale.
inline constexpr float kRadius = 1.0f;
// Heavy: the shooter's launch impulse (10000 times its force) sends it off at 12.5 units a second.
inline constexpr float kMass = 800.0f;
}  // namespace balls

// The balls a shooter can fire, by number: 0 the iron ball, 1 the rubber one.
void IronBallTemplate(tv::Node& n);
void RubberBallTemplate(tv::Node& n);

}  // namespace tolvane
