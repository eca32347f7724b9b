#pragma once
// A one-line text input. A click on it starts editing: SDL text input is switched on, typed text
// is appended (up to the maximum length, in characters), Backspace removes the last character,
// Return ends editing, as does a press anywhere else or the node going inactive. The text is
// shown through a text widget, with a placeholder text widget while it is empty, and a blinking caret.
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/signal.h"
#include "platform/ui/text_widget.h"

namespace tv {

class Input;

class InputField : public Component {
 public:
  bool interactable = true;
  int max_length = 0;  // characters; 0 or less: no limit
  Weak<TextWidget> text_component;
  Weak<TextWidget> placeholder;
  Color caret_color{0.196f, 0.196f, 0.196f, 1};
  Signal<const std::string&> on_value_changed;
  // Editing has ended (Return, a press elsewhere, deactivation); receives the text.
  Signal<const std::string&> on_end_edit;

  const std::string& text() const { return text_; }
  // Sets the text (cut to the maximum length) without reporting the end of an edit.
  void set_text(std::string_view text);
  bool editing() const { return editing_; }
  void begin_editing();
  void end_editing();
  bool usable() const;
  // Whether the caret shows at this moment of real time (it blinks twice a second).
  bool caret_visible(double real_time) const;

  void on_start() override { refresh_texts(); }
  void on_disable() override;

  // Called by the interface module once a frame while editing.
  void take_typing(const Input& input);

 private:
  void refresh_texts();

  std::string text_;
  bool editing_ = false;
  double editing_since_ = 0;
};

// Number of characters (UTF-8 code points) in a text.
size_t utf8_length(std::string_view text);

}  // namespace tv
