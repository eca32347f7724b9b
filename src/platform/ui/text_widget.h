#pragma once
// An interface text: laid out in its rectangle with a size in interface units, aligned, wrapped,
// with rich-text tags (<color=#RRGGBB>, <b>) when asked.
#include <string>

#include "platform/render/graphics.h"
#include "platform/ui/graphic.h"

namespace tv {

class TextWidget : public Graphic {
 public:
  std::string text;
  float size = 36;  // line height in interface units
  TextStyle::Align align = TextStyle::Align::Left;
  TextStyle::VerticalAlign vertical = TextStyle::VerticalAlign::Top;
  bool wrap = true;
  bool bold = false;
  bool rich = true;

  TextWidget() { color = {0.196f, 0.196f, 0.196f, 1}; }
  explicit TextWidget(std::string t) : TextWidget() { text = std::move(t); }

  // The style for drawing at `scale` output pixels per unit, with `alpha` from the canvas groups.
  TextStyle style(float scale, float alpha) const;
  void draw(const DrawContext& context) override;
};

}  // namespace tv
