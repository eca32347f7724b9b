#pragma once
// Clips the drawing of everything under its node to its rectangle (axis-aligned bounds on screen);
// presses outside the rectangle do not reach what it clips.
#include "platform/component.h"

namespace tv {

class RectMask : public Component {};

}  // namespace tv
