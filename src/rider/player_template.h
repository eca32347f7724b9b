#pragma once
// The rider's template: the scooter (frame, handle, two wheels on sprung wheel joints) and the
// ragdoll standing on it, its hands and feet gripping the scooter.
#include <string_view>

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
inline constexpr float kTiltTorque = 6.0f;
inline constexpr float kDismountBoost = 1.5f;
inline constexpr float kGroundedRotReducer = 2.0f;
inline constexpr float kGravity = -14.0f;
}  // namespace rig

// How an accessory's picture sits on its limb: SVG units per limb unit and the picture's pivot.
// Head wear shares the head picture's scale; clothes and hand items are drawn to the limb's size.
struct AccessoryLook {
  float pixels_per_unit = rig::kAccessoryPpu;
  tv::Vec2 pivot{0.5f, 0.5f};
};
AccessoryLook AccessoryLookFor(std::string_view name);

// Fills `root` (to be named "PlayerHolder") with "Scooter" and "Player".
void BuildPlayer(tv::Node& root);

}  // namespace tolvane
