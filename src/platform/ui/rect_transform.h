#pragma once
// Interface placement of a node: anchors, pivot, anchored position, size delta and edge offsets,
// in interface units of the screen group's 1920 x 1080 reference.
#include "platform/component.h"
#include "platform/math.h"

namespace tv {

class RectTransform : public Component {
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};

  Vec2 anchored_position() const { return anchored_position_; }
  void set_anchored_position(Vec2 p) { anchored_position_ = p; }
  Vec2 size_delta() const { return size_delta_; }
  void set_size_delta(Vec2 s) { size_delta_ = s; }

 private:
  Vec2 anchored_position_;
  Vec2 size_delta_{100, 100};
};

// Multiplies the opacity of everything drawn at and under its node; blocks hits when asked.
class CanvasGroup : public Component {
 public:
  float alpha = 1.0f;
  bool blocks_raycasts = true;
  bool interactable = true;
};

}  // namespace tv
