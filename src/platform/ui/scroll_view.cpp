/*
 * Moves a content node in response to drags, wheel turns and the passing of time, by changing its
 * anchored position. Limits and velocity are worked out in viewport space, pointer input arrives
 * in pixels, and the position belongs to the content's parent, so each move is converted before it
 * is applied. A drag runs from begin_drag through drag_to to end_drag, while step measures its
 * speed; once the drag ends, step uses that speed for the fling and brings the content back within
 * its limits.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/node.h"
#include "platform/ui/screen_group.h"

namespace tv {

namespace {

// Pulls back a pull beyond the edge so that it gets harder the further it goes.
float rubber(float overstretch, float view_size) {
  // The result approaches the view size but never reaches it: in a view of 100, a pull of 100
  // yields about 35 and one of 300 about 62.
  if (!(view_size > 0)) return 0;
  return (1 - 1 / (std::fabs(overstretch) * 0.55f / view_size + 1)) * view_size *
         (overstretch < 0 ? -1.0f : 1.0f);
}

float axis(Vec2 v, int i) {
  return i == 0 ? v.x : v.y;
}
void set_axis(Vec2& v, int i, float value) {
  (i == 0 ? v.x : v.y) = value;
}

}  // namespace

Node* ScrollView::viewport_node() const {
  Node* v = viewport.get();
  return v ? v : &node();
}

RectTransform* ScrollView::content_transform() const {
  Node* c = content.get();
  return c ? c->get<RectTransform>() : nullptr;
}

std::optional<Rectangle> ScrollView::content_bounds() const {
  Node* c = content.get();
  if (!c) return std::nullopt;
  return rect_in(*c, *viewport_node());
}

std::optional<Rectangle> ScrollView::view_bounds() const {
  auto l = layout_of(*viewport_node());
  if (!l) return std::nullopt;
  return l->rect;
}

Vec2 ScrollView::view_to_parent(Vec2 v) const {
  Node* c = content.get();
  Node* parent = c ? c->parent() : nullptr;
  auto lp = parent ? layout_of(*parent) : std::nullopt;
  auto lv = layout_of(*viewport_node());
  if (!lp || !lv) return v;
  // The value is a displacement and not a point, so it goes through apply_vector.
  return (lp->to_group.inverse() * lv->to_group).apply_vector(v);
}

Vec2 ScrollView::parent_to_view(Vec2 v) const {
  Node* c = content.get();
  Node* parent = c ? c->parent() : nullptr;
  auto lp = parent ? layout_of(*parent) : std::nullopt;
  auto lv = layout_of(*viewport_node());
  if (!lp || !lv) return v;
  return (lv->to_group.inverse() * lp->to_group).apply_vector(v);
}

Vec2 ScrollView::pixels_to_parent(Vec2 v) const {
  Node* c = content.get();
  Node* parent = c ? c->parent() : nullptr;
  auto lp = parent ? layout_of(*parent) : std::nullopt;
  // Without a layout there is no pixel scale to convert by, so the drag counts as no movement.
  if (!lp) return {};
  return (lp->group->to_pixels() * lp->to_group).inverse().apply_vector(v);
}

Vec2 ScrollView::offset_after(Vec2 delta) const {
  if (movement == Movement::Unrestricted) return {};
  auto content_rect = content_bounds();
  auto view = view_bounds();
  if (!content_rect || !view) return {};
  Rectangle c = *content_rect;
  // Content smaller than the viewport is held as if it filled it, about its pivot.
  RectTransform* rt = content_transform();
  Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
  for (int i = 0; i < 2; ++i) {
    // With a view 400 high, content 100 high and pivot y 1, the excess of 300 all goes below, so
    // the content is held at the top.
    float excess = axis(view->size(), i) - axis(c.size(), i);
    if (excess > 0) {
      set_axis(c.min, i, axis(c.min, i) - excess * axis(pivot, i));
      set_axis(c.max, i, axis(c.max, i) + excess * (1 - axis(pivot, i)));
    }
  }
  c.min += delta;
  c.max += delta;
  Vec2 offset;
  // The content now spans at least the view on both axes, so at most one edge per axis can leave a
  // gap. The offset is the move that closes it; an axis that does not scroll keeps zero.
  if (horizontal) {
    if (c.min.x > view->min.x)
      offset.x = view->min.x - c.min.x;
    else if (c.max.x < view->max.x)
      offset.x = view->max.x - c.max.x;
  }
  if (vertical) {
    if (c.max.y < view->max.y)
      offset.y = view->max.y - c.max.y;
    else if (c.min.y > view->min.y)
      offset.y = view->min.y - c.min.y;
  }
  return offset;
}

void ScrollView::move_content_to(Vec2 anchored) {
  RectTransform* rt = content_transform();
  if (!rt) return;
  Vec2 now = rt->anchored_position();
  // An axis that does not scroll keeps its present position whatever the caller computed.
  if (!horizontal) anchored.x = now.x;
  if (!vertical) anchored.y = now.y;
  rt->set_anchored_position(anchored);
}

Vec2 ScrollView::normalized_position() const {
  auto c = content_bounds();
  auto v = view_bounds();
  if (!c || !v) return {};
  Vec2 out;
  for (int i = 0; i < 2; ++i) {
    // For a view from 0 to 400 and content 1000 long starting at -300, the room is 600 and the
    // result 0.5. Content pulled past an edge gives values outside 0 to 1.
    float room = axis(c->size(), i) - axis(v->size(), i);
    if (room > 0) set_axis(out, i, (axis(v->min, i) - axis(c->min, i)) / room);
  }
  return out;
}

void ScrollView::set_normalized_position(Vec2 position) {
  RectTransform* rt = content_transform();
  auto c = content_bounds();
  auto v = view_bounds();
  if (!rt || !c || !v || !is_finite(position)) return;
  Vec2 move;
  for (int i = 0; i < 2; ++i) {
    float room = axis(c->size(), i) - axis(v->size(), i);
    if (room <= 0) continue;
    float wanted_min = axis(v->min, i) - axis(position, i) * room;
    set_axis(move, i, wanted_min - axis(c->min, i));
  }
  move_content_to(rt->anchored_position() + view_to_parent(move));
  // Ends a fling in progress, which would otherwise carry the content away from the position just
  // set.
  velocity_ = {};
}

void ScrollView::scroll_into_view(const Node& node) {
  RectTransform* rt = content_transform();
  auto r = rect_in(node, *viewport_node());
  auto v = view_bounds();
  if (!rt || !r || !v) return;
  Vec2 move;
  for (int i = 0; i < 2; ++i) {
    // low is the move that lines up the lower or left edges, high the one for the upper or right
    // edges. In a view from 0 to 400, a node from 300 to 900 gives low -300 and high -500; the
    // larger, -300, puts its start at 0.
    float low = axis(v->min, i) - axis(r->min, i), high = axis(v->max, i) - axis(r->max, i);
    // Too big to fit: its near edge shows.
    if (low > 0)
      set_axis(move, i, low);
    else if (high < 0)
      set_axis(move, i, std::max(high, low));
  }
  // A node already in view changes nothing, so a fling goes on.
  if (move == Vec2{}) return;
  move_content_to(rt->anchored_position() + view_to_parent(move));
  velocity_ = {};
}

void ScrollView::begin_drag(Vec2 pixel) {
  RectTransform* rt = content_transform();
  if (!rt) return;
  dragging_ = true;
  velocity_ = {};
  drag_start_pixel_ = pixel;
  content_start_ = rt->anchored_position();
  previous_position_ = content_start_;
}

void ScrollView::drag_to(Vec2 pixel) {
  RectTransform* rt = content_transform();
  if (!dragging_ || !rt) return;
  // Measured from the start of the drag and not from the last call, so the edge resistance applied
  // last time is not compounded.
  Vec2 position = content_start_ + pixels_to_parent(pixel - drag_start_pixel_);
  if (!horizontal) position.x = rt->anchored_position().x;
  if (!vertical) position.y = rt->anchored_position().y;
  // The bounds are those of the content where it is now, so the limit check takes the move from
  // there.
  Vec2 offset = offset_after(parent_to_view(position - rt->anchored_position()));
  // Clamped stops at the edge; elastic lets the content go past it, less the further it goes.
  Vec2 pull = offset;
  if (movement == Movement::Elastic) {
    auto v = view_bounds();
    Vec2 view_size = v ? v->size() : Vec2{};
    // Only part of the way back is taken: 100 past the edge of a view of 100 gives a pull of about
    // -65, leaving the content 35 beyond.
    if (offset.x != 0) pull.x = offset.x - rubber(offset.x, view_size.x);
    if (offset.y != 0) pull.y = offset.y - rubber(offset.y, view_size.y);
  }
  position += view_to_parent(pull);
  move_content_to(position);
}

void ScrollView::end_drag() {
  // The velocity is kept, as step turns it into the fling.
  dragging_ = false;
}

void ScrollView::scroll_wheel(float notches) {
  RectTransform* rt = content_transform();
  if (!rt || notches == 0 || !std::isfinite(notches)) return;
  // The wheel turned away from the user shows what lies above (or, across, what lies to the left).
  Vec2 delta = vertical ? Vec2{0, -notches * wheel_step} : Vec2{notches * wheel_step, 0};
  // Clamped content is cut off at the edge at once; elastic content may overshoot and is brought
  // back by later steps.
  if (movement == Movement::Clamped) delta += offset_after(delta);
  move_content_to(rt->anchored_position() + view_to_parent(delta));
}

void ScrollView::step(float dt) {
  RectTransform* rt = content_transform();
  // Also turns away NaN; the drag branch divides by dt.
  if (!rt || !(dt > 0)) return;
  Vec2 position = rt->anchored_position();
  if (!dragging_) {
    Vec2 offset = offset_after({});
    Vec2 view_velocity = velocity_;
    Vec2 move;
    for (int i = 0; i < 2; ++i) {
      float v = axis(view_velocity, i);
      float off = axis(offset, i);
      // Springing back takes precedence over the fling and happens even with inertia off. It runs
      // from 0 towards the offset, so the result is this step's move.
      if (movement == Movement::Elastic && off != 0) {
        float moved = tv::smooth_damp(0, off, v, elasticity, dt);
        if (std::fabs(v) < 1) v = 0;
        set_axis(move, i, moved);
      } else if (inertia) {
        // The power makes the decay independent of the step length: at a rate of 0.135, a speed of
        // 1000 falls to 135 after one second, in one step or in many.
        v *= std::pow(deceleration_rate, dt);
        if (std::fabs(v) < 1) v = 0;
        set_axis(move, i, v * dt);
      } else {
        v = 0;
      }
      set_axis(view_velocity, i, v);
    }
    if (movement == Movement::Clamped) {
      // Trims the move to the edge and stops the speed on the axis that hit it, leaving the other
      // axis running.
      Vec2 back = offset_after(move);
      for (int i = 0; i < 2; ++i)
        if (axis(back, i) != 0) set_axis(view_velocity, i, 0);
      move += back;
    }
    velocity_ = view_velocity;
    if (move != Vec2{}) move_content_to(position + view_to_parent(move));
  } else if (inertia) {
    // The fling speed follows the drag, smoothed over about a tenth of a second.
    Vec2 now_velocity = parent_to_view(position - previous_position_) / dt;
    velocity_ = lerp(velocity_, now_velocity, std::min(1.0f, dt * 10));
  }
  // Read again because the branch above may have moved the content; the next step's drag speed is
  // measured from here.
  previous_position_ = rt->anchored_position();
}

void ScrollView::on_disable() {
  // Later drag_to calls do nothing until a new begin_drag.
  dragging_ = false;
  velocity_ = {};
}

}  // namespace tv
