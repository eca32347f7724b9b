#pragma once
// The rider's template: the scooter (frame, handle, two wheels on sprung wheel joints) and the
// ragdoll standing on it, its hands and feet gripping the scooter.
#include "platform/math.h"

namespace tv {
class Node;
}

namespace tolvane {

// Rig tuning, shared by the template and the tests that check the ride.
namespace rig {
// Limb nodes are scaled so that accessory offsets (given in limb units) land on the body.
inline constexpr float kLimbScale = 0.1625f;
// Pictures on the limbs (head, accessories) use this many SVG units per limb unit.
inline constexpr float kAccessoryPpu = 50.0f;
inline constexpr float kWheelRadius = 0.32f;
inline constexpr float kTiltTorque = 0.9f;
inline constexpr float kDismountBoost = 1.5f;
inline constexpr float kGroundedRotReducer = 2.0f;
inline constexpr float kGravity = -20.0f;
}  // namespace rig

// Fills `root` (to be named "PlayerHolder") with "Scooter" and "Player".
void BuildPlayer(tv::Node& root);

}  // namespace tolvane
