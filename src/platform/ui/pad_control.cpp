/*
 * Lets a controller, and in focus mode the keyboard too, work the interface. In cursor mode the
 * stick moves a point and A becomes queued pointer events, so a press takes the same route as one
 * from a mouse. In focus mode a highlight moves among the buttons the interface module finds
 * reachable, and confirming clicks the highlighted one directly. animate runs the current mode's
 * step each frame, and draw_overlay paints from the state that step leaves.
 */
#include "platform/ui/pad_control.h"

#include <algorithm>
#include <cmath>

#include "platform/render/graphics.h"
#include "platform/ui/button.h"
#include "platform/ui/interface.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"

namespace tv {

namespace {

Vec2 output_size(Engine& e) {
  const Display& d = e.display();
  if (d.width() > 0 && d.height() > 0) return {static_cast<float>(d.width()), static_cast<float>(d.height())};
  return {static_cast<float>(e.config().width), static_cast<float>(e.config().height)};
}

Rectangle pixels_of(const Node& n) {
  auto* r = n.get<RectTransform>();
  return r ? r->pixel_rect() : Rectangle{};
}

}  // namespace

PadControl::PadControl(Engine& engine) : engine_(engine) {}

void PadControl::set_mode(Mode mode) {
  // Asking for the mode already set must change nothing, or a repeated call would cut a stroke
  // short.
  if (mode == mode_) return;
  // A stroke under way ends where the cursor is, as a mouse button let go would.
  if (mode_ == Mode::Cursor && pointer_down_) {
    engine_.input().queue({InputEvent::Kind::PointerUp, cursor_, {}, "pad"});
    pointer_down_ = false;
  }
  mode_ = mode;
  // With the flick cleared, a stick that is already tilted counts as a new flick on entering focus
  // mode.
  flick_ = {};
  keys_ = false;
}

bool PadControl::cursor_shown() const {
  return mode_ == Mode::Cursor && engine_.input().pad_in_use();
}

bool PadControl::focus_shown() const {
  // The check for a live focus is also what lets draw_overlay dereference focused_ without testing
  // it again.
  return mode_ == Mode::Focus && (engine_.input().pad_in_use() || keys_) && focused_.get() != nullptr;
}

void PadControl::animate() {
  if (overlay_ < 0)
    if (auto* g = engine_.module<Graphics>())
      overlay_ = g->add_overlay([this](Graphics& gr) { draw_overlay(gr); });
  // A long frame counts as a tenth of a second at most, so the cursor does not leap after a stall.
  float dt = std::clamp(engine_.clock().unscaled_delta(), 0.0f, 0.1f);
  if (mode_ == Mode::Cursor) move_cursor(dt);
  if (mode_ == Mode::Focus) navigate(dt);
}

void PadControl::move_cursor(float dt) {
  Input& in = engine_.input();
  Vec2 size = output_size(engine_);
  // A negative coordinate means the cursor has no place yet; the clamp below keeps it from turning
  // negative again.
  if (cursor_.x < 0 || cursor_.y < 0) cursor_ = size * 0.5f;
  Vec2 stick = in.left_stick();
  float tilt = stick.length();
  // A square response gives fine aim near the centre; holding full tilt speeds up for long moves.
  held_full_ = tilt >= 0.9f ? held_full_ + dt : 0;
  float ramp = std::clamp(held_full_ / kRampSeconds, 0.0f, 1.0f);
  // Measured in output heights per second, so a stroke takes equally long at any resolution. Half
  // tilt gives a quarter of the speed.
  float speed = size.y * (kSlowSpeed + (kFastSpeed - kSlowSpeed) * ramp) * tilt * tilt;
  if (tilt > 0) {
    // Dividing by tilt leaves only the stick's direction, since its length is already in speed.
    Vec2 next = cursor_ + stick * (speed * dt / tilt);
    next = {std::clamp(next.x, 0.0f, size.x - 1), std::clamp(next.y, 0.0f, size.y - 1)};
    if (distance(next, cursor_) > 1e-3f) {
      cursor_ = next;
      in.queue({InputEvent::Kind::PointerMove, cursor_, {}, "pad"});
    }
  }
  // pointer_down_ pairs each down with one up. A press and release within one frame queues the
  // down now and the up on the next frame, because only one branch runs.
  if (in.pad_went_down(SDL_CONTROLLER_BUTTON_A) && !pointer_down_) {
    in.queue({InputEvent::Kind::PointerDown, cursor_, {}, "pad"});
    pointer_down_ = true;
  } else if (!in.pad_held(SDL_CONTROLLER_BUTTON_A) && pointer_down_) {
    in.queue({InputEvent::Kind::PointerUp, cursor_, {}, "pad"});
    pointer_down_ = false;
  }
}

void PadControl::navigate(float dt) {
  Input& in = engine_.input();
  // The mouse takes over from the keys as soon as it moves or presses.
  const Vec2 pointer = in.pointer_position();
  // A negative last position means there is nothing to compare with yet, so the first frame does
  // not count as a mouse move.
  if (in.pointer_went_down() || (last_pointer_.x >= 0 && distance(pointer, last_pointer_) > 0.5f) ||
      in.pad_in_use())
    keys_ = false;
  last_pointer_ = pointer;
  auto* ui = engine_.module<Interface>();
  std::vector<Node*> buttons = ui ? ui->reachable_buttons() : std::vector<Node*>{};
  // A button as big as the screen (a click beside an open menu closes it) would be highlighted all
  // round the screen's edges, where no one sees it: it is left out while there is anything else.
  const Vec2 out = output_size(engine_);
  auto covers_screen = [out](Node* b) {
    Vec2 s = pixels_of(*b).size();
    return s.x >= 0.9f * out.x && s.y >= 0.9f * out.y;
  };
  if (std::any_of(buttons.begin(), buttons.end(), [&](Node* b) { return !covers_screen(b); }))
    std::erase_if(buttons, covers_screen);
  if (Node* scope = scope_.get()) {
    auto outside = [scope](Node* b) {
      for (Node* n = b; n; n = n->parent())
        if (n == scope) return false;
      return true;
    };
    // A scope holding none of the remaining buttons is ignored, so the highlight is not left with
    // nowhere to go.
    if (std::any_of(buttons.begin(), buttons.end(), [&](Node* b) { return !outside(b); }))
      std::erase_if(buttons, outside);
  }
  if (buttons.empty()) {
    focused_.reset();
    return;
  }
  Node* current = focused_.get();
  // A null focus is not in the list either, so a first use and a button that went out of reach
  // both choose afresh. From here on, current is one of buttons and can be dereferenced.
  if (std::find(buttons.begin(), buttons.end(), current) == buttons.end()) {
    // A new screen: the biggest button is its main action.
    current = *std::max_element(buttons.begin(), buttons.end(), [](Node* a, Node* b) {
      Vec2 sa = pixels_of(*a).size(), sb = pixels_of(*b).size();
      return sa.x * sa.y < sb.x * sb.y;
    });
    focused_ = Weak<Node>(current);
  }

  // Arrow keys, directional pad and stick write this in turn, so a frame makes one directional
  // move at most and the last writer wins.
  Vec2 step;
  if (!in.text_editing()) {
    // Read before the loop, so two arrows pressed in the same frame still only bring up the
    // highlight.
    const bool had_keys = keys_;
    for (auto [key, dir] : {std::pair{"Left", Vec2{-1, 0}}, std::pair{"Right", Vec2{1, 0}},
                            std::pair{"Up", Vec2{0, -1}}, std::pair{"Down", Vec2{0, 1}}})
      if (in.key_pressed(key)) {
        keys_ = true;
        // The first key press shows the highlight where it is; the next ones move it.
        if (had_keys) step = dir;
      }
  }
  // Tab walks the buttons in reading order, round and round (Shift+Tab backwards).
  if (!in.text_editing() && in.key_pressed("Tab")) {
    const bool had_keys = keys_;
    keys_ = true;
    if (had_keys) {
      std::vector<Node*> order = buttons;
      std::stable_sort(order.begin(), order.end(), [](Node* a, Node* b) {
        Vec2 ca = pixels_of(*a).center(), cb = pixels_of(*b).center();
        return ca.y != cb.y ? ca.y < cb.y : ca.x < cb.x;
      });
      auto at = std::find(order.begin(), order.end(), current) - order.begin();
      const auto n = static_cast<std::ptrdiff_t>(order.size());
      const bool back = (SDL_GetModState() & KMOD_SHIFT) != 0;
      // Going back adds n - 1 to keep the index from turning negative: of 4 buttons, 0 goes back
      // to 3, and 3 goes forward to 0.
      focused_ = Weak<Node>(current = order[static_cast<std::size_t>((at + (back ? n - 1 : 1)) % n)]);
    }
  }
  if (in.pad_went_down(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) step = {-1, 0};
  if (in.pad_went_down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) step = {1, 0};
  if (in.pad_went_down(SDL_CONTROLLER_BUTTON_DPAD_UP)) step = {0, -1};
  if (in.pad_went_down(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) step = {0, 1};
  // The stick moves the highlight when flicked, and again and again while held.
  Vec2 stick = in.left_stick();
  if (stick.length() > 0.6f) {
    // The longer axis decides, and an exact diagonal counts as vertical.
    Vec2 dir = std::fabs(stick.x) > std::fabs(stick.y) ? Vec2{stick.x > 0 ? 1.0f : -1.0f, 0}
                                                       : Vec2{0, stick.y > 0 ? 1.0f : -1.0f};
    flick_wait_ -= dt;
    // A new direction moves at once, the first repeat follows after 0.4 seconds and later ones
    // every 0.15 seconds. Turning the stick to another direction starts the long wait again.
    if (dir != flick_) {
      step = dir;
      flick_ = dir;
      flick_wait_ = 0.4f;
    } else if (flick_wait_ <= 0) {
      step = dir;
      flick_wait_ = 0.15f;
    }
  } else {
    flick_ = {};
  }

  if (step != Vec2{}) {
    Vec2 from = pixels_of(*current).center();
    Node* best = nullptr;
    float best_score = 0;
    for (Node* b : buttons) {
      if (b == current) continue;
      Vec2 d = pixels_of(*b).center() - from;
      float along = d.x * step.x + d.y * step.y;
      // Skips buttons behind or level with the current one, so a move does not go sideways or
      // backwards.
      if (along <= 1) continue;
      float across = std::fabs(d.x * step.y - d.y * step.x);
      // Distance off the line counts double. Stepping right, a button 100 along and 40 across
      // scores 180 and loses to one 150 straight ahead. With no candidate the highlight stays put.
      float score = along + 2 * across;
      if (!best || score < best_score) {
        best = b;
        best_score = score;
      }
    }
    if (best) {
      focused_ = Weak<Node>(current = best);
      // Reachable buttons include ones scrolled out of view, so the nearest scroll view above
      // brings the new one in.
      for (Node* n = current->parent(); n; n = n->parent())
        if (auto* list = n->get<ScrollView>()) {
          list->scroll_into_view(*current);
          break;
        }
    }
  }

  // Runs after the moves, so a confirm in the same frame clicks the newly highlighted button.
  if (in.pad_went_down(SDL_CONTROLLER_BUTTON_A) || (keys_ && in.button_went_down("Continue")))
    if (auto* b = current->get<Button>()) b->click();
}

void PadControl::draw_overlay(Graphics& g) {
  Vec2 size = output_size(engine_);
  if (focus_shown()) {
    Rectangle r = pixels_of(*focused_.get());
    float t = std::max(3.0f, size.y * 0.006f);
    float pulse = 0.75f + 0.25f * std::sin(static_cast<float>(engine_.clock().real_time()) * 6.0f);
    Color gold{1.0f, 0.80f, 0.20f, pulse};
    Color ink{0.10f, 0.10f, 0.16f, 0.8f * pulse};
    // Two frames nested outside the button: ink from 2t to t beyond its edge, gold from t to the
    // edge itself, so neither covers it.
    for (auto [grow, thick, color] : {std::tuple{2 * t, t, ink}, std::tuple{t, t, gold}}) {
      float x0 = r.min.x - grow, y0 = r.min.y - grow, x1 = r.max.x + grow, y1 = r.max.y + grow;
      g.fill_rect({x0, y0, x1 - x0, thick}, color);
      g.fill_rect({x0, y1 - thick, x1 - x0, thick}, color);
      // The side bars stop short of the top and bottom ones, since overlapping translucent corners
      // would look darker.
      g.fill_rect({x0, y0 + thick, thick, y1 - y0 - 2 * thick}, color);
      g.fill_rect({x1 - thick, y0 + thick, thick, y1 - y0 - 2 * thick}, color);
    }
  }
  if (cursor_shown()) {
    // A ring with a dot: the dot is where the line is drawn.
    float r = std::max(10.0f, size.y * 0.02f);
    bool held = engine_.input().pad_held(SDL_CONTROLLER_BUTTON_A);
    auto disc = [&](float radius, Color c) {
      g.draw_sprite("Circle", {cursor_.x - radius, cursor_.y - radius, 2 * radius, 2 * radius}, c);
    };
    // Drawn back to front: the smaller white disc leaves a dark rim that shows on light
    // backgrounds, and the dot on top grows while A is held.
    disc(r, {0.10f, 0.10f, 0.16f, 0.85f});
    disc(r * 0.78f, {1, 1, 1, 0.9f});
    disc(r * (held ? 0.42f : 0.3f), kCursorDot);
  }
}

}  // namespace tv
