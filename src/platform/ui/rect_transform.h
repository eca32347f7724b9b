#pragma once
// Interface placement of a node: anchors, pivot, anchored position, size delta and edge offsets,
// in interface units of the screen group's 1920 x 1080 reference (y up, like the world).
//
// The anchors pick a box inside the parent's rectangle (shares from its lower-left corner); the
// rectangle is that box grown by the size delta, and its pivot sits at the anchored position from
// the pivot's point of the box. The edge offsets (lower-left and upper-right corners measured from
// the anchor box's matching corners) are another view of the same two values. Rotation and scale
// come from the node's local transform, about the pivot; the node's local position is not used.
#include <optional>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/node.h"

namespace tv {

class ScreenGroup;

// An axis-aligned rectangle by its corners.
struct Rectangle {
  Vec2 min, max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  constexpr bool operator==(const Rectangle&) const = default;
};

class RectTransform : public Component {
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};

  Vec2 anchored_position() const { return anchored_position_; }
  RectTransform& set_anchored_position(Vec2 p);
  Vec2 size_delta() const { return size_delta_; }
  RectTransform& set_size_delta(Vec2 s);
  // Lower-left and upper-right corners relative to the anchor box's corners. Setting one keeps the
  // other where it is.
  Vec2 offset_min() const;
  RectTransform& set_offset_min(Vec2 offset);
  Vec2 offset_max() const;
  RectTransform& set_offset_max(Vec2 offset);

  RectTransform& set_anchors(Vec2 min, Vec2 max);
  RectTransform& set_anchor(Vec2 both) { return set_anchors(both, both); }
  RectTransform& set_pivot(Vec2 p);
  // Anchors on the parent's corners with the given edge offsets: fills the parent, inset or outset.
  RectTransform& stretch(Vec2 offset_min = {}, Vec2 offset_max = {});

  // The rectangle relative to the pivot, in interface units.
  Rectangle rect() const;
  Vec2 size() const { return rect().size(); }
  // Sets the size delta so that the rectangle has this size with the present anchors.
  RectTransform& set_size(Vec2 size);
  // Bounds in the screen group's units (origin at its lower-left corner), and in output pixels
  // (origin top-left, y down). Empty rectangles outside a screen group.
  Rectangle reference_rect() const;
  Rectangle pixel_rect() const;

  ScreenGroup* screen_group() const;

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

// --- Layout maths shared by the interface module, the widgets and tests --------------------------

struct Placement {
  Vec2 pivot_position;  // in the parent's local space
  Rectangle rect;       // relative to the pivot
};
// Places a rectangle inside a parent rectangle given in the parent's local space.
Placement place_in(const Rectangle& parent, Vec2 anchor_min, Vec2 anchor_max, Vec2 pivot,
                   Vec2 anchored_position, Vec2 size_delta);
// Places a node inside its parent's rectangle; a node without a RectTransform fills it.
Placement place_node(const Node& node, const Rectangle& parent);

struct NodeLayout {
  ScreenGroup* group = nullptr;
  Affine to_group;  // node local space (origin at its pivot) to group units
  Rectangle rect;   // in node local space
};
// A node's layout computed up through its parents; nullopt outside a screen group.
std::optional<NodeLayout> layout_of(const Node& node);
// Bounds of `node`'s rectangle in the local space of `space` (both in one screen group).
std::optional<Rectangle> rect_in(const Node& node, const Node& space);
// Axis-aligned bounds of a rectangle under a transform.
Rectangle transformed_bounds(const Affine& transform, const Rectangle& rect);

}  // namespace tv
