#pragma once
// An interface image: a sprite (or a plain colour block when it has none), tinted, optionally
// drawn in part by a fill amount (progress bars, radial timers) and kept to its aspect ratio.
#include <string>

#include "platform/render/graphics.h"
#include "platform/ui/graphic.h"

namespace tv {

class ImageWidget : public Graphic {
 public:
  // Sliced keeps the sprite's corners in shape (panels, pills and bars of any size).
  enum class Type { Simple, Filled, Sliced };

  std::string sprite;  // a name under assets/sprites; empty draws a block of colour
  Type type = Type::Simple;
  // For sliced images: the border in SVG units, and interface units per SVG unit (0 or less: as
  // many as keep the sprite's height, so a pill's round ends follow its height).
  SliceBorder slice_border;
  float slice_scale = 1;
  FillMethod fill_method = FillMethod::Horizontal;
  // Share shown when filled, 0 to 1 (kept in range when drawn).
  float fill_amount = 1.0f;
  // Draws the sprite at its own aspect ratio, centred in the rectangle.
  bool preserve_aspect = false;

  ImageWidget() = default;
  explicit ImageWidget(std::string sprite_name) : sprite(std::move(sprite_name)) {}

  void draw(const DrawContext& context) override;
};

}  // namespace tv
