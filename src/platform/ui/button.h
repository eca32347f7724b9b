#pragma once
// A button: a press and release over it while it is interactable is a click. Its target graphic
// (by default the graphic on its own node) shows the pressed tint while held and a dimmed look
// while it cannot be used.
#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/signal.h"
#include "platform/ui/graphic.h"

namespace tv {

class Button : public Component {
 public:
  bool interactable = true;
  Signal<> on_click;
  Color normal_color{1, 1, 1, 1};
  Color pressed_color{0.78f, 0.78f, 0.78f, 1};
  Color disabled_color{0.78f, 0.78f, 0.78f, 0.5f};
  Weak<Graphic> target_graphic;

  // Own flag, enabled on an active node, and no enclosing canvas group that forbids interaction.
  bool usable() const;
  bool pressed() const { return pressed_; }
  // Runs the click handlers as a click would (for keys and code); nothing when not usable.
  void click();
  // Drops every handler connected so far (screens reused across levels re-bind their buttons).
  void remove_all_click_handlers();

  void on_create() override;
  void on_disable() override;

  // Seconds after a button comes into reach (shown, or made usable) during which the second click
  // of a double click does not reach it: a button that swapped in where the first click landed
  // must not take the click meant for the one it replaced.
  static constexpr double kSettleSeconds = 0.3;
  // True while the button is settling at real time `now`.
  bool settling(double now) const { return now - reachable_since_ < kSettleSeconds; }
  // Real time the button last came into reach.
  double reachable_since() const { return reachable_since_; }

  // Called by the interface module.
  void set_pressed(bool pressed) { pressed_ = pressed; }
  void refresh_look();
  // Notes that the button was laid out and usable in frame `frame`; when it was not in the frame
  // before, it has just come into reach.
  void note_reachable(long frame, double now);

 private:
  bool pressed_ = false;
  long reachable_frame_ = -10;
  double reachable_since_ = -1e9;
};

// Reports the press and the release of the pointer on its node, held or not in between; the
// release always follows a press it reported, wherever the pointer is let go.
class PressDetector : public Component {
 public:
  Signal<> on_down;
  Signal<> on_up;
  bool pressed() const { return pressed_; }

  // Called by the interface module.
  void press();
  void release();

 private:
  bool pressed_ = false;
};

// True unless a canvas group at or above the node forbids interaction.
bool groups_allow_interaction(const Node& node);

}  // namespace tv
