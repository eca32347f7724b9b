/*
 * Sizes a sprite in node units, then maps its four corners through node and camera to a screen
 * quad.
 */
#include "platform/render/sprite_renderer.h"

#include "platform/node.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"

namespace tv {

Vec2 SpriteRenderer::local_size(Graphics& graphics) const {
  // Both sides must be positive; {3, 0} still falls back to the natural size.
  if (size.x > 0 && size.y > 0) return size;
  const Vec2 natural = graphics.sprite_size(sprite);
  const float ppu = pixels_per_unit > 0 ? pixels_per_unit : 100.0f;
  return natural / ppu;
}

void SpriteRenderer::draw(Graphics& graphics, const Camera& camera) {
  // The negated comparison also rejects a NaN alpha.
  if (sprite.empty() || !(color.a > 0) || !graphics.require_sprite(sprite)) return;
  const Vec2 s = local_size(graphics);
  if (!(s.x > 0) || !(s.y > 0)) return;
  const Affine m = camera.world_to_screen_transform() * node().world_transform();
  // Width 2 with pivot.x 0.25 spans -0.5 to 1.5.
  const float x0 = -pivot.x * s.x, x1 = (1 - pivot.x) * s.x;
  const float y0 = -pivot.y * s.y, y1 = (1 - pivot.y) * s.y;
  // Clockwise from top-left, with local y up.
  const Vec2 corners[4] = {m.apply({x0, y1}), m.apply({x1, y1}), m.apply({x1, y0}), m.apply({x0, y0})};
  graphics.draw_sprite_quad(sprite, corners, color, flip_x, flip_y);
}

}  // namespace tv
