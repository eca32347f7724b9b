// The software canvas: records the frame's primitives, then rasterises them band by band straight
// into the surface SDL's software renderer shows (or, with any other renderer, into a locked
// streaming texture that is copied to it opaque). Premultiplied pixels in the output's channel order.
//
// A frame whose primitives hash the same as the last one's is not rasterised again: the surface
// still shows it. The background (sky and scenery) is kept in a buffer of its own once it has stood
// still for a frame, and copied while it stays the same.
//
// Coverage follows pixel centres with half-open edges, so triangles that share an edge never touch
// a pixel twice (a translucent line shows no seams).
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/log.h"
#include "platform/render/canvas.h"

namespace tv {

namespace {

using u32 = std::uint32_t;

// A premultiplied colour as multipliers from 0 to 256 per byte of the pixel.
struct Tint {
  u32 c0 = 256, c1 = 256, c2 = 256, a = 256;
  bool identity = true;
};

Tint make_tint(u32 p) {
  auto m = [](u32 c) { return c + (c >> 7); };
  Tint t{m(p & 255), m((p >> 8) & 255), m((p >> 16) & 255), m(p >> 24), p == 0xFFFFFFFFu};
  return t;
}

inline u32 modulate(u32 s, const Tint& t) {
  u32 b0 = ((s & 255) * t.c0) >> 8;
  u32 b1 = (((s >> 8) & 255) * t.c1) >> 8;
  u32 b2 = (((s >> 16) & 255) * t.c2) >> 8;
  u32 a = ((s >> 24) * t.a) >> 8;
  return (a << 24) | (b2 << 16) | (b1 << 8) | b0;
}

// Premultiplied "over": d = s + d * (1 - s.alpha), two channels per multiply.
inline void blend(u32& d, u32 s) {
  u32 sa = s >> 24;
  if (sa == 255) {
    d = s;
    return;
  }
  if (s == 0) return;
  u32 inv = 256 - sa;
  u32 rb = (((d & 0x00FF00FFu) * inv) >> 8) & 0x00FF00FFu;
  u32 ag = (((d >> 8) & 0x00FF00FFu) * inv) & 0xFF00FF00u;
  d = s + rb + ag;
}

// One translucent colour over a span: the same "over" without a branch per pixel, so that the
// compiler can do several pixels at once (dimmers and zones cover much of the screen).
inline void blend_span(u32* row, int n, u32 s) {
  if (s == 0) return;
  const u32 inv = 256 - (s >> 24);
  for (int i = 0; i < n; ++i) {
    const u32 d = row[i];
    row[i] = s + ((((d & 0x00FF00FFu) * inv) >> 8) & 0x00FF00FFu) +
             ((((d >> 8) & 0x00FF00FFu) * inv) & 0xFF00FF00u);
  }
}

// Colours closer than this per channel fill a triangle as one colour (the steps of a gradient
// along a line are far finer than a triangle).
bool nearly_equal(u32 a, u32 b) {
  for (int shift = 0; shift < 32; shift += 8) {
    int d = int((a >> shift) & 255) - int((b >> shift) & 255);
    if (d > 2 || d < -2) return false;
  }
  return true;
}

// Interpolated premultiplied channels as a pixel; no colour channel may exceed alpha.
u32 pack_channels(float c0, float c1, float c2, float a) {
  const float alpha = std::clamp(a, 0.0f, 255.0f);
  auto q = [alpha](float v) { return static_cast<u32>(std::clamp(v, 0.0f, alpha) + 0.5f); };
  return (q(alpha) << 24) | (q(c2) << 16) | (q(c1) << 8) | q(c0);
}

// std::ceil and std::floor are calls here; these are not (and the values are pixel coordinates,
// far inside int range once clipped).
inline int ceil_int(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (!(v < 1e9f)) return 1000000000;
  const int i = static_cast<int>(v);
  return i + (float(i) < v ? 1 : 0);
}
inline int floor_int(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (!(v < 1e9f)) return 1000000000;
  const int i = static_cast<int>(v);
  return i - (float(i) > v ? 1 : 0);
}

// The pixels whose centres lie in [lo, hi), within the clip.
inline void pixel_range(float lo, float hi, int clip_lo, int clip_hi, int& out_lo, int& out_hi) {
  out_lo = std::max(clip_lo, ceil_int(lo - 0.5f));
  out_hi = std::min(clip_hi, ceil_int(hi - 0.5f));
}

// One opaque colour over a span, four pixels to a store where the machine has them.
inline void fill_span(u32* row, int n, u32 color) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i c4 = _mm_set1_epi32(static_cast<int>(color));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), c4);
#endif
  for (; i < n; ++i) row[i] = color;
}

// A quick 64-bit hash of a frame's primitives (not for security: a change must change it).
class Hasher {
 public:
  void add(std::uint64_t v) {
    h_ ^= v + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
    h_ *= 0xFF51AFD7ED558CCDull;
  }
  void add_float(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    add(bits);
  }
  void add_bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      add(w);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, size - i);
    add(tail ^ (std::uint64_t(size) << 56));
  }
  std::uint64_t value() const { return h_ ^ (h_ >> 31); }

 private:
  std::uint64_t h_ = 0x243F6A8885A308D3ull;
};

struct SoftVertex {
  float x, y, u, v;
  u32 color;  // premultiplied, pixel order
};

struct Command {
  enum class Kind : std::uint8_t { Fill, Blit, Triangles };
  Kind kind = Kind::Fill;
  SDL_Rect clip{};
  const Image* image = nullptr;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  UvRect uv;
  u32 color = 0;
  int first = 0, count = 0;
  float top = 0, bottom = 0;  // rows the command can touch, for skipping it in other bands
  float left = 0, right = 0;  // and columns, for skipping it outside a band's changed part
  // A picture's texel column for each pixel of its span, the same in every band: where they start
  // in the frame's list of columns, and the part of them inside the stored pixels.
  int columns = 0, inside_lo = 0, inside_hi = 0;
};

// A triangle's rows and the pixels each covers: the corners sorted from the top, edges in 16.16
// fixed point less half a pixel, stepped a row at a time. Each edge starts from its own upper end
// at the same row in every triangle that shares it, so that they agree exactly.
struct TriangleEdges {
  const SoftVertex *p0 = nullptr, *p1 = nullptr, *p2 = nullptr;
  float det = 0;
  int iy0 = 0, iy1 = 0;

  // False when the triangle shows nothing in the clip (outside, degenerate or not finite).
  bool set_up(const SoftVertex& va, const SoftVertex& vb, const SoftVertex& vc, const SDL_Rect& clip) {
    p0 = &va;
    p1 = &vb;
    p2 = &vc;
    auto above = [](const SoftVertex* a, const SoftVertex* b) {
      return a->y < b->y || (a->y == b->y && a->x < b->x);
    };
    if (above(p1, p0)) std::swap(p0, p1);
    if (above(p2, p1)) std::swap(p1, p2);
    if (above(p1, p0)) std::swap(p0, p1);
    if (!(p2->y > float(clip.y) - 0.5f) || !(p0->y < float(clip.y + clip.h) + 0.5f)) return false;
    const float dx1 = p1->x - p0->x, dy1 = p1->y - p0->y, dx2 = p2->x - p0->x, dy2 = p2->y - p0->y;
    det = dx1 * dy2 - dx2 * dy1;
    if (!(std::fabs(det) > 1e-6f)) return false;
    const float xmin = std::min({p0->x, p1->x, p2->x}), xmax = std::max({p0->x, p1->x, p2->x});
    if (!(xmax > float(clip.x) - 0.5f) || !(xmin < float(clip.x + clip.w) + 0.5f)) return false;
    pixel_range(p0->y, p2->y, clip.y, clip.y + clip.h, iy0, iy1);
    return iy0 < iy1;
  }

