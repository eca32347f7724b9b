/*
 * Turns SDL events and script lines into InputEvents and reduces them, frame by frame, to the
 * state that game code queries. handle_sdl_event and pad_removed only queue; begin_frame clears
 * the previous frame's edges and then applies the queue in order, so whatever arrived between two
 * calls shows up together. A button keeps the set of sources holding it: it goes down with the
 * first and up when the last lets go. The two parsers stop at the first bad line and report it
 * with file name and line number.
 */
#include "platform/input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/log.h"

namespace tv {

namespace {

// The unused half of a binding holds a value that no event matches: no controller button is
// INVALID here, and the key handler skips SDLK_UNKNOWN in the bindings made by pad().
Binding key(SDL_Keycode k, bool ctrl = false) {
  return Binding{k, ctrl, SDL_CONTROLLER_BUTTON_INVALID};
}
Binding pad(SDL_GameControllerButton b) {
  return Binding{SDLK_UNKNOWN, false, b};
}

bool is_button_name(std::string_view name) {
  for (const char* n : kButtonNames)
    if (name == n) return true;
  return false;
}

// Strips '\r' as well, so text with Windows line endings parses the same. The result is a view
// into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Empty items are kept: "a,,b" gives "a", "" and "b". The parsers rely on this to count blank
// lines in their line numbers.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(by, start);
    out.push_back(trim(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// Leaves ctrl out on purpose of matching: the key-up must yield the same string as the key-down
// even if ctrl was let go in between.
std::string key_source(SDL_Keycode k) {
  return "key:" + std::to_string(k);
}

}  // namespace

Bindings default_bindings() {
  Bindings b;
  // A controller's A draws and chooses what is highlighted, so only Start plays.
  b["Continue"] = {key(SDLK_SPACE), key(SDLK_RETURN), key(SDLK_KP_ENTER), pad(SDL_CONTROLLER_BUTTON_START)};
  b["Clear"] = {key(SDLK_c), pad(SDL_CONTROLLER_BUTTON_Y)};
  // Both forms are listed because the key handler compares ctrl exactly; a plain Z binding would
  // not answer to ctrl+Z.
  b["Undo"] = {key(SDLK_z), key(SDLK_z, true), pad(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)};
  b["Redo"] = {key(SDLK_y), key(SDLK_y, true), pad(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)};
  b["Dismount"] = {key(SDLK_s), key(SDLK_DOWN), pad(SDL_CONTROLLER_BUTTON_B)};
  b["TiltLeft"] = {key(SDLK_LEFT), key(SDLK_a), pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT)};
  b["TiltRight"] = {key(SDLK_RIGHT), key(SDLK_d), pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)};
  // SDLK_AC_BACK is what SDL reports for Android's back button.
  b["Back"] = {key(SDLK_ESCAPE), key(SDLK_AC_BACK), pad(SDL_CONTROLLER_BUTTON_BACK)};
  // A desktop comfort: the riding pauses on P as well as on the back key.
  b["Pause"] = {key(SDLK_p)};
  return b;
}

// Starts from the defaults, so a button the text does not mention keeps its own. A line replaces
// the button's whole list, and a later line for the same button replaces an earlier one. `error`
// is written only on failure.
std::optional<Bindings> parse_bindings(std::string_view text, const std::string& file_name,
                                       std::string& error) {
  Bindings result = default_bindings();
  int line_number = 0;
  for (std::string_view raw : split(text, '\n')) {
    ++line_number;
    // A '#' starts a comment anywhere in the line; without one, find gives npos and substr keeps
    // the whole line.
    std::string_view line = raw.substr(0, raw.find('#'));
    line = trim(line);
    if (line.empty()) continue;
    // Returning nullopt lets `return fail(...)` record the message and end the parse in one step.
    auto fail = [&](const std::string& what) {
      error = file_name + ":" + std::to_string(line_number) + ": " + what;
      return std::nullopt;
    };
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected \"Button = key, ...\"");
    std::string name(trim(line.substr(0, eq)));
    if (!is_button_name(name)) return fail("unknown button \"" + name + "\"");
    std::vector<Binding> list;
    for (std::string_view item : split(line.substr(eq + 1), ',')) {
      // Stray commas are harmless, and a line with nothing after '=' leaves the button without any
      // binding.
      if (item.empty()) continue;
      std::string word(item);
      if (word.rfind("pad:", 0) == 0) {
        SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(word.c_str() + 4);
        if (b == SDL_CONTROLLER_BUTTON_INVALID)
          return fail("unknown gamepad button \"" + word.substr(4) + "\"");
        list.push_back(pad(b));
        continue;
      }
      bool ctrl = false;
      // The size test leaves a bare "ctrl+" whole, so it is reported as an unknown key instead of
      // becoming an empty name.
      if (word.size() > 5 && SDL_strncasecmp(word.c_str(), "ctrl+", 5) == 0) {
        ctrl = true;
        word = word.substr(5);
      }
      SDL_Keycode k = SDL_GetKeyFromName(word.c_str());
      if (k == SDLK_UNKNOWN) return fail("unknown key \"" + word + "\"");
      list.push_back(key(k, ctrl));
    }
    result[name] = std::move(list);
  }
  return result;
}

