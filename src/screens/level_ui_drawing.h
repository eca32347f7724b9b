#pragma once
// What the drawing screen's tools and counters do in the level being played: the bodies of the
// in-level interface's Clear, Undo, Redo and counter refreshes. Each does nothing outside a level.
namespace tv {
class Engine;
}

namespace tolvane {

class LevelManager;

// The level controller of the loaded level, or nullptr.
LevelManager* CurrentLevelManager(tv::Engine& engine);
void ClearDrawing(tv::Engine& engine);
void UndoDrawing(tv::Engine& engine);
void RedoDrawing(tv::Engine& engine);
// The material counter: what is left, "0" when nothing is.
void RefreshMaterialAmount(tv::Engine& engine);
// The riding screen's score counter; at the start of a ride the material left over is added to the
// score first.
void RefreshScore(tv::Engine& engine, bool start = false);

}  // namespace tolvane
