#pragma once
// Input: the primary pointer (mouse or touch) and the named buttons, bound to keys and gamepad
// buttons. Every source (SDL events, a headless script, a test) feeds the same event queue, which
// is applied at the start of each frame.
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace tv {

inline constexpr const char* kButtonNames[] = {"Continue", "Clear",     "Undo", "Redo", "Dismount",
                                               "TiltLeft", "TiltRight", "Back", "Pause"};

struct InputEvent {
  enum class Kind {
    PointerDown,
    PointerMove,
    PointerUp,
    ButtonDown,
    ButtonUp,
    Key,
    Text,
    Wheel,
    Quit,
    // A controller's own buttons and axes (SDL names in `text`), whatever the bindings say; the
    // axis value is position.x in -1..1. PadRemoved lets go of everything a controller held.
    PadButtonDown,
    PadButtonUp,
    PadAxis,
    PadRemoved
  };
  Kind kind = Kind::PointerMove;
  Vec2 position;       // window pixels, for pointer events; wheel amount for Wheel
  std::string text;    // button name, typed text, or key name
  std::string source;  // what holds a button ("key:Space", "pad:a", "script")
};

// One binding: a key (with optional ctrl) or a gamepad button.
struct Binding {
  SDL_Keycode key = SDLK_UNKNOWN;
  bool ctrl = false;
  SDL_GameControllerButton pad = SDL_CONTROLLER_BUTTON_INVALID;
};

using Bindings = std::map<std::string, std::vector<Binding>, std::less<>>;

Bindings default_bindings();
// Parses a bindings file: lines "Name = key, ctrl+key, pad:button", '#' starts a comment.
// Names not given keep their defaults. On error returns nullopt and sets `error` to
// "FILE:LINE: what is wrong".
std::optional<Bindings> parse_bindings(std::string_view text, const std::string& file_name,
                                       std::string& error);

// A headless input script: a timeline of events by frame number (see the README).
struct ScriptEvent {
  long frame = 0;
  InputEvent event;
};
// Bounds that keep a script's numbers from overflowing and its events from filling the memory.
inline constexpr long kMaxScriptFrame = 100'000'000;  // about 19 days at 60 frames per second
inline constexpr long kMaxDragFrames = 100'000;
inline constexpr std::size_t kMaxScriptEvents = 2'000'000;
std::optional<std::vector<ScriptEvent>> parse_script(std::string_view text, const std::string& file_name,
                                                     std::string& error);

class Input {
 public:
  Input();

  void set_bindings(Bindings bindings) { bindings_ = std::move(bindings); }
  const Bindings& bindings() const { return bindings_; }

  // --- Feeding.
  void queue(InputEvent event) { queue_.push_back(std::move(event)); }
  void pointer_down(Vec2 p) { queue({InputEvent::Kind::PointerDown, p, {}, {}}); }
  void pointer_move(Vec2 p) { queue({InputEvent::Kind::PointerMove, p, {}, {}}); }
  void pointer_up(Vec2 p) { queue({InputEvent::Kind::PointerUp, p, {}, {}}); }
  void button_down(std::string_view name, std::string source = "script") {
    queue({InputEvent::Kind::ButtonDown, {}, std::string(name), std::move(source)});
  }
  void button_up(std::string_view name, std::string source = "script") {
    queue({InputEvent::Kind::ButtonUp, {}, std::string(name), std::move(source)});
  }
  void type_text(std::string_view text) { queue({InputEvent::Kind::Text, {}, std::string(text), {}}); }
  void press_key(std::string_view key_name) { queue({InputEvent::Kind::Key, {}, std::string(key_name), {}}); }
  // Translates an SDL event into queued input events: `window_scale` maps window to output pixels.
  void handle_sdl_event(const SDL_Event& event, Vec2 window_scale, Vec2 output_size);

  // Applies the queued events: the per-frame "went down/up" flags describe what they changed.
  void begin_frame();

  // --- Reading.
  bool pointer_held() const { return pointer_held_; }
  bool pointer_went_down() const { return pointer_down_; }
  bool pointer_went_up() const { return pointer_up_; }
  Vec2 pointer_position() const { return pointer_position_; }
  Vec2 pointer_position_at_down() const { return pointer_down_position_; }
  // Where the pointer was last let go (the pointer may be down again in the same frame).
  Vec2 pointer_position_at_up() const { return pointer_up_position_; }
  float wheel() const { return wheel_; }

  bool button_held(std::string_view name) const;
  bool button_went_down(std::string_view name) const;
  bool button_went_up(std::string_view name) const;

  // Text typed this frame, and keys pressed this frame by name ("Backspace", "Return", ...).
  const std::string& text_typed() const { return text_; }
  bool key_pressed(std::string_view key_name) const;
  // While a text field is being edited, letter keys type instead of acting as buttons.
  void set_text_editing(bool editing);
  bool text_editing() const { return text_editing_; }
  bool quit_requested() const { return quit_; }

  // --- Controllers (any connected one counts).
  bool pad_held(SDL_GameControllerButton b) const;
  bool pad_went_down(SDL_GameControllerButton b) const;
  bool pad_went_up(SDL_GameControllerButton b) const;
  // The left stick, with a dead zone: length 0 at rest up to 1 at full tilt; y down, as on screen.
  Vec2 left_stick() const;
  // Whether the controller, rather than the mouse or the keyboard, was used last.
  bool pad_in_use() const { return pad_in_use_; }
  // A controller was unplugged: what it held is let go of at the next frame.
  void pad_removed(int instance_id);

  // The interface answers whether the pointer is over one of its elements.
  void set_interface_hit_test(std::function<bool(Vec2)> test) { hit_test_ = std::move(test); }
  bool pointer_over_interface() const { return hit_test_ && hit_test_(pointer_position_); }
  bool over_interface(Vec2 p) const { return hit_test_ && hit_test_(p); }

 private:
  struct ButtonState {
    std::set<std::string> holders;
    bool down = false, up = false;
  };
  const ButtonState* button(std::string_view name) const;
  void apply(const InputEvent& e);

  Bindings bindings_;
  std::vector<InputEvent> queue_;
  std::map<std::string, ButtonState, std::less<>> buttons_;
  bool pointer_held_ = false, pointer_down_ = false, pointer_up_ = false;
  Vec2 pointer_position_, pointer_down_position_, pointer_up_position_;
  float wheel_ = 0;
  std::string text_;
  std::vector<std::string> keys_;
  bool text_editing_ = false;
  bool quit_ = false;
  struct PadButton {
    std::set<std::string> holders;
    bool down = false, up = false;
  };
  std::map<int, PadButton> pad_buttons_;
  std::map<std::string, float> pad_axes_;  // "<instance>:<axis>"
  bool pad_in_use_ = false;
  std::function<bool(Vec2)> hit_test_;
  mutable std::set<std::string, std::less<>> warned_;
};

}  // namespace tv
