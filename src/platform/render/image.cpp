#include "platform/render/image.h"

#include <algorithm>

namespace tv {

namespace {
std::uint32_t channel(float v) {
  return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}  // namespace

std::uint32_t pack_premultiplied(Color c, PixelOrder order) {
  float a = std::clamp(c.a, 0.0f, 1.0f);
  std::uint32_t r = channel(c.r * a), g = channel(c.g * a), b = channel(c.b * a), A = channel(a);
  return order == PixelOrder::ARGB ? (A << 24) | (r << 16) | (g << 8) | b
                                   : (A << 24) | (b << 16) | (g << 8) | r;
}

void to_pixel_order(std::uint32_t* pixels, size_t count, PixelOrder order, bool premultiply) {
  for (size_t i = 0; i < count; ++i) {
    std::uint32_t p = pixels[i];
    std::uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    if (premultiply && a != 255) {
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
    }
    pixels[i] = order == PixelOrder::ARGB ? (a << 24) | (r << 16) | (g << 8) | b
                                          : (a << 24) | (b << 16) | (g << 8) | r;
  }
}

Image::~Image() {
  if (texture) SDL_DestroyTexture(texture);
}

}  // namespace tv
