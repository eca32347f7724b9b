#pragma once
// The orthographic camera: what part of the world the output shows, and the conversions between
// world, viewport and screen coordinates.
//
//   world     world units, y up; z is the node's depth
//   viewport  0 to 1 across the camera's rectangle, from its bottom-left corner, y up
//   screen    output pixels from the top-left corner, y down
// Viewport and screen points carry z as the distance in front of the camera (world z minus the
// camera's z), so a conversion there and back keeps the depth.
#include <SDL.h>

#include <cstdint>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/node.h"

namespace tv {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
  constexpr Vec2 xy() const { return {x, y}; }
  constexpr bool operator==(const Vec3&) const = default;
};

class Camera : public Component {
 public:
  // Half the view height in world units.
  float orthographic_size = 5.0f;
  Color background{0.19f, 0.30f, 0.47f, 1.0f};
  // Filled with the background before the world is drawn.
  bool clear = true;
  // The part of the output the camera draws into, in viewport units of the whole output.
  SDL_FRect rect{0, 0, 1, 1};
  // Node layers (bits by Node::layer()) whose renderers the camera draws.
  std::uint32_t culling_mask = 0xFFFFFFFFu;

  Vec3 world_to_screen(Vec3 world) const;
  Vec3 screen_to_world(Vec3 screen) const;
  Vec3 world_to_viewport(Vec3 world) const;
  Vec3 viewport_to_world(Vec3 viewport) const;
  Vec3 viewport_to_screen(Vec3 viewport) const;
  Vec3 screen_to_viewport(Vec3 screen) const;
  // 2D forms: z is dropped (screen to world gives the point on the camera's own plane).
  Vec2 world_to_screen(Vec2 world) const { return world_to_screen(Vec3(world, depth())).xy(); }
  Vec2 screen_to_world(Vec2 screen) const { return screen_to_world(Vec3(screen, 0)).xy(); }

  // Output pixels per world unit.
  float pixels_per_unit() const;
  // Width over height of the camera's rectangle.
  float aspect() const;
  // The world size of the view.
  Vec2 view_size() const;
  // The camera's rectangle in output pixels (y down).
  SDL_FRect pixel_rect() const;
  // The output size in pixels (the display's, or the configured size when there is none).
  Vec2 output_size() const;
  // World to screen as one transform (x and y only).
  Affine world_to_screen_transform() const;
  float depth() const;

  // The camera of the node tagged "MainCamera", else the first enabled camera; nullptr when none.
  static Camera* main(Engine& engine);

  void on_enable() override;
  void on_disable() override;

 private:
  float size() const;
  mutable bool warned_ = false;
};

}  // namespace tv
