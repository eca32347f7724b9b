#pragma once
// The hub as the game puts it together: every manager of every folder and every interface screen.
#include "game/level_canvas_names.h"
#include "platform/node.h"

namespace tolvane {

// Builds the hub: its managers and every interface screen with the named children the game looks up.
void BuildHub(tv::Node& hub);

}  // namespace tolvane
