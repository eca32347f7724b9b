#include "platform/render/image.h"

#include <algorithm>
#include <atomic>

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

std::uint64_t Image::next_serial() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

void Image::find_opaque_runs() {
  opaque_runs.assign(size_t(std::max(0, height)), {});
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels.data() + size_t(y) * size_t(width);
    RowSpans& spans = opaque_runs[size_t(y)];
    int first = 0, end = width;
    while (first < end && row[first] == 0) ++first;
    while (end > first && row[end - 1] == 0) --end;
    spans.shown_first = first;
    spans.shown_end = end;
    spans.opaque_first = spans.opaque_end = first;
    for (int x = first; x < end;) {
      if ((row[x] >> 24) != 255) {
        ++x;
        continue;
      }
      int run = x;
      while (run < end && (row[run] >> 24) == 255) ++run;
      if (run - x > spans.opaque_end - spans.opaque_first) spans.opaque_first = x, spans.opaque_end = run;
      x = run;
    }
  }
  opaque_revision = revision;
}

Image::~Image() {
  if (texture) SDL_DestroyTexture(texture);
}

}  // namespace tv
