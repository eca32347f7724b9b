/*
 * Draws each frame of the output: first the world as the main camera sees it, then the overlays,
 * through one canvas that composes in software or batches for the renderer. draw() makes the
 * canvas when needed, opens the frame, sorts the enabled world renderers and lets each one draw by
 * calling back into the sprite, text and fill calls. Those calls reach the canvas only while
 * `drawing` is set, between a successful begin() and end(). Sprite calls ask the library for a
 * raster of the wanted pixel size and pass it on as rectangles or triangles; text goes through one
 * shared layout. The library, the text engine and the canvas must agree on the pixel order, so
 * draw() sets it for them together.
 */
#include "platform/render/graphics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "platform/log.h"
#include "platform/render/assets.h"
#include "platform/render/camera.h"
#include "platform/render/canvas.h"
#include "platform/render/sprites.h"
#include "platform/render/text.h"
#include "platform/render/world_renderer.h"

namespace tv {

namespace {

// What the software path draws into: Display::open gives headless runs an RGBA32 surface, and a
// window's surface has the window's format; everything else takes ARGB textures.
PixelOrder output_order(Engine& engine, SDL_Renderer* renderer, bool software_path) {
  if (!renderer || !software_path) return PixelOrder::ARGB;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  if (!(info.flags & SDL_RENDERER_SOFTWARE)) return PixelOrder::ARGB;
  if (engine.display().headless()) return PixelOrder::ABGR;
  Uint32 f = SDL_GetWindowPixelFormat(engine.display().window());
  // XBGR keeps its colour bytes in the same places as ABGR and differs only in the unused top
  // byte, so both take the same order.
  return f == SDL_PIXELFORMAT_ABGR8888 || f == SDL_PIXELFORMAT_XBGR8888 ? PixelOrder::ABGR : PixelOrder::ARGB;
}

// A null renderer or a failed query counts as not software, so the automatic path then falls to
// the renderer canvas.
bool is_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

// The colour every pixel of an image's part has, as a straight-alpha colour; nullopt when they differ.
std::optional<Color> uniform_color(const Image& img, const UvRect& uv, PixelOrder order) {
  // The part is widened to whole pixels, so a pixel it only partly covers is checked too: u from
  // 0.25 to 0.75 of a 10 pixel image gives 2.5 and 7.5, hence columns 2 to 7. Taking the min and
  // max lets mirrored coordinates through, and the clamp keeps the reads inside the image.
  const int x0 =
      std::clamp(static_cast<int>(std::floor(std::min(uv.u0, uv.u1) * float(img.width))), 0, img.width);
  const int x1 =
      std::clamp(static_cast<int>(std::ceil(std::max(uv.u0, uv.u1) * float(img.width))), 0, img.width);
  const int y0 =
      std::clamp(static_cast<int>(std::floor(std::min(uv.v0, uv.v1) * float(img.height))), 0, img.height);
  const int y1 =
      std::clamp(static_cast<int>(std::ceil(std::max(uv.v0, uv.v1) * float(img.height))), 0, img.height);
  // An empty part has no colour to report, and the pixel read below needs at least one pixel.
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  const std::uint32_t p = img.pixel(x0, y0);
  std::vector<std::uint32_t> scratch;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* row = img.row(y, scratch);
    for (int x = x0; x < x1; ++x)
      if (row[x] != p) return std::nullopt;
  }
  // Pixels hold colour already multiplied by alpha, so it is divided out again: alpha 128 with a
  // channel of 64 gives 0.251 / 0.502, about 0.5. Zero alpha takes a factor of 0 instead of
  // dividing by zero and comes out as transparent black.
  const float a = float(p >> 24) / 255.0f;
  const float c0 = float(p & 255) / 255.0f, c1 = float((p >> 8) & 255) / 255.0f,
              c2 = float((p >> 16) & 255) / 255.0f;
  const float k = a > 0 ? 1.0f / a : 0.0f;
  // The lowest byte is red in ABGR and blue in ARGB, so the outer two channels swap places.
  return order == PixelOrder::ABGR ? Color{c0 * k, c1 * k, c2 * k, a} : Color{c2 * k, c1 * k, c0 * k, a};
}

// Half the hardware threads, kept within 1 to 8: 12 gives 6, 32 gives 8. A count of 0, which the
// standard library returns when it can't tell, gives 1.
int default_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n / 2, 1u, 8u));
}

}  // namespace

