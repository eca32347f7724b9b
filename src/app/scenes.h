#pragma once
#include "platform/engine.h"

namespace tolvane {

// Level scenes in the build, one per catalogue level.
inline constexpr int kLevelCount = 30;

// The engine services the game runs on: physics, drawing, the interface and sound, with the
// game's layer names. Everything that runs the game makes its engine's modules here.
void add_modules(tv::Engine& engine);
// Puts the game's scenes into the build list, in build order (tests may ask for fewer levels).
void register_scenes(tv::Engine& engine, int level_count = kLevelCount);
// Both, then loads the start-up scene.
void start_game(tv::Engine& engine);

}  // namespace tolvane
