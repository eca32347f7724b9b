#pragma once
// The game's physics layers and sorting layers. The engine numbers the physics layers and draws the
// sorting layers in the order of a table; the names are the game's, given to the engine by
// UseGameLayers, which add_modules calls for every engine that runs the game.
#include <array>
#include <string_view>

#include "platform/physics/layers.h"

namespace tv {
class Engine;
}

namespace tolvane {

// Physics layers beside the engine's built-in ones (tv::kLayerDefault, tv::kLayerIgnoreRaycast, ...).
enum GameLayer : int {
  kLayerPlayer = 8,       // the rider's limbs and the scooter
  kLayerRagdoll = 9,      // limbs torn off or let go
  kLayerCollidable = 10,  // level geometry
  kLayerSpikesBall = 11,  // balls of the ball shooters
  kLayerLine = 13,        // drawn lines
};

struct GameLayerName {
  int layer;
  std::string_view name;
};
inline constexpr std::array<GameLayerName, 5> kGameLayerNames{{
    {kLayerPlayer, "Player"},
    {kLayerRagdoll, "Ragdoll"},
    {kLayerCollidable, "Collidable"},
    {kLayerSpikesBall, "SpikesBall"},
    {kLayerLine, "Line"},
}};

// Sorting layers, drawn in this order; the first is the scenery kept behind a still camera.
namespace sorting {
inline constexpr std::string_view Background = "Background";
inline constexpr std::string_view Default = "Default";
inline constexpr std::string_view Ground = "Ground";
inline constexpr std::string_view Lines = "Lines";
inline constexpr std::string_view Player = "Player";
inline constexpr std::string_view Accessories = "Accessories";
inline constexpr std::string_view Foreground = "Foreground";
inline constexpr std::string_view Effects = "Effects";
inline constexpr std::array<std::string_view, 8> kOrder{Background, Default,     Ground,     Lines,
                                                        Player,     Accessories, Foreground, Effects};
}  // namespace sorting

// Gives the engine the game's names: the physics layers (one table for the program) and the
// sorting table of the engine's drawing module, when it has one.
void UseGameLayers(tv::Engine& engine);

}  // namespace tolvane