  // Calls span(y, x0, x1) for every row with pixels in the clip.
  template <class Span>
  void rows(const SDL_Rect& clip, Span&& span) const {
    const float slope_long = (p2->x - p0->x) / (p2->y - p0->y);
    const float slope_top = p1->y > p0->y ? (p1->x - p0->x) / (p1->y - p0->y) : 0.0f;
    const float slope_bottom = p2->y > p1->y ? (p2->x - p1->x) / (p2->y - p1->y) : 0.0f;
    const bool long_left = det > 0;
    auto fixed = [](float v) { return static_cast<std::int64_t>(std::clamp(v, -1e9f, 1e9f) * 65536.0f); };
    auto start = [&](const SoftVertex* top, float slope, int row) {
      return fixed(top->x + (float(row) + 0.5f - top->y) * slope - 0.5f);
    };
    const int mid_row = std::clamp(ceil_int(p1->y - 0.5f), iy0, iy1);
    std::int64_t long_x = start(p0, slope_long, iy0), short_x = start(p0, slope_top, iy0);
    const std::int64_t long_step = fixed(slope_long);
    std::int64_t short_step = fixed(slope_top);
    for (int y = iy0; y < iy1; ++y, long_x += long_step, short_x += short_step) {
      if (y == mid_row) {
        short_x = start(p1, slope_bottom, y);
        short_step = fixed(slope_bottom);
      }
      const std::int64_t left = long_left ? long_x : short_x, right = long_left ? short_x : long_x;
      const int x0 = std::max(clip.x, static_cast<int>((left + 0xFFFF) >> 16));
      const int x1 = std::min(clip.x + clip.w, static_cast<int>((right + 0xFFFF) >> 16));
      if (x0 < x1) span(y, x0, x1);
    }
  }
};

// The rows of a band, 32 at most.
constexpr int kBandRows = 32;

// What the later opaque primitives of a band cover, row by row, so that an earlier one skips it.
// One run a row (runs that touch are joined; of two apart the longer is kept), remembered as the
// steps it grew by, going back from the last primitive, so that each primitive is drawn knowing
// what the ones after it cover.
class BandCover {
 public:
  // `window` is the part of the band drawn; nothing outside it is written.
  void start(int y0, int rows, const SDL_Rect& window) {
    y0_ = y0;
    rows_ = rows;
    window_ = window;
    any_ = false;
    for (int r = 0; r < rows; ++r) {
      steps_[size_t(r)].clear();
      run_[size_t(r)] = {};
    }
  }
  // Primitive `index` writes [a, b) of row y opaque; primitives are added from the last back.
  void add(int index, int y, int a, int b) {
    if (a >= b) return;
    Run& cur = run_[size_t(y - y0_)];
    if (cur.lo < cur.hi && a <= cur.hi && b >= cur.lo) {
      a = std::min(a, cur.lo);
      b = std::max(b, cur.hi);
    } else if (cur.hi - cur.lo >= b - a) {
      return;
    }
    if (a == cur.lo && b == cur.hi) return;
    cur = {a, b};
    steps_[size_t(y - y0_)].push_back({index, cur});
    any_ = true;
  }
  // Then the primitives are drawn in order, each after advance(its index).
  void begin_drawing() {
    for (int r = 0; r < rows_; ++r) {
      next_[size_t(r)] = steps_[size_t(r)].size();
      run_[size_t(r)] = {};
    }
  }
  void advance(int index) {
    if (!any_) return;
    for (int r = 0; r < rows_; ++r) {
      const auto& steps = steps_[size_t(r)];
      size_t& k = next_[size_t(r)];
      while (k > 0 && steps[k - 1].index <= index) --k;
      run_[size_t(r)] = k > 0 ? steps[k - 1].run : Run{};
    }
  }
  const SDL_Rect& window() const { return window_; }
  bool row_drawn(int y) const { return y >= window_.y && y < window_.y + window_.h; }
  // Calls draw(from, to) for the parts of [a, b) of row y within the window that nothing later covers.
  template <class Draw>
  void uncovered(int y, int a, int b, Draw&& draw) const {
    if (!row_drawn(y)) return;
    a = std::max(a, window_.x);
    b = std::min(b, window_.x + window_.w);
    if (a >= b) return;
    const Run& c = run_[size_t(y - y0_)];
    if (c.lo >= c.hi || c.hi <= a || c.lo >= b) {
      draw(a, b);
      return;
    }
    if (a < c.lo) draw(a, c.lo);
    if (c.hi < b) draw(c.hi, b);
  }

 private:
  struct Run {
    int lo = 0, hi = 0;
  };
  struct Step {
    int index;
    Run run;
  };
  int y0_ = 0, rows_ = 0;
  SDL_Rect window_{};
  bool any_ = false;
  std::array<std::vector<Step>, kBandRows> steps_;
  std::array<size_t, kBandRows> next_{};
  std::array<Run, kBandRows> run_{};
};

// Below this much work (about pixels blended) a frame is rasterised on the calling thread alone:
// waking the workers costs more than it saves.
constexpr double kParallelWork = 300000;

// Triangles are recorded in runs this long, each with its own rows, so that a band visits only
// the triangles near it.
constexpr int kTrianglesPerCommand = 32;

// A few threads that run the bands of a frame together with the calling thread.
class Workers {
 public:
  explicit Workers(int extra) {
    for (int i = 0; i < extra; ++i) threads_.emplace_back([this] { loop(); });
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  int size() const { return static_cast<int>(threads_.size()); }

  void run(int jobs, const std::function<void(int)>& job, bool parallel = true) {
    if (!parallel || threads_.empty() || jobs <= 1) {
      for (int i = 0; i < jobs; ++i) job(i);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      job_ = &job;
      jobs_ = jobs;
      next_.store(0);
      finished_ = 0;
      ++generation_;
    }
    wake_.notify_all();
    work();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished_ == size(); });
    job_ = nullptr;
  }

 private:
  void work() {
    for (int i = next_.fetch_add(1); i < jobs_; i = next_.fetch_add(1)) (*job_)(i);
  }
  void loop() {
    unsigned seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
      }
      work();
      {
        std::lock_guard lock(mutex_);
        ++finished_;
      }
      done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int jobs_ = 0;
  std::atomic<int> next_{0};
  int finished_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
};

class SoftwareCanvas final : public Canvas {
 public:
  SoftwareCanvas(PixelOrder order, int threads) : order_(order), workers_(std::max(0, threads - 1)) {}
  ~SoftwareCanvas() override {
    if (texture_) SDL_DestroyTexture(texture_);
  }

