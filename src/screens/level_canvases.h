#pragma once
// The node trees of the level's interface screens, built once into the hub. What they do when
// touched is LevelUI's; these only lay them out and name the nodes LevelUI and the hub look up.
#include <functional>

#include "game/level_canvas_names.h"  // the names they are built with, which others look up
#include "platform/node.h"

namespace tolvane {

class LevelUI;

// A click handler that calls a LevelUI operation of the hub, if the hub still exists.
std::function<void()> OnLevelUI(tv::Node& hub, void (LevelUI::*op)());
// The same, with the interface's click sound for operations that make none themselves.
std::function<void()> OnLevelUIClick(tv::Node& hub, void (LevelUI::*op)());

tv::Node& BuildDrawing(tv::Node& hub);
tv::Node& BuildGameplay(tv::Node& hub);
tv::Node& BuildPause(tv::Node& hub);
tv::Node& BuildCompleted(tv::Node& hub);
tv::Node& BuildEnding(tv::Node& hub);

}  // namespace tolvane
