#pragma once
// The values of the hub's level state (GameManager::LevelState). The state is a short text that
// many components compare; naming each value once makes a misspelt state fail to compile.
#include <string_view>

namespace tolvane::level_state {

inline constexpr std::string_view Menu = "menu";            // the title scene shows its menu
inline constexpr std::string_view Loading = "loading";      // a scene is loading behind the loading screen
inline constexpr std::string_view Loaded = "loaded";        // a level's objects exist; its controller sets up
inline constexpr std::string_view Drawing = "drawing";      // the player may draw and press Play
inline constexpr std::string_view Playing = "playing";      // the rider rides
inline constexpr std::string_view Completed = "completed";  // the rider reached the finish
inline constexpr std::string_view Shop = "shop";            // the shop is open over a level
inline constexpr std::string_view Levels = "levels";        // the level list is open over a level
inline constexpr std::string_view Settings = "settings";    // the settings screen is open over a level
inline constexpr std::string_view Credits = "credits";      // the credits are open from the settings
inline constexpr std::string_view Replay = "replay";        // a recorded ride is being watched

}  // namespace tolvane::level_state
