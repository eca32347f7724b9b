/*
 * Turns anchors, pivot, anchored position and size delta into rectangles by climbing from a node
 * to the outermost screen group and composing placements on the way back down. Each query
 * recomputes that chain, so a changed anchor or parent shows at the next call. Rectangles stay
 * relative to their own node's pivot, and the transform kept beside them carries them into group
 * units, from which pixel bounds and node-to-node bounds are derived.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/ui/screen_group.h"

namespace tv {

namespace {

Vec2 mul(Vec2 a, Vec2 b) {
  return {a.x * b.x, a.y * b.y};
}

// True means the value was refused and logged, so callers return with the old value still in
// place.
bool refuse_if_not_finite(const RectTransform& rt, Vec2 v, const char* what) {
  if (is_finite(v)) return false;
  warningf("RectTransform on {}: refused a {} that is not finite", rt.node().name(), what);
  return true;
}

// The screen group that is the root of a node's interface tree (the outermost one).
ScreenGroup* root_group(const Node& node) {
  ScreenGroup* found = nullptr;
  // The climb goes on past the first group found, so a group nested in another never becomes the
  // root.
  for (const Node* n = &node; n; n = n->parent())
    if (auto* g = n->get<ScreenGroup>()) found = g;
  return found;
}

std::optional<NodeLayout> layout_below(const Node& node, ScreenGroup& group) {
  // The recursion ends at the group's node, which takes the group's rectangle as it is; a
  // RectTransform on that node has no say in the layout.
  if (&node == &group.node()) return NodeLayout{&group, Affine{}, group.rect()};
  const Node* parent = node.parent();
  if (!parent) return std::nullopt;
  auto up = layout_below(*parent, group);
  if (!up) return std::nullopt;
  Placement p = place_node(node, up->rect);
  NodeLayout out;
  out.group = &group;
  // The translation goes to the pivot, so rotation and scale turn about it and children are placed
  // in a space whose origin is this pivot.
  out.to_group = up->to_group * Affine::make(p.pivot_position, node.local_rotation(), node.local_scale());
  out.rect = p.rect;
  return out;
}

}  // namespace

RectTransform& RectTransform::set_anchored_position(Vec2 p) {
  if (!refuse_if_not_finite(*this, p, "position")) anchored_position_ = p;
  return *this;
}

RectTransform& RectTransform::set_size_delta(Vec2 s) {
  if (!refuse_if_not_finite(*this, s, "size")) size_delta_ = s;
  return *this;
}

Vec2 RectTransform::offset_min() const {
  return anchored_position_ - mul(size_delta_, pivot);
}

Vec2 RectTransform::offset_max() const {
  return anchored_position_ + mul(size_delta_, Vec2{1, 1} - pivot);
}

// Moving the lower-left corner changes the size, and the position makes up for it so the other
// corner stays. With size delta 100, pivot 0.5 and position 0 the edges are -50 and 50; setting
// -30 gives size delta 80 and position 10, so edges -30 and 50.
RectTransform& RectTransform::set_offset_min(Vec2 offset) {
  if (refuse_if_not_finite(*this, offset, "edge offset")) return *this;
  Vec2 change = offset - offset_min();
  size_delta_ -= change;
  anchored_position_ += mul(change, Vec2{1, 1} - pivot);
  return *this;
}

RectTransform& RectTransform::set_offset_max(Vec2 offset) {
  if (refuse_if_not_finite(*this, offset, "edge offset")) return *this;
  Vec2 change = offset - offset_max();
  size_delta_ += change;
  anchored_position_ += mul(change, pivot);
  return *this;
}

RectTransform& RectTransform::set_anchors(Vec2 min, Vec2 max) {
  // Both values are checked before either is stored, so a refused call never leaves half a pair.
  if (refuse_if_not_finite(*this, min, "anchor") || refuse_if_not_finite(*this, max, "anchor")) return *this;
  anchor_min = min;
  anchor_max = max;
  return *this;
}

RectTransform& RectTransform::set_pivot(Vec2 p) {
  if (!refuse_if_not_finite(*this, p, "pivot")) pivot = p;
  return *this;
}

RectTransform& RectTransform::stretch(Vec2 min_offset, Vec2 max_offset) {
  set_anchors({0, 0}, {1, 1});
  // Offsets are independent of the pivot once both are given.
  size_delta_ = max_offset - min_offset;
  anchored_position_ = min_offset + mul(size_delta_, pivot);
  return *this;
}

Rectangle RectTransform::rect() const {
  if (auto l = layout_of(node())) return l->rect;
  // Outside a screen group there is no parent rectangle: the anchors span nothing.
  return place_in({}, anchor_min, anchor_max, pivot, anchored_position_, size_delta_).rect;
}

RectTransform& RectTransform::set_size(Vec2 size) {
  if (refuse_if_not_finite(*this, size, "size")) return *this;
  // Stays zero without a parent or outside a screen group, which makes the size delta the whole
  // size.
  Vec2 parent_size;
  if (const Node* p = node().parent())
    if (auto l = layout_of(*p)) parent_size = l->rect.size();
  // A parent 1000 wide with anchors 0 and 1 and a wanted width of 300 gives a size delta of -700.
  size_delta_ = size - mul(parent_size, anchor_max - anchor_min);
  return *this;
}

Rectangle RectTransform::reference_rect() const {
  auto l = layout_of(node());
  return l ? transformed_bounds(l->to_group, l->rect) : Rectangle{};
}

Rectangle RectTransform::pixel_rect() const {
  auto l = layout_of(node());
  // The pixel transform flips y; taking bounds afterwards puts min back at the top-left corner.
  return l ? transformed_bounds(l->group->to_pixels() * l->to_group, l->rect) : Rectangle{};
}

ScreenGroup* RectTransform::screen_group() const {
  return root_group(node());
}

// ---------------------------------------------------------------------------------------------

Placement place_in(const Rectangle& parent, Vec2 anchor_min, Vec2 anchor_max, Vec2 pivot,
                   Vec2 anchored_position, Vec2 size_delta) {
  // For a parent from 0 to 1000, anchors 0.25 and 0.75, pivot 0.5, position 20 and size delta
  // -100, the box is 250 to 750, the size 400 and the pivot lands at 520, so the rectangle covers
  // 320 to 720.
  Vec2 box_min = parent.min + mul(parent.size(), anchor_min);
  Vec2 box_max = parent.min + mul(parent.size(), anchor_max);
  Vec2 box = box_max - box_min;
  Vec2 size = box + size_delta;
  Placement out;
  out.pivot_position = box_min + mul(box, pivot) + anchored_position;
  out.rect.min = -mul(size, pivot);
  out.rect.max = mul(size, Vec2{1, 1} - pivot);
  return out;
}

Placement place_node(const Node& node, const Rectangle& parent) {
  if (auto* rt = node.get<RectTransform>())
    return place_in(parent, rt->anchor_min, rt->anchor_max, rt->pivot, rt->anchored_position(),
                    rt->size_delta());
  return {{}, parent};
}

std::optional<NodeLayout> layout_of(const Node& node) {
  ScreenGroup* group = root_group(node);
  if (!group) return std::nullopt;
  return layout_below(node, *group);
}

std::optional<Rectangle> rect_in(const Node& node, const Node& space) {
  auto a = layout_of(node);
  auto b = layout_of(space);
  // Transforms into group units can only be compared when both lead to the same group.
  if (!a || !b || a->group != b->group) return std::nullopt;
  return transformed_bounds(b->to_group.inverse() * a->to_group, a->rect);
}

Rectangle transformed_bounds(const Affine& t, const Rectangle& r) {
  // All four corners are needed, since under rotation any of them can be the extreme one: 100 x 50
  // turned by 90 degrees has bounds of 50 x 100.
  Vec2 corners[4] = {t.apply(r.min), t.apply({r.max.x, r.min.y}), t.apply(r.max),
                     t.apply({r.min.x, r.max.y})};
  Rectangle out{corners[0], corners[0]};
  for (Vec2 c : corners) {
    out.min = {std::min(out.min.x, c.x), std::min(out.min.y, c.y)};
    out.max = {std::max(out.max.x, c.x), std::max(out.max.y, c.y)};
  }
  return out;
}

}  // namespace tv
