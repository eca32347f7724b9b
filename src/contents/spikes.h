#pragma once
// Spikes: a row of steel teeth on a solid bed. A rider limb that touches the teeth bleeds and,
// unless the spikes move, is stopped and then pinned: its body frozen, its colliders gone, so the
// rest of the rider hangs from it.
//
// How to place, in a level file's "objects" (world units, degrees):
//   {"type": "spikes", "position": [4, -1], "rotation": 0, "width": 2.4}
//   position  the middle of the bed's underside; the teeth point along the object's up axis
//             (rotation 0: up, 180: hanging from a ceiling)
//   width     length of the row, at least 0.3 (default 2.4; the row is 0.6 tall, the teeth 0.45)
//   path      moving spikes: points, relative to position, that the row travels through in turn
//             and then back the same way (default: none, the spikes stand still). Moving spikes
//             only make limbs bleed; they never stop or pin them.
//   speed     moving spikes: world units per second along the path, above 0 (default 2)
//   loop      moving spikes: after the last point go straight on to the start instead of
//             turning back (default false)
// The spikes move in every level state, so the player sees their path while drawing.
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace tv {
class Collider;
class Node;
}  // namespace tv

namespace tolvane {

class GameManager;

class Spikes : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  // The blood burst, made as a child of the limb.
  tv::Template BloodParticles;
  bool MovingSpikes = false;
  bool CantPlaySfx = false;

  void on_start() override;
  void on_trigger_begin(tv::Collider& other) override;
  void on_trigger_stay(tv::Collider& other) override;

  void SpawnBloodParticles(tv::Node& other, tv::Vec2 spawnPos);
  tv::Routine ResetSFX(float time);

 private:
  void touched(tv::Collider& other);
};

// Moves its node's kinematic body along a path of world points at a steady speed, back and forth
// (or round, when Loop is set).
class PathMover : public tv::Component {
 public:
  std::vector<tv::Vec2> Points;  // world points, the first one where the node starts
  float Speed = 2;
  bool Loop = false;

  void on_fixed_update() override;

 private:
  size_t target_ = 1;
  int step_ = 1;  // +1 forward along the path, -1 back
};

// The rider's blood at spikes: a spurt, then a short trickle.
void SpikesBloodTemplate(tv::Node& n);

}  // namespace tolvane
