#pragma once
// A tutorial level's teacher: the object "Tutorial" of the scene, giving one of four parts. Part 1
// shows a hand drawing the way to the chest; part 2 points at the first material drop and draws
// through it; part 3 stops the game on entering its area until the tilt button is held, again and
// again until the first flip, with the other tilt and the dismount button blocked (it also begins
// when the rider takes off, should the player's jump miss the area); part 4 stops the
// game on entering its area until the rider jumps off.
//
// In a level file ("objects"):
//   {"type": "tutorial", "part": 1, "position": [x, y], "guide": [[0, 0], [4, 1]]}
//     part          1 to 4 (needed)
//     guide         optional, points from the position that the hand draws through, in order
//     guide_speed   optional, world units a second of the hand (default 3.5)
//     gap           optional, least distance between the guide line's points (default 0.2)
//     size          optional, the size of the area that starts parts 3 and 4 (default [2, 8])
//     hint          optional, a short line shown while the player draws (parts 3 and 4 have none
//                   of their own then)
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace tv {
class Animator;
class Collider;
class LineRenderer;
class Node;
}  // namespace tv

namespace tolvane {

class GameManager;

class Tutorial : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  tv::Animator* _anim = nullptr;
  tv::Animator* _animOverlay = nullptr;
  int TutorialPart = 0;
  tv::Node* TargetObject = nullptr;
  tv::LineRenderer* Line = nullptr;
  std::vector<tv::Vec2> pointsList;
  float Gap = 0.2f;
  bool Triggered = false;
  // In the air this long (seconds), the rider has taken off: the flip lesson begins.
  float TakeOffSeconds = 0.15f;

  void on_start() override;
  void on_update() override;
  void on_trigger_begin(tv::Collider& other) override;

  void TutorialPart1();
  tv::Routine TutorialPart2();
  tv::Routine TutorialPart3();
  tv::Routine TutorialPart4();
  // Starts the guide line again (the hint animation does, each time the hand starts over).
  void StopDraw();

 private:
  void Begin();
  void WatchTakeOff();
  void FollowTarget();
  void ShowHints();
  // The gameplay screen's buttons as part 3 leaves them while it teaches (true) and after.
  void BlockButtons(bool block);

  int guide_loops_ = 0;
  bool was_guiding_ = false;
  bool guide_put_away_ = false;  // the pickup of part 2 was collected
};

}  // namespace tolvane
