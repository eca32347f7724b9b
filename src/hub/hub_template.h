#pragma once
#include "platform/node.h"

namespace tolvane {

// Builds the hub: its managers and every interface screen with the named children the game looks up.
void BuildHub(tv::Node& hub);

}  // namespace tolvane
