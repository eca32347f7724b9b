#pragma once
// Points from the screen edge toward the finish chest while the chest is off screen.
#include "platform/component.h"
#include "platform/object.h"

namespace tv {
class Node;
class SpriteRenderer;
}  // namespace tv

namespace tolvane {

class GameManager;

class TargetArrow : public tv::Component {
 public:
  tv::SpriteRenderer* Arrow = nullptr;
  // The chest; it may go before the arrow does.
  tv::Weak<tv::Node> Target;
  GameManager* _gm = nullptr;

  void on_start() override;
  void on_update() override;
};

}  // namespace tolvane
