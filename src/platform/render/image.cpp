/*
 * Keeps a picture in one of two forms, a plain pixel array or per-row runs, and turns colours and
 * foreign pixels into the premultiplied layout both forms store. A run picture starts in
 * empty_runs() and grows downwards through append_run_row(); from then on a non-empty row_runs
 * sends the reading, measuring and cutting methods down their run branch. Appending rows and
 * cutting margins raise revision, and find_opaque_runs() records the revision it measured, so its
 * spans are out of date after either.
 */
#include "platform/render/image.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tv {

namespace {
// Clamps first, then rounds to nearest by adding a half before truncating: 0.5 becomes 127.5 +
// 0.5, so 128.
std::uint32_t channel(float v) {
  return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}  // namespace

// Alpha is clamped before it scales the colours. Red at alpha 0.5 gives 0x80800000 in ARGB order
// and 0x80000080 in ABGR order.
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
    // Adding 127 makes the integer division round to nearest. Opaque pixels would come out
    // unchanged, so they skip the work. With alpha 0 every channel becomes 127 / 255 = 0, which
    // gives the all-zero pixel that the run and margin code looks for.
    if (premultiply && a != 255) {
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
    }
    pixels[i] = order == PixelOrder::ARGB ? (a << 24) | (r << 16) | (g << 8) | b
                                          : (a << 24) | (b << 16) | (g << 8) | r;
  }
}

// Atomic, so images constructed on different threads still get different numbers; the first one is
// 1.
std::uint64_t Image::next_serial() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

std::unique_ptr<Image> Image::empty_runs(int width) {
  auto image = std::make_unique<Image>();
  image->width = std::max(0, width);
  // This leading 0 both makes has_runs() true and is the start of row 0. Each appended row adds
  // its end, so row_runs holds height + 1 entries.
  image->row_runs.push_back(0);
  return image;
}

// Needs a picture begun by empty_runs(), and `row` must hold `width` pixels. For a row of 3 clear
// pixels, 10 of A, 2 of B and clear to the end, it stores a repeat {3, 10, A, -1} and a literal of
// length 2 at x = 13. The runs of a row adjoin and ascend in x; clear pixels between shown ones
// are stored like any others.
void Image::append_run_row(const std::uint32_t* row) {
  // Repeats shorter than this stay with their neighbours: a run costs as much as four pixels.
  constexpr int kMinRepeat = 8;
  int first = 0, end = width;
  while (first < end && row[first] == 0) ++first;
  while (end > first && row[end - 1] == 0) --end;
  // Start of the pixels passed over but not yet stored. Short repeats leave it where it is, so
  // they join the literal around them.
  int literal_from = first;
  auto flush_literal = [&](int to) {
    if (to <= literal_from) return;
    // The offset must be taken before the insert below, while the size is still the place where
    // these pixels will land.
    runs.push_back({literal_from, to - literal_from, 0, static_cast<std::int32_t>(run_pixels.size())});
    run_pixels.insert(run_pixels.end(), row + literal_from, row + to);
  };
  for (int x = first; x < end;) {
    int same = x + 1;
    while (same < end && row[same] == row[x]) ++same;
    if (same - x >= kMinRepeat) {
      // The waiting literal lies to the left of the repeat, so it goes in first; first_run()
      // searches by x and needs that order.
      flush_literal(x);
      runs.push_back({x, same - x, row[x], -1});
      literal_from = same;
    }
    x = same;
  }
  flush_literal(end);
  // A fully clear row pushes the same number again, which makes its range of runs empty.
  row_runs.push_back(static_cast<std::uint32_t>(runs.size()));
  ++height;
  ++revision;
}

// Binary search, possible because run ends ascend within a row. With runs [3, 13) and [13, 15), x0
// = 13 skips the first, whose end is exclusive. Returns end_run(y) when nothing reaches x0; y is
// not checked.
const Image::Run* Image::first_run(int y, int x0) const {
  const Run* begin = runs.data() + row_runs[size_t(y)];
  return std::partition_point(begin, end_run(y), [x0](const Run& r) { return r.x + r.length <= x0; });
}

void Image::read_row(int y, int x0, int x1, std::uint32_t* out) const {
  if (x1 <= x0) return;
  if (!has_runs()) {
    std::memcpy(out, pixels.data() + size_t(y) * size_t(width) + size_t(x0), size_t(x1 - x0) * 4);
    return;
  }
  // Runs cover only the part of the row that shows, so the rest has to be cleared beforehand.
  std::fill(out, out + (x1 - x0), 0u);
  for (const Run *r = first_run(y, x0), *e = end_run(y); r != e && r->x < x1; ++r) {
    // Clips the run to the request. Reading [5, 14) from runs [3, 13) and [13, 15) fills out[0, 8)
    // from the first and copies one pixel to out[8] from the second.
    const int from = std::max(x0, r->x), to = std::min(x1, r->x + r->length);
    if (r->literal < 0)
      std::fill(out + (from - x0), out + (to - x0), r->value);
    else
      std::memcpy(out + (from - x0), run_pixels.data() + r->literal + (from - r->x), size_t(to - from) * 4);
  }
}

