#pragma once
// A plain message box for what must reach a windowed player before (or without) the game's window.
#include <string>

namespace tv {

// Shows `text` in a box of the desktop with one button and waits for it; false when no box can be
// shown (no display), so that the caller says it elsewhere.
bool show_error_box(const std::string& title, const std::string& text);

}  // namespace tv
