#pragma once
// A headless engine with the drawing module and a main camera over a plain background, small
// enough to draw quickly, and short ways to place things and read pixels back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/engine.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/sprite_renderer.h"
#include "support/headless.h"

namespace tvtest {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline Rgb to_rgb(tv::Color c) {
  return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
}

inline bool near(Rgb a, Rgb b, int tolerance = 6) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline HeadlessOptions small_output() {
  HeadlessOptions o;
  o.width = 640;
  o.height = 360;
  return o;
}

class RenderTest : public ::testing::Test {
 protected:
  static constexpr tv::Color kSky{0.2f, 0.4f, 0.8f, 1};

  explicit RenderTest(HeadlessOptions options = small_output()) : headless_(options) {}

  void SetUp() override {
    headless_.empty_scene();
    graphics_ = &engine().add_module<tv::Graphics>(engine());
    tv::Node& cam = engine().create_node("Main Camera");
    cam.set_tag("MainCamera");
    cam.set_z(-10);
    camera_ = &cam.add<tv::Camera>();
    camera_->orthographic_size = 5;  // 36 pixels per unit on a 640 x 360 output
    camera_->background = kSky;
  }

  tv::Engine& engine() { return headless_.engine(); }
  tv::Graphics& graphics() { return *graphics_; }
  tv::Camera& camera() { return *camera_; }
  void frames(int n = 1) { headless_.frames(n); }

  tv::SpriteRenderer& add_sprite(const std::string& sprite, tv::Vec2 at, tv::Color color, float size = 1) {
    tv::Node& n = engine().create_node(sprite);
    n.set_position(at);
    auto& s = n.add<tv::SpriteRenderer>();
    s.sprite = sprite;
    s.color = color;
    s.size = {size, size};
    return s;
  }

  Rgb pixel(int x, int y) {
    std::uint32_t p = engine().display().read_pixel(x, y);
    return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)};
  }
  // Pixels of a rectangle (every other row and column) that differ from a colour.
  int count_unlike(SDL_Rect r, Rgb background, int tolerance = 10) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; y += 2)
      for (int x = r.x; x < r.x + r.w; x += 2)
        if (!near(pixel(x, y), background, tolerance)) ++n;
    return n;
  }
  // The pixel under a world point.
  Rgb pixel_at(tv::Vec2 world) {
    tv::Vec2 s = camera().world_to_screen(world);
    return pixel(int(s.x), int(s.y));
  }

 private:
  Headless headless_;
  tv::Graphics* graphics_ = nullptr;
  tv::Camera* camera_ = nullptr;
};

}  // namespace tvtest