// Expands each line into one or more timed events, so a single "drag" becomes a press, its moves
// and a release. One bad line rejects the whole script.
std::optional<std::vector<ScriptEvent>> parse_script(std::string_view text, const std::string& file_name,
                                                     std::string& error) {
  std::vector<ScriptEvent> events;
  int line_number = 0;
  for (std::string_view raw : split(text, '\n')) {
    ++line_number;
    std::string_view line = trim(raw);
    // Only a leading '#' marks a comment here, since the argument of "text" may contain one.
    if (line.empty() || line.front() == '#') continue;
    auto fail = [&](const std::string& what) {
      error = file_name + ":" + std::to_string(line_number) + ": " + what;
      return std::nullopt;
    };
    // The frame number, the command, then its arguments.
    std::vector<std::string_view> words;
    {
      std::string_view rest = line;
      while (!rest.empty()) {
        size_t end = rest.find_first_of(" \t");
        words.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest = trim(rest.substr(end));
        // The rest of a "text" line stays one word, inner spaces included: "5 text hello big
        // world" gives "5", "text" and "hello big world".
        if (words.size() == 2 && words[1] == "text") {
          words.push_back(rest);
          break;
        }
      }
    }
    if (words.size() < 2) return fail("expected \"FRAME COMMAND ...\"");
    long frame = -1;
    // from_chars stops at the first character that does not fit, so the end pointer has to be
    // checked too: "12x" would otherwise pass as 12.
    auto [p, ec] = std::from_chars(words[0].data(), words[0].data() + words[0].size(), frame);
    if (ec != std::errc() || p != words[0].data() + words[0].size() || frame < 0)
      return fail("\"" + std::string(words[0]) + "\" is not a frame number");
    if (frame > kMaxScriptFrame)
      return fail("frame " + std::string(words[0]) + " is beyond the last frame a script may use (" +
                  std::to_string(kMaxScriptFrame) + ")");
    std::string command(words[1]);
    std::vector<float> numbers;
    // Demands exactly `count` words from index `from` on and leaves their values in `numbers`.
    // Trailing characters, nan and infinity fail, and so does a value too large for a float, which
    // strtof returns as infinity.
    auto need_numbers = [&](size_t from, size_t count) -> bool {
      if (words.size() != from + count) return false;
      numbers.clear();
      for (size_t i = from; i < words.size(); ++i) {
        std::string w(words[i]);
        char* end = nullptr;
        float v = std::strtof(w.c_str(), &end);
        if (end != w.c_str() + w.size() || !std::isfinite(v)) return false;
        numbers.push_back(v);
      }
      return true;
    };
    // The shared source "script" is what lets a later "release" undo an earlier "hold": a button
    // is let go only by the source that holds it.
    auto add = [&](long f, InputEvent::Kind kind, Vec2 pos = {}, std::string txt = {}) {
      events.push_back({f, InputEvent{kind, pos, std::move(txt), "script"}});
    };
    using K = InputEvent::Kind;
    if (command == "down" || command == "move") {
      if (!need_numbers(2, 2)) return fail(command + " needs X Y");
      add(frame, command == "down" ? K::PointerDown : K::PointerMove, {numbers[0], numbers[1]});
    } else if (command == "up") {
      if (words.size() == 2) {
        // A negative x means "no position": apply then releases the pointer where it last was.
        add(frame, K::PointerUp, {-1, -1});
      } else {
        if (!need_numbers(2, 2)) return fail("up takes X Y or nothing");
        add(frame, K::PointerUp, {numbers[0], numbers[1]});
      }
    } else if (command == "tap") {
      if (!need_numbers(2, 2)) return fail("tap needs X Y");
      add(frame, K::PointerDown, {numbers[0], numbers[1]});
      // The release comes one frame later, so the frame in between sees the pointer held.
      add(frame + 1, K::PointerUp, {numbers[0], numbers[1]});
    } else if (command == "drag") {
      if (!need_numbers(2, 5) || numbers[4] < 1 || numbers[4] != std::floor(numbers[4]))
        return fail("drag needs X1 Y1 X2 Y2 FRAMES (FRAMES a whole number, at least 1)");
      // Checked before the cast to long below, as converting a float that is out of range for the
      // integer is undefined.
      if (numbers[4] > static_cast<float>(kMaxDragFrames))
        return fail("a drag lasts at most " + std::to_string(kMaxDragFrames) + " frames");
      Vec2 a{numbers[0], numbers[1]}, b{numbers[2], numbers[3]};
      long n = static_cast<long>(numbers[4]);
      if (frame + n + 1 > kMaxScriptFrame)
        return fail("the drag ends beyond the last frame a script may use (" +
                    std::to_string(kMaxScriptFrame) + ")");
      add(frame, K::PointerDown, a);
      // "10 drag 0 0 100 0 4" presses at frame 10, moves to x = 25, 50, 75 and 100 at frames 11 to
      // 14, and releases at frame 15. Starting at i = 1 avoids repeating the start point; ending
      // at n lands exactly on b.
      for (long i = 1; i <= n; ++i) add(frame + i, K::PointerMove, lerp(a, b, static_cast<float>(i) / n));
      add(frame + n + 1, K::PointerUp, b);
    } else if (command == "press" || command == "hold" || command == "release") {
      if (words.size() != 3 || !is_button_name(words[2]))
        return fail(command +
                    " needs a button name (Continue, Clear, Undo, Redo, Dismount, TiltLeft, "
                    "TiltRight, Back)");
      std::string name(words[2]);
      // "press" is down now and up on the next frame; "hold" sends only the down and "release"
      // only the up.
      if (command != "release") add(frame, K::ButtonDown, {}, name);
      if (command == "press") add(frame + 1, K::ButtonUp, {}, name);
      if (command == "release") add(frame, K::ButtonUp, {}, name);
    } else if (command == "key") {
      if (words.size() != 3) return fail("key needs a key name");
      add(frame, K::Key, {}, std::string(words[2]));
    } else if (command == "text") {
      std::string_view t = words.size() > 2 ? words[2] : std::string_view();
      // Quotes allow text with spaces at its ends, which trimming would otherwise remove. A lone
      // quote character is kept as text.
      if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
      add(frame, K::Text, {}, std::string(t));
    } else if (command == "wheel") {
      if (!need_numbers(2, 1)) return fail("wheel needs an amount");
      add(frame, K::Wheel, {numbers[0], 0});
    } else if (command == "quit") {
      add(frame, K::Quit);
    } else {
      return fail("unknown command \"" + command + "\"");
    }
    // Tested after every line, so the list can exceed the limit by no more than one line's events
    // before the parse ends.
    if (events.size() > kMaxScriptEvents)
      return fail("the script holds more than " + std::to_string(kMaxScriptEvents) + " events");
  }
  // A drag's later events may lie beyond the frames of the lines after it, hence the sort. It must
  // be stable: events of the same frame keep script order, so a down stays ahead of its up.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return events;
}

