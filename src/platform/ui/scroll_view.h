#pragma once
// A scroll view: its content node moves inside a viewport (its own node, or a child of it) when
// the pointer drags over it or the wheel turns, keeps moving with inertia after a drag and stays
// within the viewport as its movement type says. What is under the viewport is clipped to it.
// Code may place the content at any time through the content's RectTransform (its anchored
// position or edge offsets) or through the normalised position; a drag or a fling in progress
// carries on from wherever the content is.
#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/ui/rect_transform.h"

namespace tv {

class ScrollView : public Component {
 public:
  enum class Movement { Unrestricted, Elastic, Clamped };

  Weak<Node> content;
  Weak<Node> viewport;  // empty: this node
  bool horizontal = true;
  bool vertical = true;
  Movement movement = Movement::Elastic;
  float elasticity = 0.1f;  // seconds to spring back inside the viewport
  bool inertia = true;
  float deceleration_rate = 0.135f;  // share of the speed kept after one second
  float wheel_step = 60;             // interface units per wheel notch
  bool clip = true;

  Node* viewport_node() const;
  Vec2 velocity() const { return velocity_; }
  void stop_movement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }
  // 0 at the left or bottom end, 1 at the right or top end, per axis; 0 where nothing can scroll.
  Vec2 normalized_position() const;
  void set_normalized_position(Vec2 position);
  // Moves the content the least that brings `node` (under the content) wholly into view.
  void scroll_into_view(const Node& node);
  // The content's bounds in viewport space and the viewport's own rectangle (interface units).
  std::optional<Rectangle> content_bounds() const;
  std::optional<Rectangle> view_bounds() const;

  // Called by the interface module; positions in output pixels.
  void begin_drag(Vec2 pixel);
  void drag_to(Vec2 pixel);
  void end_drag();
  void scroll_wheel(float notches);
  void step(float real_dt);

  void on_disable() override;

 private:
  RectTransform* content_transform() const;
  // How far the content must move (viewport space) to sit within the viewport after moving by
  // `delta`; zero when unrestricted.
  Vec2 offset_after(Vec2 delta) const;
  // A vector of viewport space in the content's parent space, and the other way.
  Vec2 view_to_parent(Vec2 v) const;
  Vec2 parent_to_view(Vec2 v) const;
  Vec2 pixels_to_parent(Vec2 v) const;
  void move_content_to(Vec2 anchored);

  bool dragging_ = false;
  Vec2 velocity_;  // viewport units per second
  Vec2 drag_start_pixel_;
  Vec2 content_start_;
  Vec2 previous_position_;
};

}  // namespace tv
