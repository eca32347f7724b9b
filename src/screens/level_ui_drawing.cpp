/*
 * Passes the drawing tools and the counters on to whichever level is loaded. The level manager is
 * looked up by its tag on each call and never kept, so no pointer to it outlives a scene change.
 */
#include "screens/level_ui_drawing.h"

#include <string>

#include "drawing/drawing.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "platform/engine.h"
#include "platform/ui/text_widget.h"

namespace tolvane {

LevelManager* CurrentLevelManager(tv::Engine& engine) {
  tv::Node* n = engine.find_by_tag(tags::LevelManager);
  return n ? n->get<LevelManager>() : nullptr;
}

namespace {
Drawing* CurrentDrawing(tv::Engine& engine) {
  LevelManager* lm = CurrentLevelManager(engine);
  return lm ? lm->Drawing : nullptr;
}
}  // namespace

void ClearDrawing(tv::Engine& engine) {
  if (Drawing* d = CurrentDrawing(engine)) d->ClearAll();
}

void UndoDrawing(tv::Engine& engine) {
  if (Drawing* d = CurrentDrawing(engine)) d->Undo();
}

void RedoDrawing(tv::Engine& engine) {
  if (Drawing* d = CurrentDrawing(engine)) d->Redo();
}

void RefreshMaterialAmount(tv::Engine& engine) {
  if (LevelManager* lm = CurrentLevelManager(engine)) lm->RefreshMaterialText();
}

// With start set this changes Score, so it may run only once per ride, which Play's state check
// ensures. A MaterialAmount of 100 and a TotalDistance of 70 add 30; a distance of 110 gives -10,
// which is not deducted.
void RefreshScore(tv::Engine& engine, bool start) {
  GameManager* gm = GameManager::gm;
  LevelManager* lm = CurrentLevelManager(engine);
  if (!lm) return;
  if (start && lm->Drawing) {
    int left = lm->MaterialAmount - lm->Drawing->TotalDistance;
    if (left >= 0) lm->Score += left;
  }
  if (gm && gm->ScoreText) gm->ScoreText->text = std::to_string(lm->Score);
}

}  // namespace tolvane