// ---------------------------------------------------------------------------------------------

Input::Input() : bindings_(default_bindings()) {
  // Creates an entry for each known name, so that a failed lookup later means an unknown button
  // and not merely one never pressed.
  for (const char* n : kButtonNames) buttons_[n];
}

void Input::set_text_editing(bool editing) {
  if (editing == text_editing_) return;
  text_editing_ = editing;
  // The flag changes even without SDL's video subsystem, so editing can be switched with no
  // window; SDL itself is told only when video is running.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (editing)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }
}

// `window_scale` converts mouse coordinates and `output_size` converts touch shares, so both end
// in the same pixel space. Bindings and text_editing_ are consulted here, on arrival, not when the
// queue is applied.
void Input::handle_sdl_event(const SDL_Event& e, Vec2 window_scale, Vec2 output_size) {
  using K = InputEvent::Kind;
  switch (e.type) {
    case SDL_QUIT:
      queue({K::Quit, {}, {}, {}});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // SDL also reports touches as mouse events under this id; the finger cases below handle them
      // already, so each touch would count twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      queue({e.type == SDL_MOUSEBUTTONDOWN ? K::PointerDown : K::PointerUp,
             {e.button.x * window_scale.x, e.button.y * window_scale.y},
             {},
             {}});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      queue({K::PointerMove, {e.motion.x * window_scale.x, e.motion.y * window_scale.y}, {}, {}});
      break;
    case SDL_MOUSEWHEEL:
      queue({K::Wheel, {static_cast<float>(e.wheel.y), 0}, {}, {}});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // Touch positions are shares of the window.
      Vec2 p{e.tfinger.x * output_size.x, e.tfinger.y * output_size.y};
      K kind = e.type == SDL_FINGERDOWN ? K::PointerDown
               : e.type == SDL_FINGERUP ? K::PointerUp
                                        : K::PointerMove;
      queue({kind, p, {}, "finger"});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      SDL_Keycode k = e.key.keysym.sym;
      bool down = e.type == SDL_KEYDOWN;
      // Queued before the repeat test, so a key kept down goes on reaching key_pressed while named
      // buttons see only the first press.
      if (down) queue({K::Key, {}, SDL_GetKeyName(k), {}});
      if (e.key.repeat) break;
      if (!down) {
        // Releases whatever this key holds, with or without ctrl.
        queue({K::ButtonUp, {}, {}, key_source(k)});
        break;
      }
      // While text is typed, keys must not press buttons: a "c" would trigger Clear. Releases were
      // handled above, so a key already held when editing began still lets go of its button.
      if (text_editing_ && k != SDLK_ESCAPE && k != SDLK_AC_BACK) break;
      bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      for (auto& [name, list] : bindings_)
        for (const Binding& b : list)
          if (b.key == k && b.key != SDLK_UNKNOWN && b.ctrl == ctrl)
            queue({K::ButtonDown, {}, name, key_source(k)});
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      // The axis range is lopsided: -32768 / 32767 falls just below -1, which the clamp corrects.
      float v = std::clamp(e.caxis.value / 32767.0f, -1.0f, 1.0f);
      queue({K::PadAxis, {v, 0}, std::to_string(e.caxis.axis), "pad:" + std::to_string(e.caxis.which)});
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto b = static_cast<SDL_GameControllerButton>(e.cbutton.button);
      // Device id, then button, as in "pad:0:3". Two controllers thus hold the same button
      // independently, and PadRemoved can find everything of one device by prefix.
      std::string source = "pad:" + std::to_string(e.cbutton.which) + ":" + std::to_string(b);
      // The press travels twice: as the raw pad button for the pad_ queries, then as each named
      // button bound to it.
      queue({e.type == SDL_CONTROLLERBUTTONUP ? K::PadButtonUp : K::PadButtonDown,
             {},
             std::to_string(b),
             source});
      if (e.type == SDL_CONTROLLERBUTTONUP) {
        queue({K::ButtonUp, {}, {}, source});
        break;
      }
      for (auto& [name, list] : bindings_)
        for (const Binding& binding : list)
          if (binding.pad == b) queue({K::ButtonDown, {}, name, source});
      break;
    }
    case SDL_TEXTINPUT:
      if (text_editing_) queue({K::Text, {}, e.text.text, {}});
      break;
    default:
      break;
  }
}

