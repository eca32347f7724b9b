#pragma once
// Playing with a controller or the keyboard alone. Two ways to reach the interface, chosen by the
// game each frame:
//   Cursor: the left stick moves a drawn cursor that is the primary pointer; A held is the pointer
//           held (a stroke, or a press on a button under it).
//   Focus:  the d-pad (or a flick of the stick) or the arrow keys move a drawn highlight between the
//           buttons that can be pressed; A, or "Continue" once the keys have moved it, clicks the
//           highlighted one.
// Neither shows while the mouse was used last; the keys' highlight shows from the first arrow key.
#include <SDL.h>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/object.h"

namespace tv {

class Graphics;

class PadControl : public Module {
 public:
  enum class Mode { None, Cursor, Focus };

  explicit PadControl(Engine& engine);
  PadControl(const PadControl&) = delete;
  PadControl& operator=(const PadControl&) = delete;

  void set_mode(Mode mode);
  Mode mode() const { return mode_; }

  // Output pixels per second at full tilt, at first and after holding it (a share of the output
  // height, so that aiming feels the same in any window).
  static constexpr float kSlowSpeed = 0.45f;
  static constexpr float kFastSpeed = 1.2f;
  static constexpr float kRampSeconds = 0.6f;
  static constexpr Color kCursorDot{0.95f, 0.30f, 0.25f, 1};

  Vec2 cursor() const { return cursor_; }
  void set_cursor(Vec2 p) { cursor_ = p; }
  bool cursor_shown() const;
  Node* focused() const { return focused_.get(); }
  // Keeps the highlight on the buttons under `root` while it has any (an open menu's panel);
  // nullptr lets it reach every button.
  void set_scope(Node* root) { scope_ = Weak<Node>(root); }
  bool focus_shown() const;
  // The keys move the highlight: "Continue" is the highlighted button's, not the screen's.
  bool keys_focus_shown() const { return mode_ == Mode::Focus && keys_ && focused_.get() != nullptr; }

  void animate() override;

 private:
  void move_cursor(float dt);
  void navigate(float dt);
  void draw_overlay(Graphics& graphics);

  Engine& engine_;
  Mode mode_ = Mode::None;
  Vec2 cursor_{-1, -1};
  float held_full_ = 0;  // seconds the stick has been near full tilt
  bool pointer_down_ = false;
  Weak<Node> focused_;
  Weak<Node> scope_;
  bool keys_ = false;  // the arrow keys moved the highlight since the mouse was last used
  Vec2 last_pointer_{-1, -1};
  Vec2 flick_;            // the stick's direction that moved the highlight last
  float flick_wait_ = 0;  // until the held stick moves it again
  int overlay_ = -1;
};

}  // namespace tv
