#pragma once
// Every tag the game gives its nodes and looks them up by. Tags are set by the templates of several
// folders (the hub, the level scene, the rider, the level contents) and read by others, so they are
// named once here, as the preference keys are.
#include "game/node_path.h"

namespace tolvane::tags {

inline constexpr NodeName GameManager{"GameManager"};
inline constexpr NodeName LevelManager{"LevelManager"};
inline constexpr NodeName Drawing{"Drawing"};
inline constexpr NodeName Start{"Start"};
inline constexpr NodeName Finish{"Finish"};
inline constexpr NodeName MainCamera{"MainCamera"};  // the tag the engine's main-camera lookup reads
inline constexpr NodeName Player{"Player"};          // the rider's limbs
inline constexpr NodeName Scooter{"Scooter"};
inline constexpr NodeName Wheel{"Wheel"};
inline constexpr NodeName Ragdoll{"Ragdoll"};
inline constexpr NodeName Spikes{"Spikes"};
inline constexpr NodeName BallShooter{"BallShooter"};
inline constexpr NodeName Ball{"Ball"};
inline constexpr NodeName ColorPickup{"ColorPickup"};
inline constexpr NodeName MaterialPickup{"MaterialPickup"};
inline constexpr NodeName Acc{"Acc"};  // an accessory's picture on a limb
inline constexpr NodeName LeaderboardItemsParent{"LeaderboardItemsParent"};
inline constexpr NodeName MenuPopupCanvas{"MenuPopupCanvas"};  // the title's own popups

}  // namespace tolvane::tags