// Goes through the queue so that it is applied after the events that arrived before it.
void Input::pad_removed(int instance_id) {
  queue({InputEvent::Kind::PadRemoved, {}, {}, "pad:" + std::to_string(instance_id)});
}

bool Input::pad_held(SDL_GameControllerButton b) const {
  auto it = pad_buttons_.find(b);
  return it != pad_buttons_.end() && !it->second.holders.empty();
}
// Down and up can both be true in one frame, when press and release arrive together; pad_held is
// then already false.
bool Input::pad_went_down(SDL_GameControllerButton b) const {
  auto it = pad_buttons_.find(b);
  return it != pad_buttons_.end() && it->second.down;
}
bool Input::pad_went_up(SDL_GameControllerButton b) const {
  auto it = pad_buttons_.find(b);
  return it != pad_buttons_.end() && it->second.up;
}

Vec2 Input::left_stick() const {
  // The strongest stick of all controllers; a radial dead zone that still reaches 1 at the rim.
  constexpr float kDeadZone = 0.18f;
  Vec2 best;
  for (const auto& [key, x] : pad_axes_) {
    size_t colon = key.rfind(':');
    // Each stick is looked up through its X entry; a Y axis that has not reported yet counts as 0.
    if (key.substr(colon + 1) != std::to_string(SDL_CONTROLLER_AXIS_LEFTX)) continue;
    auto y_it = pad_axes_.find(key.substr(0, colon + 1) + std::to_string(SDL_CONTROLLER_AXIS_LEFTY));
    Vec2 v{x, y_it != pad_axes_.end() ? y_it->second : 0.0f};
    if (v.length() > best.length()) best = v;
  }
  float length = best.length();
  if (length <= kDeadZone) return {};
  // Rescales the length and keeps the direction: 0.59 becomes (0.59 - 0.18) / 0.82 = 0.5. The cap
  // matters in the corners, where both axes near 1 give a length above 1. The early return also
  // rules out a division by zero.
  return best * (std::min(1.0f, (length - kDeadZone) / (1 - kDeadZone)) / length);
}