struct Graphics::Impl {
  explicit Impl(PixelOrder order) : sprites(order), text(order) {}

  SpriteLibrary sprites;
  TextEngine text;
  TextLayout layout;
  // Null until the first draw() and again after a change of path or, on the software path, of
  // thread count; the next draw() builds a new one.
  std::unique_ptr<Canvas> canvas;
  // `requested` is the caller's wish and may stay Automatic; `in_use` is what draw() made of it
  // when it last built a canvas.
  DrawPath requested = DrawPath::Automatic;
  DrawPath in_use = DrawPath::Automatic;
  int threads = default_threads();
  SDL_Renderer* canvas_renderer = nullptr;
  // True only from a successful begin() to after end(). The drawing calls test it before they
  // touch `canvas`, which may be null outside a frame.
  bool drawing = false;

  // Whether a sliced picture's middle is one colour, per raster (its serial and revision).
  struct Middle {
    unsigned revision;
    UvRect uv;
    std::optional<Color> color;
  };
  // One answer per raster serial; a new revision or another part of the same raster replaces it.
  std::map<std::uint64_t, Middle> middles;

  std::vector<std::string> layers = Graphics::default_sorting_layers();
  std::set<std::string, std::less<>> warned_layers;

  // In no meaningful order, since removal moves the last entry into the gap. Each renderer's slot_
  // is its index here, and the two must change together.
  std::vector<WorldRenderer*> renderers;
  unsigned next_serial = 1;
  // Kept in the order they were enabled, which decides the fallback in main_camera().
  std::vector<Weak<Camera>> cameras;
  int drawn = 0;

  // An empty `draw` marks an overlay as removed; draw() skips it and erases the entry after its
  // loop.
  struct Overlay {
    int id;
    std::function<void(Graphics&)> draw;
  };
  std::vector<Overlay> overlays;
  int next_overlay = 1;
};

std::vector<std::string> Graphics::default_sorting_layers() {
  return {"Default"};
}

// The canvas does not exist yet, so the pixel order is worked out from the display's renderer as
// if the path were Automatic; draw() sets it again when it builds the canvas. A component that is
// already registered is not added twice, because add_renderer() ignores one that has a slot.
Graphics::Graphics(Engine& engine) : engine_(engine) {
  SDL_Renderer* r = engine.display().renderer();
  impl_ = std::make_unique<Impl>(output_order(engine, r, is_software(r)));
  const auto& assets = assets_folder();
  if (!assets.empty()) impl_->sprites.add_folder(assets / "sprites");
  // Renderers and cameras that were enabled before the module existed.
  engine.for_each_node([&](Node& n) {
    for (auto& c : n.components()) {
      if (!c->active_and_enabled()) continue;
      if (auto* w = dynamic_cast<WorldRenderer*>(c.get())) add_renderer(*w);
      if (auto* cam = dynamic_cast<Camera*>(c.get())) add_camera(*cam);
    }
  });
}

// Renderers may outlive the module, so their slots are reset: a stale index would make a later
// add_renderer() take them for registered.
Graphics::~Graphics() {
  for (WorldRenderer* r : impl_->renderers) r->slot_ = -1;
}

// --- Sprites -----------------------------------------------------------------------------------

bool Graphics::has_sprite(std::string_view name) const {
  return impl_->sprites.has(name);
}

Vec2 Graphics::sprite_size(std::string_view name) const {
  return impl_->sprites.natural_size(name);
}

bool Graphics::require_sprite(std::string_view name) {
  if (impl_->sprites.has(name)) return true;
  impl_->sprites.image(name, 1, 1);  // warns once
  return false;
}

int Graphics::add_sprite_folder(const std::filesystem::path& folder) {
  return impl_->sprites.add_folder(folder);
}

