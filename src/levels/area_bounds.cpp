/*
 * Fixes two node-local corners as a world rectangle at creation, so later moves of the node don't
 * shift it, and tests points against that.
 */
#include "levels/area_bounds.h"

#include "game/level_state.h"
#include "hub/game_manager.h"
#include "platform/node.h"

namespace tolvane {

void AreaBounds::on_create() {
  _gm = GameManager::gm;
  if (!AsChildOf) AsChildOf = &node();
  if (X1Y1.x > X2Y2.x) X1Y1.x = X2Y2.x;
  if (X1Y1.y > X2Y2.y) X1Y1.y = X2Y2.y;
  X1Y1_world = AsChildOf->transform_point(X1Y1);
  X2Y2_world = AsChildOf->transform_point(X2Y2);
}

bool AreaBounds::CheckIfInBounds(tv::Vec2 p) const {
  // The global is read again here in case on_create cached a null manager.
  if (GameManager* gm = _gm ? _gm : GameManager::gm; gm && gm->LevelState == level_state::Completed)
    return true;
  return X1Y1_world.x <= p.x && p.x <= X2Y2_world.x && X1Y1_world.y <= p.y && p.y <= X2Y2_world.y;
}

}  // namespace tolvane