void Input::apply(const InputEvent& e) {
  using K = InputEvent::Kind;
  // The pad's own cursor moves the pointer too ("pad"); the mouse and the keys take over from it.
  bool pointer = e.kind == K::PointerDown || e.kind == K::PointerMove || e.kind == K::PointerUp;
  if ((pointer && e.source != "pad") || e.kind == K::Wheel || e.kind == K::Text ||
      (e.kind == K::ButtonDown && e.source.rfind("key:", 0) == 0))
    pad_in_use_ = false;
  if (e.kind == K::PadButtonDown) pad_in_use_ = true;
  switch (e.kind) {
    case K::PadButtonDown:
    case K::PadButtonUp: {
      int b = std::atoi(e.text.c_str());
      PadButton& state = pad_buttons_[b];
      if (e.kind == K::PadButtonDown) {
        if (state.holders.empty()) state.down = true;
        state.holders.insert(e.source);
      } else if (state.holders.erase(e.source) && state.holders.empty()) {
        state.up = true;
      }
      break;
    }
    case K::PadAxis: {
      pad_axes_[e.source + ":" + e.text] = e.position.x;
      // A higher bar than the stick's dead zone, so slight drift does not mark the pad as in use.
      if (std::fabs(e.position.x) > 0.5f) pad_in_use_ = true;
      break;
    }
    case K::PadRemoved: {
      // The trailing colon keeps "pad:1" from matching "pad:12:0".
      const std::string prefix = e.source + ":";
      // A button goes up only if this controller held it and nothing else still does; one also
      // held by a key stays down.
      for (auto& [name, state] : buttons_)
        if (std::erase_if(state.holders, [&](const std::string& h) { return h.rfind(prefix, 0) == 0; }) &&
            state.holders.empty())
          state.up = true;
      for (auto& [b, state] : pad_buttons_)
        if (std::erase_if(state.holders, [&](const std::string& h) { return h.rfind(prefix, 0) == 0; }) &&
            state.holders.empty())
          state.up = true;
      // Without this the removed stick would keep its last deflection in left_stick.
      std::erase_if(pad_axes_, [&](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
      break;
    }
    case K::PointerDown:
      pointer_position_ = e.position;
      // A second press while the pointer is held, such as another finger, moves the position but
      // starts no new press.
      if (!pointer_held_) {
        pointer_held_ = true;
        pointer_down_ = true;
        pointer_down_position_ = e.position;
      }
      break;
    case K::PointerMove:
      pointer_position_ = e.position;
      break;
    case K::PointerUp:
      if (e.position.x >= 0) pointer_position_ = e.position;
      if (pointer_held_) {
        pointer_held_ = false;
        pointer_up_ = true;
        // Taken from pointer_position_, not from the event, so a release without a position still
        // reports a real place.
        pointer_up_position_ = pointer_position_;
      }
      break;
    case K::ButtonDown: {
      auto it = buttons_.find(e.text);
      if (it == buttons_.end()) break;
      if (it->second.holders.empty()) it->second.down = true;
      it->second.holders.insert(e.source);
      break;
    }
    case K::ButtonUp:
      for (auto& [name, state] : buttons_) {
        // Physical keys and pads send no name and release every button their source holds; a
        // script names the one it means.
        if (!e.text.empty() && name != e.text) continue;
        if (state.holders.erase(e.source) && state.holders.empty()) state.up = true;
      }
      break;
    case K::Key:
      keys_.push_back(e.text);
      break;
    case K::Text:
      text_ += e.text;
      break;
    case K::Wheel:
      wheel_ += e.position.x;
      break;
    case K::Quit:
      // Stays set: begin_frame does not clear it.
      quit_ = true;
      break;
  }
}

// Call once per frame before querying. Only edges, wheel, text and keys are reset; holders, stick
// axes and pointer positions carry over. The clearing must precede apply, which sets the new
// edges.
void Input::begin_frame() {
  pointer_down_ = pointer_up_ = false;
  wheel_ = 0;
  text_.clear();
  keys_.clear();
  for (auto& [name, state] : buttons_) state.down = state.up = false;
  for (auto& [b, state] : pad_buttons_) state.down = state.up = false;
  std::vector<InputEvent> events;
  events.swap(queue_);
  for (const InputEvent& e : events) apply(e);
}

// Warns once per unknown name, however often it is asked for, and returns nullptr, which the three
// queries below report as false.
const Input::ButtonState* Input::button(std::string_view name) const {
  auto it = buttons_.find(name);
  if (it != buttons_.end()) return &it->second;
  if (warned_.insert(std::string(name)).second) warningf("Unknown input button \"{}\"", name);
  return nullptr;
}

bool Input::button_held(std::string_view name) const {
  const ButtonState* b = button(name);
  return b && !b->holders.empty();
}
bool Input::button_went_down(std::string_view name) const {
  const ButtonState* b = button(name);
  return b && b->down;
}
bool Input::button_went_up(std::string_view name) const {
  const ButtonState* b = button(name);
  return b && b->up;
}

// Compares with SDL's key names, ignoring case, and is also true on a key's repeats. The copy to
// std::string supplies the terminating null that a string_view may lack.
bool Input::key_pressed(std::string_view key_name) const {
  for (const auto& k : keys_)
    if (SDL_strcasecmp(k.c_str(), std::string(key_name).c_str()) == 0) return true;
  return false;
}

}  // namespace tv
