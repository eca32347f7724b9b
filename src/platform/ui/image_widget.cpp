#include "platform/ui/image_widget.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace tv {

void ImageWidget::draw(const DrawContext& ctx) {
  Color c = drawn_color(ctx.alpha);
  if (!(c.a > 0)) return;  // an invisible touch area
  SDL_FRect box = ctx.box;
  float amount = std::isfinite(fill_amount) ? std::clamp(fill_amount, 0.0f, 1.0f) : 0.0f;
  Graphics& g = ctx.graphics;

  if (sprite.empty()) {
    if (type == Type::Filled) {
      if (fill_method == FillMethod::Vertical) {
        // Fills upward from the bottom edge.
        float h = box.h * amount;
        box.y += box.h - h;
        box.h = h;
      } else {
        // A plain block has no shape to sweep, so a radial fill of one shows as a horizontal one.
        box.w *= amount;
      }
    }
    if (box.w > 0 && box.h > 0) g.fill_rect(box, c);
    return;
  }

  if (preserve_aspect) {
    Vec2 natural = g.sprite_size(sprite);
    if (natural.x > 0 && natural.y > 0 && box.w > 0 && box.h > 0) {
      float k = std::min(box.w / natural.x, box.h / natural.y);
      float w = natural.x * k, h = natural.y * k;
      box = {box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h};
    }
  }
  if (type == Type::Sliced) {
    Vec2 natural = g.sprite_size(sprite);
    float scale = slice_scale > 0 ? ctx.scale * slice_scale : (natural.y > 0 ? box.h / natural.y : 1);
    g.draw_sprite_sliced(sprite, box, c, slice_border, scale);
    return;
  }
  if (type == Type::Filled && amount < 1.0f)
    g.draw_sprite_filled(sprite, box, c, fill_method, amount);
  else
    g.draw_sprite(sprite, box, c, ctx.angle, ctx.flip);
}

}  // namespace tv
