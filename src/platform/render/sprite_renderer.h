#pragma once
// A sprite drawn with its node's world transform.
#include <string>

#include "platform/math.h"
#include "platform/render/world_renderer.h"

namespace tv {

class SpriteRenderer : public WorldRenderer {
 public:
  std::string sprite;
  Color color{1, 1, 1, 1};  // multiplies the sprite (white and grey sprites take it as their colour)
  bool flip_x = false;
  bool flip_y = false;
  // The point of the sprite at the node's position, from its bottom-left (0, 0) to top-right (1, 1).
  Vec2 pivot{0.5f, 0.5f};
  // SVG units per world unit, unless `size` is set.
  float pixels_per_unit = 100.0f;
  // World size; {0, 0} takes the sprite's natural size over pixels_per_unit.
  Vec2 size;

  // The size the sprite covers in the node's local units.
  Vec2 local_size(Graphics& graphics) const;
  void draw(Graphics& graphics, const Camera& camera) override;
};

}  // namespace tv
