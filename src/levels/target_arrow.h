#pragma once
// Points from the screen edge toward the finish chest while the chest is off screen.
#include "platform/component.h"

namespace tv {
class Node;
class SpriteRenderer;
}  // namespace tv

namespace tolvane {

class GameManager;

class TargetArrow : public tv::Component {
 public:
  tv::SpriteRenderer* Arrow = nullptr;
  tv::Node* Target = nullptr;
  GameManager* _gm = nullptr;

  void on_start() override;
  void on_update() override;
};

}  // namespace tolvane
