#pragma once
// While the player draws, the camera stands still and on a long level the chest lies beyond the
// screen's edge: a small chest and an arrow at that edge show which way the road has to lead. It is
// gone once the ride starts (the target arrow takes over) and whenever the chest is in view.
#include "platform/component.h"
#include "platform/object.h"

namespace tv {
class Node;
}  // namespace tv

namespace tolvane {

class GameManager;

class ChestHint : public tv::Component {
 public:
  // Children of this node: the arrow, pointing at the chest, and a badge with the chest's picture
  // beside it (a badge, so that it is not taken for the chest itself).
  tv::Weak<tv::Node> Arrow, Icon;
  tv::Weak<tv::Node> Target;  // the closed chest
  GameManager* _gm = nullptr;

  void on_start() override;
  void on_update() override;
  bool shown() const { return shown_; }

 private:
  void show(bool on);
  bool shown_ = true;
};

}  // namespace tolvane
