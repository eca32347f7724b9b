#pragma once
// Pictures in memory and the vertices the drawing primitives take.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.h"

namespace tv {

// Where red sits in a 32-bit pixel; alpha is always the top byte. Images use the order of the
// output so that the software path never converts pixels while it draws.
enum class PixelOrder { ARGB, ABGR };

inline std::uint32_t sdl_format(PixelOrder order) {
  return order == PixelOrder::ARGB ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888;
}

// A colour (straight alpha, 0 to 1 per channel) as one premultiplied pixel.
std::uint32_t pack_premultiplied(Color c, PixelOrder order);
// Converts cairo's and SDL_ttf's pixels (0xAARRGGBB, premultiplied or not) in place.
void to_pixel_order(std::uint32_t* pixels, size_t count, PixelOrder order, bool premultiply);

// Premultiplied 32-bit pixels in the pixel order of the canvas that draws them.
class Image {
 public:
  Image() : serial(next_serial()) {}
  Image(int width, int height)
      : width(width), height(height), pixels(size_t(width) * size_t(height), 0), serial(next_serial()) {}
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int width = 0;
  int height = 0;
  // Row after row; empty while the picture is kept as runs (below).
  std::vector<std::uint32_t> pixels;
  // Fully transparent margins cut away to save memory (big pictures are mostly clear rows): the
  // image is drawn as one of full_width() x full_height() pixels, `pixels` being its inner part.
  int cut_left = 0, cut_top = 0, cut_right = 0, cut_bottom = 0;
  int full_width() const { return width + cut_left + cut_right; }
  int full_height() const { return height + cut_top + cut_bottom; }
  bool is_cut() const { return (cut_left | cut_top | cut_right | cut_bottom) != 0; }
  // Cuts the fully transparent rows and columns off the edges (at least one pixel is kept).
  void cut_clear_margins();
  // Big pictures of few colours (scenery, panels) are kept as runs rather than as `pixels`: each row
  // from where it starts to show to where it stops, in stretches that repeat one pixel or hold
  // their pixels as they are. A hill a screen and a half wide is then a few hundred kilobytes.
  struct Run {
    std::int32_t x = 0, length = 0;
    std::uint32_t value = 0;    // the pixel repeated
    std::int32_t literal = -1;  // else where its pixels start in run_pixels
  };
  std::vector<Run> runs;
  std::vector<std::uint32_t> run_pixels;
  std::vector<std::uint32_t> row_runs;  // row y's runs are [row_runs[y], row_runs[y + 1])
  bool has_runs() const { return !row_runs.empty(); }
  // A picture `width` wide kept as runs, with no rows yet.
  static std::unique_ptr<Image> empty_runs(int width);
  // Appends a row of `width` pixels to a picture kept as runs.
  void append_run_row(const std::uint32_t* row);
  // Row y's runs that reach into [x0, x1): from *first up to the end, those starting before x1.
  const Run* first_run(int y, int x0) const;
  const Run* end_run(int y) const { return runs.data() + row_runs[size_t(y) + 1]; }
  // Row y's pixels in [x0, x1) into out[0, x1 - x0), clear where nothing shows.
  void read_row(int y, int x0, int x1, std::uint32_t* out) const;
  // Row y's `width` pixels: straight from `pixels`, or read into `scratch`.
  const std::uint32_t* row(int y, std::vector<std::uint32_t>& scratch) const;
  std::uint32_t pixel(int x, int y) const;
  // Bytes its pixels take, either way.
  size_t bytes() const;

  // Bumped whenever the pixels change, so that a texture made from them is refreshed.
  unsigned revision = 0;
  // Unique to this image for the whole run, so that a frame can tell its pictures from others'.
  const std::uint64_t serial;

  // Per row, where anything shows and the longest run of opaque pixels (copied without blending),
  // each as [first, end). Made by find_opaque_runs() for the revision in opaque_revision.
  struct RowSpans {
    int shown_first = 0, shown_end = 0;
    int opaque_first = 0, opaque_end = 0;
  };
  std::vector<RowSpans> opaque_runs;
  unsigned opaque_revision = ~0u;
  void find_opaque_runs();

  // The texture the renderer-backed canvas made of this image (freed with the image).
  SDL_Texture* texture = nullptr;
  unsigned texture_revision = ~0u;

 private:
  static std::uint64_t next_serial();
};

// One corner of a triangle: position in output pixels (y down), straight-alpha colour that
// multiplies the image, and image coordinates from 0 to 1.
struct Vertex {
  Vec2 position;
  Color color;
  Vec2 uv;
};

// A part of an image in coordinates from 0 to 1; u0 > u1 (or v0 > v1) mirrors it.
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

}  // namespace tv
