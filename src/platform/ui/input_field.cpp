/*
 * Holds one line of UTF-8 text and edits it a frame at a time from typed bytes and key presses.
 * Typing goes through set_text, which cuts the text, updates both text widgets and then emits the
 * change. begin_editing and end_editing switch text input on and off and take or give up the
 * interface's focus, and each returns at once when there is nothing to change.
 */
#include "platform/ui/input_field.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/node.h"
#include "platform/ui/button.h"
#include "platform/ui/interface.h"

namespace tv {

namespace {

bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Cuts a text to at most `limit` characters, never inside a character.
std::string_view first_characters(std::string_view text, size_t limit) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    // The cut falls where the next character starts, so the last one kept has all its bytes: with
    // a limit of 1, the bytes C3 A9 61 are cut at index 2.
    if (count == limit) return text.substr(0, i);
    ++count;
  }
  return text;
}

}  // namespace

size_t utf8_length(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += !is_continuation(static_cast<unsigned char>(c));
  return n;
}

bool InputField::usable() const {
  return interactable && active_and_enabled() && groups_allow_interaction(node());
}

void InputField::set_text(std::string_view text) {
  std::string cut(max_length > 0 ? first_characters(text, static_cast<size_t>(max_length)) : text);
  if (cut == text_) {
    refresh_texts();
    return;
  }
  text_ = std::move(cut);
  refresh_texts();
  on_value_changed.emit(text_);
}

void InputField::begin_editing() {
  if (editing_ || !usable()) return;
  editing_ = true;
  editing_since_ = engine().clock().real_time();
  engine().input().set_text_editing(true);
  if (auto* ui = engine().module<Interface>()) ui->set_focus(this);
}

void InputField::end_editing() {
  if (!editing_) return;
  // Cleared before the signal goes out, so a handler that deactivates the node, and so comes back
  // here through on_disable, does not emit a second time.
  editing_ = false;
  engine().input().set_text_editing(false);
  if (auto* ui = engine().module<Interface>()) ui->clear_focus(this);
  on_end_edit.emit(text_);
}

bool InputField::caret_visible(double real_time) const {
  if (!editing_) return false;
  return std::fmod(real_time - editing_since_, 1.0) < 0.5;
}

void InputField::on_disable() {
  end_editing();
}

void InputField::take_typing(const Input& input) {
  if (!editing_) return;
  std::string next = text_;
  for (char c : input.text_typed()) {
    // Control characters (line breaks, tabs) have no place in a one-line field.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    next.push_back(c);
  }
  if (input.key_pressed("Backspace") && !next.empty()) {
    size_t end = next.size() - 1;
    while (end > 0 && is_continuation(static_cast<unsigned char>(next[end]))) --end;
    next.erase(end);
  }
  if (next != text_) {
    editing_since_ = engine().clock().real_time();  // the caret stays lit while typing
    set_text(next);
  }
  // Comes after set_text, so that on_end_edit receives what was typed in the same frame as Return.
  if (input.key_pressed("Return") || input.key_pressed("Keypad Enter")) end_editing();
}

void InputField::refresh_texts() {
  if (TextWidget* t = text_component.get()) t->text = text_;
  if (TextWidget* p = placeholder.get()) p->node().set_active(text_.empty());
}

}  // namespace tv
