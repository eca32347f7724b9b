/*
 * Turns pointer state and calls from code into clicks, tints and press or release signals.
 * Usability is worked out afresh on each query by walking from the node up through its parents, so
 * a change in a canvas group takes effect at the next click() or refresh_look().
 */
#include "platform/ui/button.h"

#include "platform/node.h"
#include "platform/ui/rect_transform.h"

namespace tv {

bool groups_allow_interaction(const Node& node) {
  for (const Node* n = &node; n; n = n->parent())
    if (auto* g = n->get<CanvasGroup>(); g && !g->interactable) return false;
  return true;
}

bool Button::usable() const {
  return interactable && active_and_enabled() && groups_allow_interaction(node());
}

void Button::click() {
  if (usable()) on_click.emit();
}

void Button::remove_all_click_handlers() {
  // Signal ids are handed out in sequence, so every id up to a fresh one covers all handlers.
  int last = on_click.connect([] {});
  for (int id = 1; id <= last; ++id) on_click.disconnect(id);
}

void Button::on_create() {
  if (!target_graphic) target_graphic = get<Graphic>();
}

void Button::on_disable() {
  pressed_ = false;
  if (Graphic* g = target_graphic.get()) g->set_tint(normal_color);
}

void Button::refresh_look() {
  Graphic* g = target_graphic.get();
  if (!g) return;
  if (!usable())
    g->set_tint(disabled_color);
  else
    g->set_tint(pressed_ ? pressed_color : normal_color);
}

void Button::note_reachable(long frame, double now) {
  // Calls in frames 7 and 8 keep the start time, while 7 then 9 restarts it; a repeat within one
  // frame changes nothing.
  if (reachable_frame_ != frame && reachable_frame_ != frame - 1) reachable_since_ = now;
  reachable_frame_ = frame;
}

void PressDetector::press() {
  if (pressed_) return;
  pressed_ = true;
  on_down.emit();
}

void PressDetector::release() {
  if (!pressed_) return;
  pressed_ = false;
  on_up.emit();
}

}  // namespace tv
