#pragma once
// Keeps a text over the level (a hint, a notice) off the level's pickups: while one would lie under
// it, the text takes the first of its places that covers none, so that it never hides what the
// player is asked to ride through.
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"

namespace tv {
class Node;
}

namespace tolvane {

class ClearOfPickups : public tv::Component {
 public:
  // A place for the text: its anchor (both corners) and its anchored position.
  struct Spot {
    tv::Vec2 anchor;
    tv::Vec2 position;
  };
  // Where the text may go besides its own place (the one it has when it is first shown), in order.
  std::vector<Spot> Elsewhere;
  // Seconds between looks at where the pickups are.
  static constexpr double kLookEvery = 0.25;

  void on_enable() override;
  void on_late_update() override;
  // Looks again at once and moves the text where it covers the fewest pickups, its own place first.
  void Place();

 private:
  bool home_known_ = false;
  Spot home_;
  double looked_at_ = -1e9;
  std::vector<tv::Weak<tv::Node>> pickups_;
};

}  // namespace tolvane
