/*
 * Builds a scaled style from the widget's settings on each draw and passes it to the graphics with
 * the text.
 */
#include "platform/ui/text_widget.h"

namespace tv {

TextStyle TextWidget::style(float scale, float alpha) const {
  TextStyle s;
  s.size = size * scale;
  s.color = drawn_color(alpha);
  s.align = align;
  s.vertical = vertical;
  s.wrap = wrap;
  s.bold = bold;
  s.rich = rich;
  return s;
}

void TextWidget::draw(const DrawContext& ctx) {
  if (text.empty()) return;
  TextStyle s = style(ctx.scale, ctx.alpha);
  // The negated tests also skip a NaN alpha or size.
  if (!(s.color.a > 0) || !(s.size > 0)) return;
  ctx.graphics.draw_text(text, s, ctx.box);
}

}  // namespace tv
