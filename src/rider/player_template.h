#pragma once
// The rider's template: the scooter (frame, handle, two wheels on sprung wheel joints) and the
// ragdoll standing on it, its hands and feet gripping the scooter.
#include <string_view>

#include "game/node_path.h"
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
// Wheels heavy enough against the rig that their joints hold through kinks and landings. The frame
// carries the launch push (shared by the whole rig), so it grows with them to keep the launch
// speed (11.3 units per second with the first scooter).
inline constexpr float kWheelMass = 0.6f;
inline constexpr float kFrameMass = 1.115f;
// Lifts the nose against the rider's weight within a few tenths of a second instead of flinging
// it over; pulsed, it holds a wheelie.
inline constexpr float kTiltTorque = 5.0f;
// A wheel counts as on the ground within a hand's breadth of it, so a wheelie begins at about 10
// degrees of nose-up, well below the point where the rider tips over backwards (about 35).
inline constexpr float kGroundDetectLength = 0.6f;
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

// The rider's nodes that the level controller, the rider control and the results find.
namespace player_parts {
inline constexpr NodeName Player{"Player"}, Scooter{"Scooter"};
inline constexpr NodeName pHead{"pHead"}, pTORSO{"pTORSO"};
inline constexpr NodeName Sprite{"Sprite"}, Handle{"Handle"};
inline constexpr NodeName BackWheel{"BackWheel"}, FrontWheel{"FrontWheel"};
inline constexpr NodeName BWheelSprite{"BWheelSprite"}, FWheelSprite{"FWheelSprite"};
inline constexpr NodeName TrickDone{"TrickDone"};
inline constexpr std::string_view HeadSprite = NodePath<pHead, Sprite>;
inline constexpr std::string_view HandleSprite = NodePath<Sprite, Handle>;
inline constexpr std::string_view BackWheelSprite = NodePath<Sprite, BackWheel, BWheelSprite>;
inline constexpr std::string_view FrontWheelSprite = NodePath<Sprite, FrontWheel, FWheelSprite>;
}  // namespace player_parts

// Fills `root` (to be named "PlayerHolder") with "Scooter" and "Player".
void BuildPlayer(tv::Node& root);

}  // namespace tolvane
