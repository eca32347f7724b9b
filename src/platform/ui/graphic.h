#pragma once
// Something an interface node draws (an image, a text). A graphic that is a raycast target takes
// presses at its rectangle, even when it is fully transparent (an invisible touch area).
#include <SDL.h>

#include "platform/component.h"
#include "platform/math.h"

namespace tv {

class Graphics;

// Where and how a graphic is drawn this frame, worked out by the interface module.
struct DrawContext {
  Graphics& graphics;
  SDL_FRect box;     // output pixels, unrotated, centred on the node's rectangle
  double angle = 0;  // degrees, clockwise on screen, about the box's centre
  SDL_RendererFlip flip = SDL_FLIP_NONE;
  float scale = 1;  // output pixels per interface unit, the node's scale included
  float alpha = 1;  // opacity of the enclosing canvas groups
};

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycast_target = true;

  float alpha() const { return color.a; }
  void set_alpha(float a) { color.a = a; }
  // A colour multiplier applied when drawing, kept apart from `color` (a button's pressed and
  // dimmed looks are drawn with it, so game code that fades `color` never fights the button).
  Color tint() const { return tint_; }
  void set_tint(Color c) { tint_ = c; }
  // The colour drawn: colour times tint times the canvas groups' alpha.
  Color drawn_color(float group_alpha) const {
    return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a * group_alpha};
  }

  virtual void draw(const DrawContext& context) = 0;

 private:
  Color tint_{1, 1, 1, 1};
};

}  // namespace tv
