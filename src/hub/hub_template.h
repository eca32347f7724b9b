#pragma once
#include <string_view>

#include "game/node_path.h"
#include "platform/node.h"

namespace tolvane {

// The hub's screens that others fill: the panel of a simple screen, and the level list in the
// level menu's panel, which the level catalogue fills with its entries.
namespace hub_screens {
inline constexpr NodeName Placeholder{"Placeholder"}, LevelsList{"LevelsList"}, Content{"Content"};
inline constexpr std::string_view LevelsListPath = NodePath<Placeholder, LevelsList>;
inline constexpr std::string_view LevelsListContent = NodePath<Placeholder, LevelsList, Content>;
}  // namespace hub_screens

// Builds the hub: its managers and every interface screen with the named children the game looks up.
void BuildHub(tv::Node& hub);

}  // namespace tolvane
