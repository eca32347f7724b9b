/*
 * Wraps SDL's simple message box, turning its zero-on-success result into true.
 */
#include "platform/message_box.h"

#include <SDL.h>

namespace tv {

bool show_error_box(const std::string& title, const std::string& text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace tv
