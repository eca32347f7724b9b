#pragma once
// A fixed cannon that, once Play is pressed, fires a ball along its own right axis at a fixed
// interval. The Play button starts every shooter (except on the last level, whose scripted event
// starts its own); each firing routine starts the next one itself.
//
// How to place, in a level file's "objects" (world units, seconds, degrees):
//   {"type": "ball_shooter", "position": [12, 2], "rotation": 180, "interval": 3}
//   position        the middle of the cannon; rotation 0 fires to the right, 90 straight up, 180
//                   to the left (a cannon aimed leftwards is drawn with its stand still below it)
//   interval        seconds between shots, above 0 (required)
//   start_delay     extra seconds before the first shot, 0 or more (default 0)
//   shoot_at_start  the first ball leaves at Play (after start_delay) instead of one interval
//                   later (default false)
//   force           scales the launch: 1 sends a ball off at 12.5 units a second (default 1)
//   torque          spin given to each ball, an angular impulse, counter-clockwise positive: about
//                   230 turns a ball of the default size once a second (default 0)
//   ball            0 the iron ball, 1 the bouncy rubber one (default 0)
//   ball_color      tint of the balls, [r, g, b] or [r, g, b, a] (default: dark iron, or red for
//                   the rubber ball)
//   scale           size of the cannon, above 0 (default 1: about 2.6 units long); its balls
//                   grow with it (0.3 units radius at 1)
//   spawn_point     where balls appear, in the cannon's own units (default [2.7, -0.15], just
//                   past the muzzle)
//   name            the node's name, which the last level's "shoot" event looks for (default
//                   "BallShooter")
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace tolvane {

class BallShooter : public tv::Component {
 public:
  std::vector<tv::Template> BallTemplates;
  int BallNr = 0;
  bool ShootAtStart = false;
  float StartDelay = 0;
  float ShootBallEvery_Seconds = 0;
  float Torque = 0;
  float ForceMultiplier = 1;
  tv::Color BallColor{0.36f, 0.39f, 0.46f, 1};
  tv::Vec2 SpawnPoint{2.7f, -0.15f};
  bool DidShoot = false;

  tv::Routine Shoot();
  // One ball, now; the ball made.
  tv::Node* Fire();
};

// Starts the firing routine of every ball shooter of the scene (the Play button's part).
void StartBallShooters(tv::Engine& engine);
// Starts the firing routine of the shooter on `shooter`; false when it has none.
bool StartShooting(tv::Node& shooter);

// Scale of a cannon node at the file's "scale" 1.
inline constexpr float kShooterBaseScale = 0.45f;

}  // namespace tolvane