bool Graphics::add_sprite_svg(const std::string& name, std::string svg) {
  return impl_->sprites.add_svg(name, std::move(svg));
}

SpriteLibrary& Graphics::sprites() {
  return impl_->sprites;
}

// Whole turns, 0 and 360 included, go straight to the canvas as an upright rectangle; other angles
// become a quad of four turned corners. Both ways draw nothing outside a frame.
void Graphics::draw_sprite(std::string_view name, const SDL_FRect& dest, Color tint, double angle,
                           SDL_RendererFlip flip) {
  const bool fx = (flip & SDL_FLIP_HORIZONTAL) != 0, fy = (flip & SDL_FLIP_VERTICAL) != 0;
  if (std::fmod(angle, 360.0) == 0) {
    if (!impl_->drawing) return;
    const Image* img = impl_->sprites.image(name, std::fabs(dest.w), std::fabs(dest.h), &tint);
    if (!img) return;
    // A flip swaps the two ends of an axis, so u runs from 1 to 0 and the destination rectangle
    // stays as it is.
    UvRect uv{fx ? 1.0f : 0.0f, fy ? 1.0f : 0.0f, fx ? 0.0f : 1.0f, fy ? 0.0f : 1.0f};
    impl_->canvas->image_rect(*img, dest, uv, tint);
    return;
  }
  // Clockwise on screen (y down) about the centre.
  const float rad = static_cast<float>(angle) * kDegToRad;
  const float c = std::cos(rad), s = std::sin(rad);
  const Vec2 centre{dest.x + dest.w * 0.5f, dest.y + dest.h * 0.5f};
  const Vec2 half{dest.w * 0.5f, dest.h * 0.5f};
  // With y down this rotation turns clockwise: at 90 degrees c is 0 and s is 1, so the top-left
  // offset (-hx, -hy) becomes (hy, -hx), which is the top right.
  auto corner = [&](float sx, float sy) {
    Vec2 o{sx * half.x, sy * half.y};
    return Vec2{centre.x + o.x * c - o.y * s, centre.y + o.x * s + o.y * c};
  };
  const Vec2 corners[4] = {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
  draw_sprite_quad(name, corners, tint, fx, fy);
}

void Graphics::draw_sprite_quad(std::string_view name, const Vec2 (&q)[4], Color tint, bool flip_x,
                                bool flip_y) {
  if (!impl_->drawing || !(tint.a > 0)) return;
  const SDL_Rect out = impl_->canvas->bounds();
  const float xmin = std::min({q[0].x, q[1].x, q[2].x, q[3].x}),
              xmax = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
  const float ymin = std::min({q[0].y, q[1].y, q[2].y, q[3].y}),
              ymax = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
  // Skips a quad that lies outside the frame before a raster is made for it; one that merely
  // touches the border counts as outside. The negated comparisons also reject a bound that is NaN.
  if (!(xmax > float(out.x)) || !(xmin < float(out.x + out.w)) || !(ymax > float(out.y)) ||
      !(ymin < float(out.y + out.h))) {
    require_sprite(name);  // an unknown name still says so once, even off screen
    return;
  }
  // The raster size comes from the lengths of the top and left edges, so turning the quad does not
  // change it: a top edge from (0, 0) to (30, 40) asks for 50 pixels of width.
  const float w = distance(q[0], q[1]), h = distance(q[0], q[3]);
  const Image* img = impl_->sprites.image(name, w, h, &tint);
  if (!img) return;
  const float u0 = flip_x ? 1.0f : 0.0f, u1 = 1.0f - u0, v0 = flip_y ? 1.0f : 0.0f, v1 = 1.0f - v0;
  const float eps = 1e-3f;
  // Edges within a thousandth of a pixel of level and plumb count as upright and take the plain
  // rectangle call. A half turn passes as well, with both sizes negative, while a quarter turn
  // fails and goes to the triangles.
  const bool upright = std::fabs(q[0].y - q[1].y) < eps && std::fabs(q[1].x - q[2].x) < eps &&
                       std::fabs(q[2].y - q[3].y) < eps && std::fabs(q[3].x - q[0].x) < eps;
  if (upright) {
    // Mirrored by the transform: the rectangle's negative size mirrors the image.
    impl_->canvas->image_rect(*img, {q[0].x, q[0].y, q[2].x - q[0].x, q[2].y - q[0].y}, {u0, v0, u1, v1},
                              tint);
    return;
  }
  const Vertex v[4] = {
      {q[0], tint, {u0, v0}}, {q[1], tint, {u1, v0}}, {q[2], tint, {u1, v1}}, {q[3], tint, {u0, v1}}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
  impl_->canvas->triangles(img, v, 4, kQuad, 6);
}

void Graphics::draw_sprite_filled(std::string_view name, const SDL_FRect& dest, Color tint, FillMethod method,
                                  float amount) {
  // Written so that a NaN amount draws nothing, just like zero and negative ones.
  if (!impl_->drawing || !(amount > 0)) return;
  if (amount >= 1) return draw_sprite(name, dest, tint);
  // The raster is made for the full rectangle, not the visible part, so a changing amount keeps
  // asking for the same size and only the cut moves.
  const Image* img = impl_->sprites.image(name, std::fabs(dest.w), std::fabs(dest.h));
  if (!img) return;
  switch (method) {
    case FillMethod::Horizontal:
      // Rectangle and image are cut by the same fraction, which keeps the picture from being
      // squeezed: 200 pixels at 0.25 shows the left 50 with u from 0 to 0.25.
      impl_->canvas->image_rect(*img, {dest.x, dest.y, dest.w * amount, dest.h}, {0, 0, amount, 1}, tint);
      return;
    case FillMethod::Vertical:
      // The cut is at the top: a height of 100 at 0.3 starts 70 pixels down and shows v from 0.7
      // to 1.
      impl_->canvas->image_rect(*img, {dest.x, dest.y + dest.h * (1 - amount), dest.w, dest.h * amount},
                                {0, 1 - amount, 1, 1}, tint);
      return;
    case FillMethod::Radial360:
      break;
  }
  // A fan from the centre, clockwise from straight up to amount x 360 degrees, cut by the rectangle.
  const Vec2 centre{dest.x + dest.w * 0.5f, dest.y + dest.h * 0.5f};
  const float hw = std::fabs(dest.w) * 0.5f, hh = std::fabs(dest.h) * 0.5f;
  // An empty rectangle has no rim, and the image coordinates below divide by its width and height.
  if (!(hw > 0) || !(hh > 0)) return;
  auto edge = [&](float a) {  // where the ray at angle a (clockwise from up) leaves the rectangle
    const Vec2 d{std::sin(a), -std::cos(a)};
    // The ray leaves through whichever side it meets first, hence the smaller distance. A ray that
    // runs along an axis never meets the sides parallel to it, so that distance becomes a huge
    // number instead of a division by zero.
    const float t = std::min(std::fabs(d.x) > 1e-6f ? hw / std::fabs(d.x) : 1e30f,
                             std::fabs(d.y) > 1e-6f ? hh / std::fabs(d.y) : 1e30f);
    return centre + d * t;
  };
  const float end = amount * 2 * kPi;
  // The angle from straight up to the top-right corner, 45 degrees for a square; the other three
  // corners follow by symmetry.
  const float corner = std::atan2(hw, hh);
  std::vector<Vec2> rim{edge(0)};
  // Corners passed before the end angle join the rim, so the fan follows the rectangle's outline.
  // In a square at 0.5 the end is 180 degrees and the corners at 45 and 135 are passed, giving
  // four rim points and three triangles. The strict comparison leaves out a corner right at the
  // end angle, which the push after the loop adds.
  for (float a : {corner, kPi - corner, kPi + corner, 2 * kPi - corner})
    if (a < end) rim.push_back(edge(a));
  rim.push_back(edge(end));
  std::vector<Vertex> v;
  std::vector<int> idx;
  auto uv = [&](Vec2 p) { return Vec2{(p.x - dest.x) / dest.w, (p.y - dest.y) / dest.h}; };
  v.push_back({centre, tint, uv(centre)});
  for (Vec2 p : rim) v.push_back({p, tint, uv(p)});
  // Vertex 0 is the centre and the rim starts at 1, so each triangle joins the centre to two
  // neighbouring rim points.
  for (int i = 1; i + 1 < static_cast<int>(v.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
  impl_->canvas->triangles(img, v.data(), static_cast<int>(v.size()), idx.data(),
                           static_cast<int>(idx.size()));
}

void Graphics::draw_sprite_sliced(std::string_view name, const SDL_FRect& dest, Color tint,
                                  const SliceBorder& border, float scale) {
  if (!impl_->drawing || !(tint.a > 0) || !(dest.w > 0) || !(dest.h > 0)) return;
  const Vec2 natural = impl_->sprites.natural_size(name);
  // A sprite without a size can't be divided into parts; require_sprite() gives the one warning if
  // the name is unknown.
  if (!(natural.x > 0) || !(natural.y > 0) || !(scale > 0)) {
    require_sprite(name);
    return;
  }
  // Rasterised at the scale of the corners, not at the size of `dest`, so that corners which are
  // not shrunk are drawn at their own pixel size.
  const Image* img = impl_->sprites.image(name, natural.x * scale, natural.y * scale);
  if (!img) return;
  auto clamp_border = [](float v, float limit) { return std::clamp(v, 0.0f, limit); };
  // Left and top are served first and the opposite border gets what remains: in a sprite 40 wide,
  // borders of 30 and 20 become 30 and 10. The cuts therefore never cross.
  const float bl = clamp_border(border.left, natural.x), br = clamp_border(border.right, natural.x - bl);
  const float bt = clamp_border(border.top, natural.y), bb = clamp_border(border.bottom, natural.y - bt);
  // Corners shrink together when the rectangle is smaller than they are.
  const float fx = std::min(1.0f, dest.w / std::max(1e-6f, (bl + br) * scale));
  // Borders of 20 and 20 at scale 1 in a height of 30 give 0.75, so each takes 15 and the middle
  // row has no height left. The tiny floor avoids dividing by zero when both borders are 0, and
  // the factor is then 1.
  const float fy = std::min(1.0f, dest.h / std::max(1e-6f, (bt + bb) * scale));
  // Four cuts per axis bound three parts; `xs` and `ys` are in output pixels, `us` and `vs` are
  // the matching cuts in the image.
  const float xs[4] = {dest.x, dest.x + bl * scale * fx, dest.x + dest.w - br * scale * fx, dest.x + dest.w};
  const float ys[4] = {dest.y, dest.y + bt * scale * fy, dest.y + dest.h - bb * scale * fy, dest.y + dest.h};
  const float us[4] = {0, bl / natural.x, 1 - br / natural.x, 1};
  const float vs[4] = {0, bt / natural.y, 1 - bb / natural.y, 1};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const SDL_FRect part{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
      if (!(part.w > 0) || !(part.h > 0)) continue;
      const UvRect uv{us[col], vs[row], us[col + 1], vs[row + 1]};
      if (row == 1 && col == 1) {
        // A panel's middle is mostly one colour stretched far: a fill, not a picture.
        if (std::optional<Color> plain = middle_color(*img, uv)) {
          // A fill takes no tint, so the colour is multiplied here as image_rect would do for the
          // picture.
          fill_rect(part, {plain->r * tint.r, plain->g * tint.g, plain->b * tint.b, plain->a * tint.a});
          continue;
        }
      }
      impl_->canvas->image_rect(*img, part, uv, tint);
    }
}

// Remembers whether a part of a raster is one colour, since finding out reads its pixels. A
// nullopt answer is stored too, so a patterned middle isn't scanned again each frame. It reads the
// canvas's pixel order, so it may run only while a canvas exists; its caller checks `drawing`
// first.
std::optional<Color> Graphics::middle_color(const Image& img, const UvRect& uv) {
  auto& cache = impl_->middles;
  auto it = cache.find(img.serial);
  auto same = [&](const UvRect& a) {
    return a.u0 == uv.u0 && a.v0 == uv.v0 && a.u1 == uv.u1 && a.v1 == uv.v1;
  };
  if (it != cache.end() && it->second.revision == img.revision && same(it->second.uv))
    return it->second.color;
  if (cache.size() > 256) cache.clear();  // rasters come and go; the answers are quick to find again
  auto color = uniform_color(img, uv, impl_->canvas->pixel_order());
  cache[img.serial] = {img.revision, uv, color};
  return color;
}

void Graphics::fill_rect(const SDL_FRect& rect, Color color) {
  if (impl_->drawing) impl_->canvas->fill(rect, color);
}

void Graphics::set_clip(const SDL_Rect* rect) {
  if (impl_->drawing) impl_->canvas->set_clip(rect);
}

void Graphics::draw_triangles(const Vertex* vertices, int vertex_count, const int* indices, int index_count) {
  if (impl_->drawing) impl_->canvas->triangles(nullptr, vertices, vertex_count, indices, index_count);
}

void Graphics::draw_image(const Image& image, const SDL_FRect& dest, Color tint, const UvRect& uv) {
  if (impl_->drawing) impl_->canvas->image_rect(image, dest, uv, tint);
}

// --- Text --------------------------------------------------------------------------------------

TextEngine& Graphics::text() {
  return impl_->text;
}

const TextLayout& Graphics::layout_text(std::string_view text, const TextStyle& style, float max_width) {
  impl_->text.layout(text, style, max_width, impl_->layout);
  return impl_->layout;
}

Vec2 Graphics::measure_text(std::string_view text, const TextStyle& style, float max_width) {
  return layout_text(text, style, max_width).size;
}

void Graphics::draw_text(std::string_view text, const TextStyle& style, const SDL_FRect& box) {
  if (!impl_->drawing || text.empty()) return;
  const TextLayout& l = layout_text(text, style, style.wrap ? std::max(0.0f, box.w) : 0.0f);
  float top = box.y;
  // A text taller than its box sticks out equally at both ends: 60 in a box of 40 starts 10 pixels
  // above it.
  if (style.vertical == TextStyle::VerticalAlign::Middle) top += (box.h - l.size.y) * 0.5f;
  if (style.vertical == TextStyle::VerticalAlign::Bottom) top += box.h - l.size.y;
  top = std::round(top);
  for (const TextLine& line : l.lines) {
    float left = box.x;
    if (style.align == TextStyle::Align::Center) left += (box.w - line.width) * 0.5f;
    if (style.align == TextStyle::Align::Right) left += box.w - line.width;
    left = std::round(left);  // whole pixels keep the glyphs crisp
    // A line is a range in the layout's one glyph list. Glyph positions are relative to the line's
    // left edge and the whole text's top, so only `left` changes from line to line.
    for (int i = line.first; i < line.first + line.count; ++i) {
      const PlacedGlyph& g = l.glyphs[size_t(i)];
      impl_->canvas->image_rect(*g.atlas, {left + g.dest.x, top + g.dest.y, g.dest.w, g.dest.h}, g.uv,
                                g.color);
    }
  }
}

// --- Overlays ----------------------------------------------------------------------------------

int Graphics::add_overlay(std::function<void(Graphics&)> draw) {
  const int id = impl_->next_overlay++;
  impl_->overlays.push_back({id, std::move(draw)});
  return id;
}

// Erasing here would shift the list under draw()'s loop when an overlay removes itself or another
// one. An unknown id changes nothing.
void Graphics::remove_overlay(int id) {
  for (auto& o : impl_->overlays)
    if (o.id == id) o.draw = nullptr;  // the list is tidied after drawing
}

// --- Sorting layers and the world --------------------------------------------------------------

void Graphics::set_sorting_layers(std::vector<std::string> names) {
  impl_->layers = std::move(names);
  // A name missing from the new table should warn again, even if it was already reported against
  // the old one.
  impl_->warned_layers.clear();
}

const std::vector<std::string>& Graphics::sorting_layers() const {
  return impl_->layers;
}

int Graphics::sorting_layer_index(std::string_view name) const {
  const auto& l = impl_->layers;
  auto it = std::find(l.begin(), l.end(), name);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

// The first tagged camera wins at once; the first enabled one is remembered only in case no tagged
// one turns up. Both follow the order in which cameras were added.
Camera* Graphics::main_camera() const {
  Camera* first = nullptr;
  for (const auto& w : impl_->cameras) {
    Camera* c = w.get();
    if (!c || !c->active_and_enabled()) continue;
    if (c->node().compare_tag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

// Removes the camera's earlier entry along with dead ones, so it is listed once and adding it
// again moves it to the end.
void Graphics::add_camera(Camera& camera) {
  std::erase_if(impl_->cameras, [&](const Weak<Camera>& w) { return !w || w.get() == &camera; });
  impl_->cameras.push_back(Weak<Camera>(&camera));
}

void Graphics::remove_camera(Camera& camera) {
  std::erase_if(impl_->cameras, [&](const Weak<Camera>& w) { return !w || w.get() == &camera; });
}

void Graphics::add_renderer(WorldRenderer& r) {
  if (r.slot_ >= 0) return;
  r.slot_ = static_cast<int>(impl_->renderers.size());
  // A fresh number on each registration breaks ties when drawing: among renderers equal in layer,
  // order and z, the one added last is drawn last.
  r.serial_ = impl_->next_serial++;
  impl_->renderers.push_back(&r);
}

void Graphics::remove_renderer(WorldRenderer& r) {
  auto& list = impl_->renderers;
  // Does nothing unless the slot really holds this renderer, so removing it twice is harmless.
  if (r.slot_ < 0 || r.slot_ >= static_cast<int>(list.size()) || list[size_t(r.slot_)] != &r) return;
  // Moves the last renderer into the gap, which avoids shifting the list; draw() sorts anyway.
  // When `r` is itself the last, the next line gives it its own slot again, so the reset to -1 has
  // to come at the end.
  list[size_t(r.slot_)] = list.back();
  list[size_t(r.slot_)]->slot_ = r.slot_;
  list.pop_back();
  r.slot_ = -1;
}

int Graphics::renderers_drawn() const {
  return impl_->drawn;
}

// --- Frames ------------------------------------------------------------------------------------

void Graphics::set_draw_path(DrawPath path) {
  impl_->requested = path;
  impl_->canvas.reset();
}

DrawPath Graphics::draw_path() const {
  return impl_->in_use;
}

void Graphics::set_draw_threads(int threads) {
  impl_->threads = std::clamp(threads, 1, 64);
  // Only the software canvas is built with a thread count, so a renderer canvas can stay.
  if (impl_->in_use == DrawPath::Software) impl_->canvas.reset();
}

SDL_Rect Graphics::output_rect() const {
  const Display& d = engine_.display();
  return {0, 0, d.width(), d.height()};
}

SDL_Renderer* Graphics::renderer() const {
  return engine_.display().renderer();
}

// Builds one frame from start to end. A null renderer, or a begin() that returns false, leaves
// early with `drawing` still false, and end() is not called.
void Graphics::draw(SDL_Renderer* renderer) {
  Impl& m = *impl_;
  if (!renderer) return;
  if (!m.canvas || m.canvas_renderer != renderer) {
    const bool software =
        m.requested == DrawPath::Software || (m.requested == DrawPath::Automatic && is_software(renderer));
    const PixelOrder order = output_order(engine_, renderer, software);
    m.canvas = software ? make_software_canvas(order, m.threads) : make_renderer_canvas(order);
    m.in_use = software ? DrawPath::Software : DrawPath::Renderer;
    m.canvas_renderer = renderer;
    // Sprites and glyphs are handed to the canvas as they are, so their pixel order has to follow
    // each new canvas before anything is drawn.
    m.sprites.set_pixel_order(order);
    m.text.set_pixel_order(order);
  }
  Display& d = engine_.display();
  if (d.take_damage()) m.canvas->invalidate();
  if (!m.canvas->begin(renderer, d.width(), d.height(), d.software_surface())) return;
  m.drawing = true;
  Canvas& canvas = *m.canvas;
  m.drawn = 0;
  Camera* cam = main_camera();
  const SDL_FRect pr = cam ? cam->pixel_rect() : SDL_FRect{};
  // Black goes underneath unless an opaque camera background fills the whole output, which would
  // paint those pixels twice. A camera on half the output, a see-through background or no camera
  // at all still gets the black.
  const bool covered = cam && cam->clear && cam->background.a >= 1 && pr.x <= 0 && pr.y <= 0 &&
                       pr.x + pr.w >= float(d.width()) && pr.y + pr.h >= float(d.height());
  if (!covered) canvas.fill({0, 0, float(d.width()), float(d.height())}, {0, 0, 0, 1});

  if (cam) {
    if (cam->clear) canvas.fill(pr, cam->background);
    const SDL_Rect clip{static_cast<int>(std::lround(pr.x)), static_cast<int>(std::lround(pr.y)),
                        static_cast<int>(std::lround(pr.w)), static_cast<int>(std::lround(pr.h))};
    canvas.set_clip(&clip);

    struct Entry {
      int layer, order;
      float z;
      unsigned serial;
      WorldRenderer* renderer;
    };
    // Kept between frames so that its memory is reused; it is emptied before each use.
    thread_local std::vector<Entry> entries;
    entries.clear();
    // A table without "Default" gives -1, which becomes 0, the first layer.
    const int fallback = std::max(0, sorting_layer_index("Default"));
    for (WorldRenderer* r : m.renderers) {
      if (!r->active_and_enabled()) continue;
      const int layer_bit = r->node().layer();
      // A cleared bit hides that node layer: a mask of binary 101 hides layer 1. Layers outside 0
      // to 31 have no bit and are drawn whatever the mask says.
      if (layer_bit >= 0 && layer_bit < 32 && !((cam->culling_mask >> layer_bit) & 1u)) continue;
      int layer = sorting_layer_index(r->sorting_layer);
      if (layer < 0) {
        if (m.warned_layers.insert(r->sorting_layer).second)
          warningf("Sorting layer \"{}\" is not in the table; drawn on \"Default\"", r->sorting_layer);
        layer = fallback;
      }
      entries.push_back({layer, r->order_in_layer, r->node().z(), r->serial_, r});
    }
    // By sorting layer, then order in layer, then larger z first so that nearer nodes cover
    // farther ones. The serial settles the rest; without it equal renderers could swap places, as
    // std::sort isn't stable and removals reorder the list.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.layer != b.layer) return a.layer < b.layer;
      if (a.order != b.order) return a.order < b.order;
      if (a.z != b.z) return a.z > b.z;
      return a.serial < b.serial;
    });
    // The sky and the first sorting layer (the scenery) stay put while the camera does.
    bool background = true;
    for (const Entry& e : entries) {
      // The first renderer above layer 0 ends the background. If there is none, the mark is set
      // after the loop, so a frame with a camera marks it once.
      if (background && e.layer > 0) {
        canvas.mark_background();
        background = false;
      }
      e.renderer->draw(*this, *cam);
    }
    if (background) canvas.mark_background();
    m.drawn = static_cast<int>(entries.size());
    // Overlays may use the whole output, not just the camera's rectangle.
    canvas.set_clip(nullptr);
  }

  // Goes by index and reads the size again each time, because an overlay may add others while it
  // draws; those are then drawn in this same frame.
  for (size_t i = 0; i < m.overlays.size(); ++i) {
    if (!m.overlays[i].draw) continue;
    auto draw_overlay = m.overlays[i].draw;  // a copy: the overlay may add or remove overlays
    draw_overlay(*this);
    // A clip left behind by one overlay must not cut the next.
    canvas.set_clip(nullptr);
  }
  std::erase_if(m.overlays, [](const Impl::Overlay& o) { return !o.draw; });

  canvas.end();
  m.drawing = false;
}

// False while there is no canvas, as before the first frame or just after a change of draw path.
bool Graphics::frame_unchanged() const {
  return impl_->canvas && impl_->canvas->unchanged();
}

void Graphics::end_of_frame() {
  impl_->sprites.end_frame(engine_.clock().frame());
  impl_->text.trim();
}

}  // namespace tv