  bool begin(SDL_Renderer* renderer, int width, int height, SDL_Surface* surface) override {
    commands_.clear();
    vertices_.clear();
    indices_.clear();
    background_mark_ = {};
    work_ = 0;
    unchanged_ = false;
    if (!renderer || width <= 0 || height <= 0) return false;
    if (surface && surface->w == width && surface->h == height && surface_matches(surface)) {
      if (surface != surface_ || renderer != renderer_ || width != width_ || height != height_ || texture_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        surface_ = surface;
        renderer_ = renderer;
        width_ = width;
        height_ = height;
        invalidate();
      }
      if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        warningf("Cannot lock the frame surface: {}", SDL_GetError());
        return false;
      }
      frame_ = static_cast<u32*>(surface->pixels);
      stride_ = surface->pitch / 4;
      clip_ = {0, 0, width, height};
      return true;
    }
    surface_ = nullptr;
    if (renderer != renderer_ || width != width_ || height != height_ || !texture_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer, sdl_format(order_), SDL_TEXTUREACCESS_STREAMING, width, height);
      renderer_ = renderer;
      width_ = width;
      height_ = height;
      invalidate();
      if (!texture_) {
        warningf("Cannot create the {}x{} frame texture: {}", width, height, SDL_GetError());
        return false;
      }
      SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
      warningf("Cannot lock the frame texture: {}", SDL_GetError());
      return false;
    }
    frame_ = static_cast<u32*>(pixels);
    stride_ = pitch / 4;
    clip_ = {0, 0, width, height};
    return true;
  }

  void mark_background() override {
    if (frame_) background_mark_ = {commands_.size(), vertices_.size(), indices_.size(), work_, true};
  }

  void invalidate() override {
    have_last_ = false;
    background_valid_ = false;
  }

  bool unchanged() const override { return unchanged_; }

  void set_clip(const SDL_Rect* rect) override {
    SDL_Rect all{0, 0, width_, height_};
    if (!rect) {
      clip_ = all;
    } else if (!SDL_IntersectRect(rect, &all, &clip_)) {
      clip_ = {0, 0, 0, 0};
    }
  }

  void fill(const SDL_FRect& rect, Color color) override {
    if (!frame_ || !(color.a > 0)) return;
    Command c;
    c.kind = Command::Kind::Fill;
    if (!place(c, rect)) return;
    c.color = pack_premultiplied(color, order_);
    work_ += area(c) * ((c.color >> 24) == 255 ? 0.25 : 1.0);
    commands_.push_back(c);
  }

  void image_rect(const Image& image, const SDL_FRect& dest, const UvRect& uv, Color tint) override {
    if (!frame_ || image.width <= 0 || image.height <= 0 || !(tint.a > 0)) return;
    Command c;
    c.kind = Command::Kind::Blit;
    c.image = &image;
    c.uv = uv;
    SDL_FRect d = dest;
    if (d.w < 0) {
      d.x += d.w;
      d.w = -d.w;
      std::swap(c.uv.u0, c.uv.u1);
    }
    if (d.h < 0) {
      d.y += d.h;
      d.h = -d.h;
      std::swap(c.uv.v0, c.uv.v1);
    }
    if (!place(c, d)) return;
    c.color = pack_premultiplied(tint, order_);
    const double pixels = area(c);
    work_ += pixels;
    // Big pictures learn where they are opaque, so that those runs are copied, not blended.
    if (pixels >= 4096 && image.opaque_revision != image.revision)
      const_cast<Image&>(image).find_opaque_runs();
    commands_.push_back(c);
  }

  void triangles(const Image* image, const Vertex* vertices, int vertex_count, const int* indices,
                 int index_count) override {
    if (!frame_ || vertex_count <= 0 || index_count < 3 || clip_.w <= 0 || clip_.h <= 0) return;
    if (image && (image->width <= 0 || image->height <= 0)) return;
    const int base = static_cast<int>(vertices_.size());
    vertices_.reserve(vertices_.size() + size_t(vertex_count));
    // Neighbouring vertices mostly share a colour (a line's two sides, a sprite's corners).
    Color last{-1, -1, -1, -1};
    u32 packed = 0;
    for (int i = 0; i < vertex_count; ++i) {
      const Vertex& v = vertices[i];
      if (!(v.color == last)) {
        last = v.color;
        packed = pack_premultiplied(v.color, order_);
      }
      vertices_.push_back({v.position.x, v.position.y, v.uv.x, v.uv.y, packed});
    }
    Command c;
    c.kind = Command::Kind::Triangles;
    c.image = image;
    c.clip = clip_;
    c.first = static_cast<int>(indices_.size());
    c.top = c.left = 1e30f;
    c.bottom = c.right = -1e30f;
    auto close = [&] {
      c.count = static_cast<int>(indices_.size()) - c.first;
      if (c.count > 0 && c.bottom >= float(clip_.y) - 1 && c.top <= float(clip_.y + clip_.h) + 1) {
        work_ += double(std::min(c.bottom, float(clip_.y + clip_.h)) - std::max(c.top, float(clip_.y))) *
                     double(clip_.w) * 0.25 +
                 200.0 * c.count / 3;
        commands_.push_back(c);
      } else
        indices_.resize(size_t(c.first));
      c.first = static_cast<int>(indices_.size());
      c.top = c.left = 1e30f;
      c.bottom = c.right = -1e30f;
    };
    for (int i = 0; i + 2 < index_count; i += 3) {
      int a = indices[i], b = indices[i + 1], d = indices[i + 2];
      if (a < 0 || b < 0 || d < 0 || a >= vertex_count || b >= vertex_count || d >= vertex_count) continue;
      for (int k : {a, b, d}) {
        const SoftVertex& v = vertices_[size_t(base + k)];
        c.top = std::min(c.top, v.y);
        c.bottom = std::max(c.bottom, v.y);
        c.left = std::min(c.left, v.x);
        c.right = std::max(c.right, v.x);
      }
      indices_.push_back(base + a);
      indices_.push_back(base + b);
      indices_.push_back(base + d);
      if (static_cast<int>(indices_.size()) - c.first >= 3 * kTrianglesPerCommand) close();
    }
    close();
  }

  void end() override {
    if (!frame_) return;
    const Mark all{commands_.size(), vertices_.size(), indices_.size(), work_, true};
    const Mark background = background_mark_.set ? background_mark_ : Mark{};
    const std::uint64_t background_hash = hash(Mark{}, background);
    Hasher whole;
    whole.add(background_hash);
    whole.add(hash(background, all));
    const std::uint64_t frame_hash = whole.value();

    // Only a surface keeps what it showed; a texture is handed over anew every frame.
    if (surface_ && have_last_ && frame_hash == last_hash_) {
      unchanged_ = true;
      finish_surface();
      return;
    }
    last_hash_ = frame_hash;
    // The surface still shows the last frame: its bands whose primitives are all the same are too.
    const bool had_last = surface_ && have_last_;
    have_last_ = surface_ != nullptr;

    const bool has_background = background.set && background.commands > 0;
    const bool reuse = has_background && background_valid_ && background_hash == background_hash_;
    // Kept once it stood still for a frame: while the camera moves, copying it would be wasted.
    const bool keep = has_background && !reuse && background_hash == last_background_hash_;
    // The scenery moved (the camera did): every band has changed, no need to look for what did.
    const bool moved = has_background && background_hash != last_background_hash_;
    last_background_hash_ = background_hash;
    if (keep) {
      background_pixels_.resize(size_t(width_) * size_t(height_));
      background_hash_ = background_hash;
    }
    // The camera has moved for a while (a ride): the kept layer's memory is better given back until
    // it stands still again. Not at once, so that a layer that stops now and then is not remade.
    stale_frames_ = reuse || keep ? 0 : stale_frames_ + 1;
    if (stale_frames_ > kStaleFramesKept && !background_pixels_.empty())
      std::vector<u32>().swap(background_pixels_);
    const size_t first = reuse ? background.commands : 0;
    double work = all.work - (reuse ? background.work : 0);
    if (reuse || keep) work += double(width_) * double(height_) * 0.25;

    const std::vector<SDL_Rect>& windows = band_windows(had_last && !keep, !moved);
    const int band_rows = kBandRows;
    const int bands = (height_ + band_rows - 1) / band_rows;
    // The work is spread evenly enough over the frame to be scaled by the share drawn again.
    double drawn = 0;
    for (const SDL_Rect& w : windows) drawn += double(w.w) * double(w.h);
    work *= drawn / (double(width_) * double(height_));
    // Every change is hidden: the surface shows this frame already.
    if (surface_ && drawn == 0 && !keep) {
      unchanged_ = true;
      background_valid_ = reuse;
      finish_surface();
      return;
    }
    find_columns(first);
    std::function<void(int)> job = [&](int band) {
      const SDL_Rect& w = windows[size_t(band)];
      if (w.w <= 0 || w.h <= 0) return;
      const int y0 = band * band_rows, y1 = std::min(height_, y0 + band_rows);
      if (reuse) copy_rect(background_pixels_.data(), width_, frame_, stride_, w);
      if (keep) {
        run_band(0, background.commands, y0, y1, w);
        copy_rect(frame_, stride_, background_pixels_.data(), width_, w);
        run_band(background.commands, commands_.size(), y0, y1, w);
      } else {
        run_band(first, commands_.size(), y0, y1, w);
      }
    };
    workers_.run(bands, job, work >= kParallelWork);
    background_valid_ = reuse || keep;
    if (surface_) {
      finish_surface();
      return;
    }
    SDL_UnlockTexture(texture_);
    frame_ = nullptr;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  }

  PixelOrder pixel_order() const override { return order_; }
  SDL_Rect bounds() const override { return {0, 0, width_, height_}; }

 private:
  // How far into the frame's records a point is.
  struct Mark {
    size_t commands = 0, vertices = 0, indices = 0;
    double work = 0;
    bool set = false;
  };

  // What a command draws, but for its triangles' corners.
  static void add_look(Hasher& h, const Command& c) {
    h.add((std::uint64_t(c.kind) << 32) | c.color);
    h.add((std::uint64_t(std::uint32_t(c.clip.x)) << 32) | std::uint32_t(c.clip.y));
    h.add((std::uint64_t(std::uint32_t(c.clip.w)) << 32) | std::uint32_t(c.clip.h));
    if (c.image) {
      h.add(c.image->serial);
      h.add(c.image->revision);
    }
    for (float f : {c.x0, c.y0, c.x1, c.y1, c.uv.u0, c.uv.v0, c.uv.u1, c.uv.v1}) h.add_float(f);
  }

  std::uint64_t hash(const Mark& from, const Mark& to) const {
    Hasher h;
    for (size_t i = from.commands; i < to.commands; ++i) {
      const Command& c = commands_[i];
      add_look(h, c);
      h.add((std::uint64_t(std::uint32_t(c.first)) << 32) | std::uint32_t(c.count));
    }
    if (to.vertices > from.vertices)
      h.add_bytes(vertices_.data() + from.vertices, (to.vertices - from.vertices) * sizeof(SoftVertex));
    if (to.indices > from.indices)
      h.add_bytes(indices_.data() + from.indices, (to.indices - from.indices) * sizeof(int));
    return h.value();
  }

  static double area(const Command& c) {
    const float x0 = std::max(c.x0, float(c.clip.x)), x1 = std::min(c.x1, float(c.clip.x + c.clip.w));
    const float y0 = std::max(c.y0, float(c.clip.y)), y1 = std::min(c.y1, float(c.clip.y + c.clip.h));
    return x1 > x0 && y1 > y0 ? double(x1 - x0) * double(y1 - y0) : 0.0;
  }

  static void copy_rect(const u32* from, int from_stride, u32* to, int to_stride, const SDL_Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y)
      std::memcpy(to + size_t(y) * size_t(to_stride) + size_t(r.x),
                  from + size_t(y) * size_t(from_stride) + size_t(r.x), size_t(r.w) * 4);
  }

  bool surface_matches(const SDL_Surface* surface) const {
    const Uint32 f = surface->format->format;
    if (order_ == PixelOrder::ARGB) return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888;
    return f == SDL_PIXELFORMAT_ABGR8888 || f == SDL_PIXELFORMAT_BGR888;
  }

  void finish_surface() {
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    frame_ = nullptr;
  }

  // Sets the command's destination and clip; false when nothing of it can show.
  bool place(Command& c, const SDL_FRect& r) {
    if (!(r.w > 0) || !(r.h > 0) || clip_.w <= 0 || clip_.h <= 0) return false;
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h))
      return false;
    c.x0 = r.x;
    c.y0 = r.y;
    c.x1 = r.x + r.w;
    c.y1 = r.y + r.h;
    c.top = c.y0;
    c.bottom = c.y1;
    c.left = c.x0;
    c.right = c.x1;
    c.clip = clip_;
    return c.x1 > clip_.x && c.x0 < clip_.x + clip_.w && c.y1 > clip_.y && c.y0 < clip_.y + clip_.h;
  }

  // Draws the part `window` of the band of rows [y0, y1). Primitives are set up over the whole band
  // whatever the window, so that a pixel comes out the same however much around it is drawn.
  void run_band(size_t first, size_t last, int y0, int y1, const SDL_Rect& window) {
    // What later opaque primitives cover is found first, from the last one back, so that the sky
    // under the hills and the hills under the ground are not filled only to be overwritten.
    thread_local BandCover cover;
    cover.start(y0, y1 - y0, window);
    const bool whole = window.x <= 0 && window.w >= width_;
    auto outside = [&](const Command& c) {
      return !whole && (c.right < float(window.x) - 1 || c.left > float(window.x + window.w) + 1);
    };
    for (size_t i = last; i-- > first;) {
      SDL_Rect clip;
      if (!outside(commands_[i]) && band_clip(commands_[i], y0, y1, clip))
        add_cover(commands_[i], clip, int(i), cover);
    }
    cover.begin_drawing();
    for (size_t i = first; i < last; ++i) {
      const Command& c = commands_[i];
      SDL_Rect clip;
      if (outside(c) || !band_clip(c, y0, y1, clip)) continue;
      cover.advance(int(i));
      switch (c.kind) {
        case Command::Kind::Fill:
          run_fill(c, clip, cover);
          break;
        case Command::Kind::Blit:
          run_blit(c, clip, cover);
          break;
        case Command::Kind::Triangles:
          for (int i = c.first; i < c.first + c.count; i += 3)
            raster_triangle(vertices_[indices_[i]], vertices_[indices_[i + 1]], vertices_[indices_[i + 2]],
                            c.image, clip, cover);
          break;
      }
    }
  }

  // The command's clip within the band's rows; false when it cannot touch them.
  static bool band_clip(const Command& c, int y0, int y1, SDL_Rect& clip) {
    if (c.bottom < float(y0) - 1 || c.top > float(y1) + 1) return false;
    clip = c.clip;
    const int top = std::max(clip.y, y0), bottom = std::min(clip.y + clip.h, y1);
    if (top >= bottom) return false;
    clip.y = top;
    clip.h = bottom - top;
    return true;
  }

  // Adds the pixels the command is sure to write opaque: exactly those its drawing below writes
  // with full alpha (an opaque fill, untextured triangles opaque at every corner, the opaque run of
  // a picture's rows shown at its own size), nothing else.
  void add_cover(const Command& c, const SDL_Rect& clip, int index, BandCover& cover) const {
    switch (c.kind) {
      case Command::Kind::Fill: {
        if ((c.color >> 24) != 255) return;
        int ix0, ix1, iy0, iy1;
        pixel_range(c.x0, c.x1, clip.x, clip.x + clip.w, ix0, ix1);
        pixel_range(c.y0, c.y1, clip.y, clip.y + clip.h, iy0, iy1);
        for (int y = iy0; y < iy1 && ix0 < ix1; ++y) cover.add(index, y, ix0, ix1);
        return;
      }
      case Command::Kind::Blit: {
        if ((c.color >> 24) != 255) return;
        const BlitGeometry g(c, clip);
        if (g.empty()) return;
        const int* columns = columns_.data() + c.columns;
        const int n = g.ix1 - g.ix0;
        BlitRow part;
        for (int y = g.iy0; y < g.iy1; ++y)
          if (blit_row(c, columns, n, g.row(y), part)) cover.add(index, y, g.ix0 + part.a, g.ix0 + part.b);
        return;
      }
      case Command::Kind::Triangles: {
        if (c.image) return;
        for (int i = c.first; i < c.first + c.count; i += 3) {
          const SoftVertex &a = vertices_[indices_[i]], &b = vertices_[indices_[i + 1]],
                           &d = vertices_[indices_[i + 2]];
          if ((a.color >> 24) != 255 || (b.color >> 24) != 255 || (d.color >> 24) != 255) continue;
          TriangleEdges e;
          if (e.set_up(a, b, d, clip))
            e.rows(clip, [&](int y, int x0, int x1) { cover.add(index, y, x0, x1); });
        }
        return;
      }
    }
  }

  // Where a picture's command lands in a clip and which texel each pixel shows.
  struct BlitGeometry {
    BlitGeometry(const Command& c, const SDL_Rect& clip) : cmd(c), img(*c.image) {
      pixel_range(c.x0, c.x1, clip.x, clip.x + clip.w, ix0, ix1);
      pixel_range(c.y0, c.y1, clip.y, clip.y + clip.h, iy0, iy1);
      du = (c.uv.u1 - c.uv.u0) / (c.x1 - c.x0);
      dv = (c.uv.v1 - c.uv.v0) / (c.y1 - c.y0);
    }
    bool empty() const { return ix0 >= ix1 || iy0 >= iy1; }
    // Texels are found in the whole picture; its cut margins are clear and skipped.
    int column(int x) const {
      const float u = cmd.uv.u0 + (float(x) + 0.5f - cmd.x0) * du;
      return std::clamp(floor_int(u * float(img.full_width())), 0, img.full_width() - 1) - img.cut_left;
    }
    int row(int y) const {
      const float v = cmd.uv.v0 + (float(y) + 0.5f - cmd.y0) * dv;
      return std::clamp(floor_int(v * float(img.full_height())), 0, img.full_height() - 1) - img.cut_top;
    }
    const Command& cmd;
    const Image& img;
    int ix0 = 0, ix1 = 0, iy0 = 0, iy1 = 0;
    float du = 0, dv = 0;
  };

  void run_fill(const Command& c, const SDL_Rect& clip, const BandCover& cover) {
    int ix0, ix1, iy0, iy1;
    pixel_range(c.x0, c.x1, clip.x, clip.x + clip.w, ix0, ix1);
    pixel_range(c.y0, c.y1, clip.y, clip.y + clip.h, iy0, iy1);
    if (ix0 >= ix1 || iy0 >= iy1) return;
    const bool opaque = (c.color >> 24) == 255;
    for (int y = iy0; y < iy1; ++y) {
      u32* row = frame_ + size_t(y) * size_t(stride_);
      cover.uncovered(y, ix0, ix1, [&](int a, int b) {
        if (opaque)
          fill_span(row + a, b - a, c.color);
        else
          blend_span(row + a, b - a, c.color);
      });
    }
  }

  // The pixels a command can write: its rectangle or its triangles' corners, within its clip, a
  // pixel wider each way (coverage follows pixel centres, so this is on the safe side).
  SDL_Rect pixel_box(const Command& c) const {
    const int x0 = std::max({c.clip.x, 0, floor_int(c.left) - 1});
    const int x1 = std::min({c.clip.x + c.clip.w, width_, ceil_int(c.right) + 1});
    const int y0 = std::max({c.clip.y, 0, floor_int(c.top) - 1});
    const int y1 = std::min({c.clip.y + c.clip.h, height_, ceil_int(c.bottom) + 1});
    return x0 < x1 && y0 < y1 ? SDL_Rect{x0, y0, x1 - x0, y1 - y0} : SDL_Rect{0, 0, 0, 0};
  }

  static void add_box(SDL_Rect& to, const SDL_Rect& box) {
    if (box.w <= 0 || box.h <= 0) return;
    if (to.w <= 0 || to.h <= 0) {
      to = box;
      return;
    }
    const int x0 = std::min(to.x, box.x), y0 = std::min(to.y, box.y);
    const int x1 = std::max(to.x + to.w, box.x + box.w), y1 = std::max(to.y + to.h, box.y + box.h);
    to = {x0, y0, x1 - x0, y1 - y0};
  }

  // One command as a band remembers it: what it draws and where it can.
  struct BandItem {
    std::uint64_t hash;
    SDL_Rect box;
    SDL_Rect opaque;  // what it fills opaque, every pixel of it (an opaque fill's rectangle)
  };

  static SDL_Rect opaque_rect(const Command& c) {
    if (c.kind != Command::Kind::Fill || (c.color >> 24) != 255) return {0, 0, 0, 0};
    int ix0, ix1, iy0, iy1;
    pixel_range(c.x0, c.x1, c.clip.x, c.clip.x + c.clip.w, ix0, ix1);
    pixel_range(c.y0, c.y1, c.clip.y, c.clip.y + c.clip.h, iy0, iy1);
    return ix0 < ix1 && iy0 < iy1 ? SDL_Rect{ix0, iy0, ix1 - ix0, iy1 - iy0} : SDL_Rect{0, 0, 0, 0};
  }

  static bool contains(const SDL_Rect& outer, const SDL_Rect& r) {
    return r.x >= outer.x && r.y >= outer.y && r.x + r.w <= outer.x + outer.w &&
           r.y + r.h <= outer.y + outer.h;
  }

  // Per band, the part that has to be drawn again: empty when its primitives (those whose rows
  // reach it, in order) are what they were in the last frame drawn, so that what it shows can stay;
  // else what the primitives that came, went or changed can touch, as one rectangle, the rest of
  // the band showing the same primitives in the same order. The whole band when `may_keep` is false,
  // and without `find_changes` every changed band whole unless a fill both frames end with hides it.
  //
  // The changed ones are found by leaving out the primitives both frames begin and end with, then
  // pairing the rest in order (a common subsequence): any pixel that none of the unpaired ones can
  // touch sees the same primitives in the same order, so it shows what it showed.
  const std::vector<SDL_Rect>& band_windows(bool may_keep, bool find_changes) {
    const int bands = (height_ + kBandRows - 1) / kBandRows;
    command_hashes_.resize(commands_.size());
    for (size_t i = 0; i < commands_.size(); ++i) {
      const Command& c = commands_[i];
      Hasher h;
      add_look(h, c);
      // The triangles' corners themselves: where they sit in the frame's lists does not matter.
      if (c.kind == Command::Kind::Triangles) {
        h.add(std::uint64_t(c.count));
        for (int k = c.first; k < c.first + c.count; ++k)
          h.add_bytes(&vertices_[size_t(indices_[size_t(k)])], sizeof(SoftVertex));
      }
      command_hashes_[i] = h.value();
    }
    items_.clear();
    item_starts_.assign(size_t(bands) + 1, 0);
    std::vector<std::uint64_t> bands_now(size_t(bands), 0);
    for (int b = 0; b < bands; ++b) {
      const int y0 = b * kBandRows, y1 = std::min(height_, y0 + kBandRows);
      item_starts_[size_t(b)] = items_.size();
      Hasher h;
      for (size_t i = 0; i < commands_.size(); ++i) {
        const Command& c = commands_[i];
        if (c.bottom < float(y0) - 1 || c.top > float(y1) + 1) continue;
        h.add(command_hashes_[i]);
        items_.push_back({command_hashes_[i], pixel_box(c), opaque_rect(c)});
      }
      bands_now[size_t(b)] = h.value();
    }
    item_starts_[size_t(bands)] = items_.size();

    const bool compare =
        may_keep && band_hashes_.size() == size_t(bands) && last_item_starts_.size() == size_t(bands) + 1;
    windows_.resize(size_t(bands));
    for (int b = 0; b < bands; ++b) {
      const int y0 = b * kBandRows, y1 = std::min(height_, y0 + kBandRows);
      const SDL_Rect band{0, y0, width_, y1 - y0};
      SDL_Rect& w = windows_[size_t(b)];
      if (!compare) {
        w = band;
        continue;
      }
      if (bands_now[size_t(b)] == band_hashes_[size_t(b)]) {
        w = {0, 0, 0, 0};
        continue;
      }
      const BandItem* o = last_items_.data() + last_item_starts_[size_t(b)];
      const BandItem* n = items_.data() + item_starts_[size_t(b)];
      size_t no = last_item_starts_[size_t(b) + 1] - last_item_starts_[size_t(b)];
      size_t nn = item_starts_[size_t(b) + 1] - item_starts_[size_t(b)];
      while (no > 0 && nn > 0 && o->hash == n->hash) ++o, ++n, --no, --nn;
      const size_t all_new = nn;
      while (no > 0 && nn > 0 && o[no - 1].hash == n[nn - 1].hash) --no, --nn;
      // A change under an opaque fill that both frames end with (a panel over the level) shows
      // nothing of itself: the fill and what follows it are the same.
      const BandItem* after = n + nn;
      const size_t after_count = all_new - nn;
      auto add_unless_hidden = [&](SDL_Rect box) {
        if (!SDL_IntersectRect(&box, &band, &box)) return;
        for (size_t k = 0; k < after_count; ++k)
          if (contains(after[k].opaque, box)) return;
        add_box(w, box);
      };
      w = {0, 0, 0, 0};
      if (!find_changes) {
        // Only whether it is all hidden (the results' backdrop over the moving level).
        bool hidden = false;
        for (size_t k = 0; k < after_count && !hidden; ++k) hidden = contains(after[k].opaque, band);
        if (!hidden) w = band;
        continue;
      }
      constexpr size_t kMostPaired = 256;
      if (no > kMostPaired || nn > kMostPaired) {
        w = band;
      } else {
        paired_.assign(nn, 0);
        size_t next = 0;
        // When most of it changed (the camera moved) the band is drawn whole: no long search.
        size_t budget = 2 * (no + nn) + 64;
        bool whole = false;
        for (size_t i = 0; i < no && !whole; ++i) {
          size_t j = next;
          while (j < nn && n[j].hash != o[i].hash) ++j;
          if (j - next > budget) {
            whole = true;
            break;
          }
          budget -= j - next;
          if (j < nn) {
            paired_[j] = 1;
            next = j + 1;
          } else {
            add_unless_hidden(o[i].box);
          }
        }
        if (whole)
          w = band;
        else
          for (size_t j = 0; j < nn; ++j)
            if (!paired_[j]) add_unless_hidden(n[j].box);
      }
      if (!SDL_IntersectRect(&w, &band, &w)) w = {0, 0, 0, 0};
      // Most of the band: drawn whole.
      if (std::int64_t(w.w) * w.h * 4 >= std::int64_t(band.w) * band.h * 3) w = band;
    }
    band_hashes_ = std::move(bands_now);
    std::swap(items_, last_items_);
    std::swap(item_starts_, last_item_starts_);
    return windows_;
  }

  // The texel columns of the pictures from command `first` on, once for all bands.
  void find_columns(size_t first) {
    columns_.clear();
    for (size_t i = first; i < commands_.size(); ++i) {
      Command& c = commands_[i];
      if (c.kind != Command::Kind::Blit) continue;
      const BlitGeometry g(c, c.clip);
      c.columns = static_cast<int>(columns_.size());
      c.inside_lo = c.inside_hi = 0;
      if (g.ix0 >= g.ix1) continue;
      for (int x = g.ix0; x < g.ix1; ++x) columns_.push_back(g.column(x));
      const int* col = columns_.data() + c.columns;
      // The columns are monotonic, so those inside the stored pixels are one range.
      const int iw = c.image->width;
      int lo = 0, hi = g.ix1 - g.ix0;
      if (c.image->cut_left || c.image->cut_right) {
        auto inside = [&](int k) { return col[k] >= 0 && col[k] < iw; };
        while (lo < hi && !inside(lo)) ++lo;
        while (hi > lo && !inside(hi - 1)) --hi;
      }
      c.inside_lo = lo;
      c.inside_hi = hi;
    }
  }

  // What a picture's row `ty` shows of its span ([lo, hi), in the span's pixels, the columns
  // `columns`) and, where the tint leaves it opaque, the part of it made of opaque texels ([a, b),
  // drawn without reading what is underneath); false when the row shows nothing.
  struct BlitRow {
    int lo = 0, hi = 0, a = 0, b = 0;
  };
  static bool blit_row(const Command& c, const int* columns, int n, int ty, BlitRow& out) {
    const Image& img = *c.image;
    if (ty < 0 || ty >= img.height || c.inside_lo >= c.inside_hi) return false;
    int lo = c.inside_lo, hi = c.inside_hi, a = lo, b = lo;
    const bool spans = img.opaque_revision == img.revision && img.opaque_runs.size() == size_t(img.height);
    // Only the part of the row where the picture shows is visited (columns rise, unless mirrored).
    if (spans && columns[n - 1] >= columns[0]) {
      const Image::RowSpans& r = img.opaque_runs[size_t(ty)];
      if (r.shown_end <= r.shown_first) return false;
      lo = std::max(lo, static_cast<int>(std::lower_bound(columns, columns + n, r.shown_first) - columns));
      hi = std::min(hi, static_cast<int>(std::lower_bound(columns + lo, columns + n, r.shown_end) - columns));
      if (lo >= hi) return false;
      a = b = lo;
      if ((c.color >> 24) == 255) {
        const int c0 = columns[0];
        if (columns[n - 1] - c0 == n - 1) {
          a = std::clamp(r.opaque_first - c0, lo, hi);
          b = std::clamp(r.opaque_end - c0, a, hi);
        } else {
          a = static_cast<int>(std::lower_bound(columns + lo, columns + hi, r.opaque_first) - columns);
          b = static_cast<int>(std::lower_bound(columns + a, columns + hi, r.opaque_end) - columns);
        }
      }
    }
    out = {lo, hi, a, b};
    return true;
  }

  void run_blit(const Command& c, const SDL_Rect& clip, const BandCover& cover) {
    const BlitGeometry g(c, clip);
    if (g.empty() || c.inside_lo >= c.inside_hi) return;
    const int ix0 = g.ix0, n = g.ix1 - g.ix0;
    const Image& img = *c.image;
    const int* columns = columns_.data() + c.columns;
    const Tint tint = make_tint(c.color);
    // Shown at its own size (no scaling, no mirroring): the source row is one contiguous span.
    const bool straight = columns[n - 1] - columns[0] == n - 1;
    if (img.has_runs() && columns[n - 1] >= columns[0]) {
      run_blit_runs(c, g, columns, straight, tint, cover);
      return;
    }
    // A picture kept as runs, mirrored: each row is read out first.
    thread_local std::vector<u32> read;
    BlitRow part;
    for (int y = g.iy0; y < g.iy1; ++y) {
      if (!cover.row_drawn(y)) continue;
      const int ty = g.row(y);
      if (!blit_row(c, columns, n, ty, part)) continue;
      const u32* src = nullptr;
      if (img.has_runs()) {
        const int x0 = std::min(columns[part.lo], columns[part.hi - 1]);
        const int x1 = std::max(columns[part.lo], columns[part.hi - 1]) + 1;
        read.resize(size_t(img.width));
        img.read_row(ty, x0, x1, read.data() + x0);
        src = read.data();
      } else {
        src = img.pixels.data() + size_t(ty) * size_t(img.width);
      }
      u32* row = frame_ + size_t(y) * size_t(stride_) + ix0;
      // The opaque part is copied (untinted) or tinted without reading what is underneath.
      cover.uncovered(y, ix0 + part.lo, ix0 + part.hi, [&](int from, int to) {
        from -= ix0;
        to -= ix0;
        const int a = std::clamp(part.a, from, to), b = std::clamp(part.b, a, to);
        if (straight) {
          // The span's pixel i is src[c0 + i]; its first pixel may lie in a cut margin.
          const u32* s = src + columns[0];
          if (tint.identity) {
            for (int i = from; i < a; ++i) blend(row[i], s[i]);
            if (b > a) std::memcpy(row + a, s + a, size_t(b - a) * 4);
            for (int i = b; i < to; ++i) blend(row[i], s[i]);
          } else {
            for (int i = from; i < a; ++i)
              if (s[i]) blend(row[i], modulate(s[i], tint));
            for (int i = a; i < b; ++i) row[i] = modulate(s[i], tint);
            for (int i = b; i < to; ++i)
              if (s[i]) blend(row[i], modulate(s[i], tint));
          }
          return;
        }
        if (tint.identity) {
          for (int i = from; i < a; ++i) blend(row[i], src[columns[i]]);
          for (int i = a; i < b; ++i) row[i] = src[columns[i]];
          for (int i = b; i < to; ++i) blend(row[i], src[columns[i]]);
        } else {
          auto over = [&](int i) {
            if (const u32 s = src[columns[i]]) blend(row[i], modulate(s, tint));
          };
          for (int i = from; i < a; ++i) over(i);
          for (int i = a; i < b; ++i) row[i] = modulate(src[columns[i]], tint);
          for (int i = b; i < to; ++i) over(i);
        }
      });
    }
  }

  // A picture kept as runs, not mirrored: a repeated pixel is filled (or blended as one colour)
  // over the pixels that show it, the rest blended, the same pixels a blit of its stored pixels
  // gives.
  void run_blit_runs(const Command& c, const BlitGeometry& g, const int* columns, bool straight,
                     const Tint& tint, const BandCover& cover) {
    const Image& img = *c.image;
    const int ix0 = g.ix0, n = g.ix1 - g.ix0, c0 = columns[0];
    BlitRow part;
    for (int y = g.iy0; y < g.iy1; ++y) {
      if (!cover.row_drawn(y)) continue;
      const int ty = g.row(y);
      if (!blit_row(c, columns, n, ty, part)) continue;
      u32* row = frame_ + size_t(y) * size_t(stride_) + ix0;
      cover.uncovered(y, ix0 + part.lo, ix0 + part.hi, [&](int from, int to) {
        from -= ix0;
        to -= ix0;
        // The first of the span's pixels [from, to) that shows texel column t or one right of it.
        auto at = [&](int t) {
          return straight ? std::clamp(t - c0, from, to)
                          : static_cast<int>(std::lower_bound(columns + from, columns + to, t) - columns);
        };
        const int last = columns[to - 1];
        for (const Image::Run *r = img.first_run(ty, columns[from]), *e = img.end_run(ty);
             r != e && r->x <= last; ++r) {
          const int a = at(r->x), b = at(r->x + r->length);
          if (a >= b) continue;
          if (r->literal < 0) {
            const u32 v = tint.identity ? r->value : modulate(r->value, tint);
            if ((v >> 24) == 255)
              fill_span(row + a, b - a, v);
            else
              blend_span(row + a, b - a, v);
            continue;
          }
          const u32* p = img.run_pixels.data() + r->literal;
          for (int i = a; i < b; ++i) {
            const u32 s = p[columns[i] - r->x];
            if (tint.identity)
              blend(row[i], s);
            else if (s)
              blend(row[i], modulate(s, tint));
          }
        }
      });
    }
  }

  void raster_triangle(const SoftVertex& va, const SoftVertex& vb, const SoftVertex& vc, const Image* img,
                       const SDL_Rect& clip, const BandCover& cover) {
    TriangleEdges e;
    if (!e.set_up(va, vb, vc, clip)) return;
    const SoftVertex* p0 = e.p0;
    const SoftVertex* p1 = e.p1;
    const SoftVertex* p2 = e.p2;
    const float dx1 = p1->x - p0->x, dy1 = p1->y - p0->y, dx2 = p2->x - p0->x, dy2 = p2->y - p0->y;
    const float inv_det = 1.0f / e.det;
    auto gradient = [&](float f0, float f1, float f2, float& ddx, float& ddy) {
      ddx = ((f1 - f0) * dy2 - (f2 - f0) * dy1) * inv_det;
      ddy = ((f2 - f0) * dx1 - (f1 - f0) * dx2) * inv_det;
    };

    const bool uniform = nearly_equal(p0->color, p1->color) && nearly_equal(p0->color, p2->color);
    float col[4][3] = {};  // per channel: value at p0, d/dx, d/dy
    if (!uniform) {
      for (int k = 0; k < 4; ++k) {
        int shift = k * 8;
        float f0 = float((p0->color >> shift) & 255), f1 = float((p1->color >> shift) & 255),
              f2 = float((p2->color >> shift) & 255);
        col[k][0] = f0;
        gradient(f0, f1, f2, col[k][1], col[k][2]);
      }
    }
    float dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;
    // Texture coordinates over the whole picture; its cut margins are clear.
    const int iw = img ? img->full_width() : 0, ih = img ? img->full_height() : 0;
    if (img) {
      gradient(p0->u * float(iw), p1->u * float(iw), p2->u * float(iw), dudx, dudy);
      gradient(p0->v * float(ih), p1->v * float(ih), p2->v * float(ih), dvdx, dvdy);
    }
    const u32 flat = p0->color;
    const Tint flat_tint = make_tint(flat);

    const int wx0 = cover.window().x, wx1 = wx0 + cover.window().w;
    e.rows(clip, [&](int y, int ix0, int ix1) {
      if (!cover.row_drawn(y)) return;
      u32* row = frame_ + size_t(y) * size_t(stride_);
      if (!img && uniform) {
        cover.uncovered(y, ix0, ix1, [&](int a, int b) {
          if ((flat >> 24) == 255)
            fill_span(row + a, b - a, flat);
          else
            blend_span(row + a, b - a, flat);
        });
        return;
      }
      // Stepped along the whole span (the steps add up the same whatever is hidden).
      const float rx = float(ix0) + 0.5f - p0->x, ry = float(y) + 0.5f - p0->y;
      float c[4] = {}, dc[4] = {};
      if (!uniform)
        for (int k = 0; k < 4; ++k) {
          c[k] = col[k][0] + col[k][1] * rx + col[k][2] * ry;
          dc[k] = col[k][1];
        }
      // Left of the window the steps are taken all the same, so that they add up as they would.
      const int xe = std::min(ix1, wx1);
      const int skip = std::max(0, std::min(wx0, xe) - ix0);
      if (!uniform)
        for (int i = 0; i < skip; ++i)
          for (int k = 0; k < 4; ++k) c[k] += dc[k];
      if (!img) {
        for (int x = ix0 + skip; x < xe; ++x) {
          blend(row[x], pack_channels(c[0], c[1], c[2], c[3]));
          for (int k = 0; k < 4; ++k) c[k] += dc[k];
        }
        return;
      }
      // Texture coordinates in 16.16 texels, stepped along the span.
      const float u = p0->u * float(iw) + dudx * rx + dudy * ry;
      const float v = p0->v * float(ih) + dvdx * rx + dvdy * ry;
      std::int64_t U = static_cast<std::int64_t>(std::floor(u * 65536.0f));
      std::int64_t V = static_cast<std::int64_t>(std::floor(v * 65536.0f));
      const std::int64_t dU = static_cast<std::int64_t>(dudx * 65536.0f),
                         dV = static_cast<std::int64_t>(dvdx * 65536.0f);
      const std::int64_t umax = iw - 1, vmax = ih - 1;
      // A picture kept as runs is rarely turned: each texel is looked up in its row.
      const bool runs = img->has_runs();
      const u32* pixels = img->pixels.data();
      const std::int64_t sw = img->width, sh = img->height, cl = img->cut_left, ct = img->cut_top;
      U += dU * skip;
      V += dV * skip;
      for (int x = ix0 + skip; x < xe; ++x, U += dU, V += dV) {
        std::int64_t tx = std::clamp<std::int64_t>(U >> 16, 0, umax) - cl;
        std::int64_t ty = std::clamp<std::int64_t>(V >> 16, 0, vmax) - ct;
        u32 s = 0;
        if (tx >= 0 && tx < sw && ty >= 0 && ty < sh)
          s = runs ? img->pixel(int(tx), int(ty)) : pixels[ty * sw + tx];
        if (!s) {
          if (!uniform)
            for (int k = 0; k < 4; ++k) c[k] += dc[k];
          continue;
        }
        if (uniform) {
          if (!flat_tint.identity) s = modulate(s, flat_tint);
        } else {
          s = modulate(s, make_tint(pack_channels(c[0], c[1], c[2], c[3])));
          for (int k = 0; k < 4; ++k) c[k] += dc[k];
        }
        blend(row[x], s);
      }
    });
  }

  PixelOrder order_;
  Workers workers_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0;
  u32* frame_ = nullptr;
  int stride_ = 0;
  SDL_Rect clip_{};
  std::vector<Command> commands_;
  std::vector<SoftVertex> vertices_;
  std::vector<int> indices_;
  std::vector<int> columns_;
  std::vector<std::uint64_t> command_hashes_, band_hashes_;
  // Each band's primitives in this frame and the last one drawn, and what is drawn of each band.
  std::vector<BandItem> items_, last_items_;
  std::vector<size_t> item_starts_, last_item_starts_;
  std::vector<std::uint8_t> paired_;
  std::vector<SDL_Rect> windows_;
  SDL_Surface* surface_ = nullptr;  // drawn into directly, when the renderer shows it
  double work_ = 0;
  Mark background_mark_;
  bool unchanged_ = false;
  bool have_last_ = false;
  std::uint64_t last_hash_ = 0;
  std::uint64_t last_background_hash_ = 0;
  std::uint64_t background_hash_ = 0;
  bool background_valid_ = false;
  std::vector<u32> background_pixels_;
  int stale_frames_ = 0;
  static constexpr int kStaleFramesKept = 30;
};

}  // namespace

std::unique_ptr<Canvas> make_software_canvas(PixelOrder order, int threads) {
  return std::make_unique<SoftwareCanvas>(order, std::max(1, threads));
}

}  // namespace tv
