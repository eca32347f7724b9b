#include "platform/render/image.h"

#include <algorithm>
#include <atomic>
#include <cstring>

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

void Image::cut_clear_margins() {
  if (width <= 0 || height <= 0) return;
  const size_t w = size_t(width);
  auto row_clear = [&](int y) {
    const std::uint32_t* r = pixels.data() + size_t(y) * w;
    return std::all_of(r, r + w, [](std::uint32_t p) { return p == 0; });
  };
  int top = 0, bottom = height;
  while (top < bottom && row_clear(top)) ++top;
  while (bottom > top + 1 && row_clear(bottom - 1)) --bottom;
  if (top == bottom) bottom = top + 1;  // all clear: one pixel stands for it
  int left = width, right = 0;
  for (int y = top; y < bottom && (left > 0 || right < width); ++y) {
    const std::uint32_t* r = pixels.data() + size_t(y) * w;
    int a = 0, b = width;
    while (a < left && r[a] == 0) ++a;
    while (b > right && r[b - 1] == 0) --b;
    left = std::min(left, a);
    right = std::max(right, b);
  }
  if (left >= right) left = 0, right = 1;
  if (top == 0 && bottom == height && left == 0 && right == width) return;
  const int nw = right - left, nh = bottom - top;
  for (int y = 0; y < nh; ++y)
    std::memmove(pixels.data() + size_t(y) * size_t(nw), pixels.data() + size_t(y + top) * w + size_t(left),
                 size_t(nw) * 4);
  pixels.resize(size_t(nw) * size_t(nh));
  pixels.shrink_to_fit();
  cut_left += left;
  cut_top += top;
  cut_right += width - right;
  cut_bottom += height - bottom;
  width = nw;
  height = nh;
  ++revision;
}

Image::~Image() {
  if (texture) SDL_DestroyTexture(texture);
}

}  // namespace tv