// The result points into `pixels` or into `scratch`, so it holds only until that vector is changed
// or reused.
const std::uint32_t* Image::row(int y, std::vector<std::uint32_t>& scratch) const {
  if (!has_runs()) return pixels.data() + size_t(y) * size_t(width);
  scratch.resize(size_t(width));
  read_row(y, 0, width, scratch.data());
  return scratch.data();
}

std::uint32_t Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  if (!has_runs()) return pixels[size_t(y) * size_t(width) + size_t(x)];
  const Run* r = first_run(y, x);
  // A run that starts after x means x lies in the clear part before the row begins to show.
  if (r == end_run(y) || r->x > x) return 0;
  return r->literal < 0 ? r->value : run_pixels[size_t(r->literal + (x - r->x))];
}

// Counts elements in use, not reserved capacity, and leaves out opaque_runs and the texture.
size_t Image::bytes() const {
  return pixels.size() * 4 + runs.size() * sizeof(Run) + run_pixels.size() * 4 + row_runs.size() * 4;
}

void Image::find_opaque_runs() {
  opaque_runs.assign(size_t(std::max(0, height)), {});
  if (has_runs()) {
    for (int y = 0; y < height; ++y) {
      RowSpans& spans = opaque_runs[size_t(y)];
      const Run *begin = runs.data() + row_runs[size_t(y)], *end = end_run(y);
      // A clear row keeps its default spans, all zero and therefore empty.
      if (begin == end) continue;
      spans.shown_first = begin->x;
      spans.shown_end = (end - 1)->x + (end - 1)->length;
      spans.opaque_first = spans.opaque_end = spans.shown_first;
      int from = -1;
      // Ends the open opaque stretch at `to` and keeps it if it beats the longest so far; on a tie
      // the leftmost stays. A `from` of -1 means that no stretch is open.
      auto close = [&](int to) {
        if (from >= 0 && to - from > spans.opaque_end - spans.opaque_first)
          spans.opaque_first = from, spans.opaque_end = to;
        from = -1;
      };
      // `from` survives from one run to the next, so an opaque repeat followed by opaque literal
      // pixels counts as a single stretch.
      for (const Run* r = begin; r != end; ++r) {
        if (r->literal < 0) {
          if ((r->value >> 24) == 255) {
            if (from < 0) from = r->x;
          } else {
            close(r->x);
          }
          continue;
        }
        const std::uint32_t* p = run_pixels.data() + r->literal;
        for (int i = 0; i < r->length; ++i) {
          if ((p[i] >> 24) == 255) {
            if (from < 0) from = r->x + i;
          } else {
            close(r->x + i);
          }
        }
      }
      // A stretch that reaches the end of the row has met no see-through pixel to close it.
      close(spans.shown_end);
    }
    opaque_revision = revision;
    return;
  }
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
  if (has_runs()) {
    // Clear rows hold no runs, and the columns cost nothing: only the empty rows go.
    int top = 0, bottom = height;
    while (top < bottom && row_runs[size_t(top)] == row_runs[size_t(top) + 1]) ++top;
    while (bottom > top + 1 && row_runs[size_t(bottom) - 1] == row_runs[size_t(bottom)]) --bottom;
    if (top == bottom) bottom = top + 1;
    if (top == 0 && bottom == height) return;
    // The tail goes first, since removing the front would shift the index `bottom`. The offsets
    // stay right because clear rows own no runs: {0, 0, 2, 3, 3} becomes {0, 2, 3}, and `runs` is
    // untouched.
    row_runs.erase(row_runs.begin() + bottom + 1, row_runs.end());
    row_runs.erase(row_runs.begin(), row_runs.begin() + top);
    // Added rather than assigned, so that a later cut builds on an earlier one and full_height()
    // stays the same.
    cut_top += top;
    cut_bottom += height - bottom;
    height = bottom - top;
    ++revision;
    return;
  }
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
  // Each row is scanned only as far as the margins found so far, and the loop stops once both are
  // gone.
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
  // Packs the kept rows towards the front. The target never lies after its source, so going from
  // top to bottom overwrites no row still to be moved; the two can overlap, hence memmove. Cutting
  // 6 columns to [1, 5) moves row 1 from index 7 to index 4.
  for (int y = 0; y < nh; ++y)
    std::memmove(pixels.data() + size_t(y) * size_t(nw), pixels.data() + size_t(y + top) * w + size_t(left),
                 size_t(nw) * 4);
  pixels.resize(size_t(nw) * size_t(nh));
  pixels.shrink_to_fit();
  // The margins are worked out from the old width and height, so this comes before those are
  // replaced.
  cut_left += left;
  cut_top += top;
  cut_right += width - right;
  cut_bottom += height - bottom;
  width = nw;
  height = nh;
  ++revision;
}

// The image owns its texture, so a copy would destroy the same one twice; the class forbids
// copying.
Image::~Image() {
  if (texture) SDL_DestroyTexture(texture);
}

}  // namespace tv
