#pragma once
#include "platform/engine.h"

namespace tolvane {

// Puts the game's scenes into the build list, in build order, and loads the first one.
void register_scenes(tv::Engine& engine);

}  // namespace tolvane
