#pragma once
// An axis-aligned world rectangle: the play area on the level controller's node, the no-draw zone
// on the node tagged "Start".
#include "platform/component.h"
#include "platform/math.h"

namespace tv {
class Node;
}

namespace tolvane {

class GameManager;

class AreaBounds : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  tv::Vec2 X1Y1, X2Y2;  // corners in the space of AsChildOf
  tv::Node* AsChildOf = nullptr;
  tv::Vec2 X1Y1_world, X2Y2_world;

  // Worked out at creation so that components starting in the same frame can already ask.
  void on_create() override;
  // Edges count as inside; after completion everything does.
  bool CheckIfInBounds(tv::Vec2 worldPos) const;
};

}  // namespace tolvane
