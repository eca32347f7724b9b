#include "platform/render/sprites.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace tv {

SpriteLibrary::~SpriteLibrary() {
  for (auto& [name, e] : entries_) release(e);
}

void SpriteLibrary::release(Entry& e) {
  if (e.handle) g_object_unref(e.handle);
  e.handle = nullptr;
  for (auto& [size, r] : e.rasters)
    if (r.image) bytes_ -= std::min(bytes_, r.image->bytes());
  e.rasters.clear();
  drop_prepared(e);
  e.loaded = false;
  e.failed = false;
}

int SpriteLibrary::add_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  int added = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    if (path.extension() != ".svg" || !it->is_regular_file(ec)) continue;
    Entry& e = entries_[path.stem().string()];
    release(e);
    e.file = path;
    e.svg.clear();
    e.bitmap.clear();
    ++added;
  }
  if (ec) warningf("Cannot read the sprite folder {}: {}", folder.string(), ec.message());
  return added;
}

bool SpriteLibrary::add_svg(const std::string& name, std::string svg) {
  Entry& e = entries_[name];
  release(e);
  e.file.clear();
  e.bitmap.clear();
  e.svg = std::move(svg);
  warned_.erase(name);
  return load(name) != nullptr;
}

bool SpriteLibrary::add_image(const std::string& name, int width, int height,
                              std::vector<std::uint32_t> argb) {
  if (width <= 0 || height <= 0 || argb.size() != size_t(width) * size_t(height)) {
    warningf("Sprite \"{}\" not added: {} pixels do not make {} x {}", name, argb.size(), width, height);
    return false;
  }
  Entry& e = entries_[name];
  release(e);
  e.file.clear();
  e.svg.clear();
  e.bitmap = std::move(argb);
  e.bitmap_width = width;
  e.bitmap_height = height;
  e.natural = {static_cast<float>(width), static_cast<float>(height)};
  e.loaded = true;
  warned_.erase(name);
  return true;
}

std::vector<std::string> SpriteLibrary::names() const {
  std::vector<std::string> out;
  for (auto& [name, e] : entries_) out.push_back(name);
  return out;
}

SpriteLibrary::Entry* SpriteLibrary::load(std::string_view name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    if (warned_.insert(std::string(name)).second)
      warningf("Sprite \"{}\" not found (no {}.svg in the sprite folders)", name, name);
    return nullptr;
  }
  Entry& e = it->second;
  if (e.loaded) return &e;
  if (e.failed) return nullptr;
  if (!open(e, name)) {
    e.failed = true;
    return nullptr;
  }
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(e.handle, &w, &h)) {
    gboolean has_w = false, has_h = false, has_box = false;
    RsvgLength lw, lh;
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(e.handle, &has_w, &lw, &has_h, &lh, &has_box, &box);
    w = has_box ? box.width : 100;
    h = has_box ? box.height : 100;
  }
  if (!(w > 0) || !(h > 0)) w = h = 100;
  e.natural = {static_cast<float>(w), static_cast<float>(h)};
  e.loaded = true;
  // The parsed document is needed again only to rasterise at a new size, which is rare: it is not
  // kept in between (a hundred sprites' documents are a megabyte).
  g_object_unref(e.handle);
  e.handle = nullptr;
  return &e;
}

bool SpriteLibrary::open(Entry& e, std::string_view name) {
  GError* error = nullptr;
  if (e.file.empty())
    e.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(e.svg.data()), e.svg.size(), &error);
  else
    e.handle = rsvg_handle_new_from_file(e.file.c_str(), &error);
  if (!e.handle)
    warningf("Sprite \"{}\" cannot be read ({}): {}", name, e.file.empty() ? "from memory" : e.file.string(),
             error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return e.handle != nullptr;
}

Vec2 SpriteLibrary::natural_size(std::string_view name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return {};
  Entry* e = load(name);
  return e ? e->natural : Vec2{};
}

int SpriteLibrary::bucket(float pixels) {
  if (!(pixels > 1)) return 1;
  if (pixels >= 4096) return 4096;
  // Quarter-octave steps, from the exact powers so that 64 stays 64.
  int k = static_cast<int>(std::ceil(4.0 * std::log2(double(pixels)) - 1e-9));
  return std::min(4096, static_cast<int>(std::ceil(std::exp2(k / 4.0) - 1e-6)));
}

const Image* SpriteLibrary::image(std::string_view name, float width, float height, Color* tint) {
  Entry* e = load(name);
  if (!e || !(width > 0) || !(height > 0)) return nullptr;
  int bw = bucket(width), bh = bucket(height);
  // A sprite zoomed far past the screen would want hundreds of megabytes; it gets a coarser raster.
  constexpr double kMaxRasterPixels = 4096.0 * 2048.0;
  if (double(bw) * double(bh) > kMaxRasterPixels) {
    const double shrink = std::sqrt(kMaxRasterPixels / (double(bw) * double(bh)));
    bw = std::max(1, static_cast<int>(bw * shrink));
    bh = std::max(1, static_cast<int>(bh * shrink));
  }
  if (!e->bitmap.empty()) {
    // One raster at the picture's own size; drawing scales it.
    Raster& r = e->rasters[{0, 0, kWhite}];
    r.last_used = frame_;
    if (!r.image) {
      make_room(e->bitmap.size() * 4, frame_ - 1);
      r.image = std::make_unique<Image>(e->bitmap_width, e->bitmap_height);
      r.image->pixels = e->bitmap;
      to_pixel_order(r.image->pixels.data(), r.image->pixels.size(), order_, true);
      bytes_ += r.image->bytes();
    }
    return r.image.get();
  }
  const int ew = static_cast<int>(std::lround(width)), eh = static_cast<int>(std::lround(height));
  if (double(ew) * double(eh) >= kExactPixels && double(ew) * double(eh) <= kMaxRasterPixels) {
    // An opaque tint is applied once to the raster rather than to every pixel of every frame.
    const std::uint32_t baked = tint && tint->a >= 1 ? pack_premultiplied(*tint, order_) : kWhite;
    const std::tuple<int, int, std::uint32_t> key{-ew, -eh, baked};
    auto give = [&](Image* img) {
      if (img && tint && baked != kWhite) *tint = {1, 1, 1, 1};
      return img;
    };
    auto exact = e->rasters.find(key);
    if (exact != e->rasters.end() && exact->second.image) {
      exact->second.last_used = frame_;
      return give(exact->second.image.get());
    }
    if (Raster& r = e->rasters[key]; take_prepared(*e, key, r)) {
      r.last_used = frame_;
      return give(r.image.get());
    }
    e->rasters.erase(key);
    // Asked for in the frame before too (or the first picture of it at all): the size holds still.
    bool steady = e->rasters.empty();
    auto* slot = &e->asked[0];
    for (auto& a : e->asked) {
      if (a.first == key) {
        steady = steady || a.second == frame_ - 1;
        slot = &a;
        break;
      }
      if (a.second < slot->second) slot = &a;
    }
    *slot = {key, frame_};
    // Changing size or tint (a zoom, a fade): a raster close to it does until it settles.
    if (!steady) {
      Raster* near = nullptr;
      bool near_tinted = false;
      double near_by = 1.25;
      for (auto& [size, raster] : e->rasters) {
        const std::uint32_t its_tint = std::get<2>(size);
        if (!raster.image || (its_tint != kWhite && its_tint != baked)) continue;
        const double by =
            std::max(double(raster.image->full_width()) / ew, double(ew) / raster.image->full_width());
        if (by < near_by) near_by = by, near = &raster, near_tinted = its_tint != kWhite;
      }
      if (near) {
        near->last_used = frame_;
        return near_tinted ? give(near->image.get()) : near->image.get();
      }
    }
    // Steady, or nothing near enough: the raster of exactly this size (never a bucket one as well).
    Raster& r = e->rasters[key];
    r.last_used = frame_;
    Image* img = rasterise(*e, name, r, ew, eh);
    if (baked != kWhite) apply_tint(*img, baked);
    return give(img);
  }
  Raster& r = e->rasters[{bw, bh, kWhite}];
  r.last_used = frame_;
  if (r.image || take_prepared(*e, {bw, bh, kWhite}, r)) return r.image.get();
  return rasterise(*e, name, r, bw, bh);
}

bool SpriteLibrary::prepare(std::string_view name, float width, float height, Color tint, long keep_frames) {
  // The size and tint rules of image(), for the raster it would make.
  Entry* e = load(name);
  if (!e || !e->bitmap.empty() || !(width > 0) || !(height > 0)) return false;
  constexpr double kMaxRasterPixels = 4096.0 * 2048.0;
  const int ew = static_cast<int>(std::lround(width)), eh = static_cast<int>(std::lround(height));
  std::tuple<int, int, std::uint32_t> key;
  int w = 0, h = 0;
  std::uint32_t baked = kWhite;
  if (double(ew) * double(eh) >= kExactPixels && double(ew) * double(eh) <= kMaxRasterPixels) {
    baked = tint.a >= 1 ? pack_premultiplied(tint, order_) : kWhite;
    key = {-ew, -eh, baked};
    w = ew, h = eh;
  } else {
    w = bucket(width), h = bucket(height);
    if (double(w) * double(h) > kMaxRasterPixels) {
      const double shrink = std::sqrt(kMaxRasterPixels / (double(w) * double(h)));
      w = std::max(1, static_cast<int>(w * shrink));
      h = std::max(1, static_cast<int>(h * shrink));
    }
    key = {w, h, kWhite};
  }
  if (auto it = e->rasters.find(key); it != e->rasters.end() && it->second.image) return false;
  if (e->prepared.count(key)) return false;
  Raster& r = e->prepared[key];
  rasterise(*e, name, r, w, h);
  if (baked != kWhite) apply_tint(*r.image, baked);
  r.last_used = frame_ + keep_frames;  // when it goes unasked
  ++prepared_;
  return true;
}

bool SpriteLibrary::take_prepared(Entry& e, const std::tuple<int, int, std::uint32_t>& key, Raster& into) {
  auto it = e.prepared.find(key);
  if (it == e.prepared.end()) return false;
  into.image = std::move(it->second.image);
  e.prepared.erase(it);
  --prepared_;
  return into.image != nullptr;
}

void SpriteLibrary::drop_prepared(Entry& e) {
  for (auto& [key, r] : e.prepared)
    if (r.image) bytes_ -= std::min(bytes_, r.image->bytes());
  prepared_ -= std::min(prepared_, e.prepared.size());
  e.prepared.clear();
}

size_t SpriteLibrary::prepared_count() const {
  return prepared_;
}

void SpriteLibrary::apply_tint(Image& image, std::uint32_t tint) {
  // Multipliers from 0 to 256 per byte, as the canvas tints.
  auto m = [](std::uint32_t c) { return c + (c >> 7); };
  const std::uint32_t k0 = m(tint & 255), k1 = m((tint >> 8) & 255), k2 = m((tint >> 16) & 255),
                      ka = m(tint >> 24);
  auto tinted = [&](std::uint32_t& p) {
    if (!p) return;
    p = ((((p >> 24) * ka) >> 8) << 24) | (((((p >> 16) & 255) * k2) >> 8) << 16) |
        (((((p >> 8) & 255) * k1) >> 8) << 8) | (((p & 255) * k0) >> 8);
  };
  for (std::uint32_t& p : image.pixels) tinted(p);
  for (Image::Run& r : image.runs) tinted(r.value);
  for (std::uint32_t& p : image.run_pixels) tinted(p);
  ++image.revision;
}

namespace {

// Draws the document scaled by (sx, sy) into `pixels` (`width` x `height`, cairo's ARGB), the
// drawing's pixel (ox, oy) landing on the first one. False (and `error` set) when librsvg fails.
bool draw_document(RsvgHandle* handle, Vec2 natural, std::uint32_t* pixels, int width, int height, double sx,
                   double sy, int ox, int oy, GError** error) {
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, width * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, -ox, -oy);
  cairo_scale(cr, sx, sy);
  RsvgRectangle viewport{0, 0, natural.x, natural.y};
  const bool ok = rsvg_handle_render_document(handle, cr, &viewport, error);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return ok;
}

bool clear_column(const Image& img, int x) {
  for (int y = 0; y < img.height; ++y)
    if (img.pixel(x, y)) return false;
  return true;
}

bool clear_row(const Image& img, int y) {
  std::vector<std::uint32_t> scratch;
  const std::uint32_t* r = img.row(y, scratch);
  return std::all_of(r, r + img.width, [](std::uint32_t p) { return p == 0; });
}

// Draws the `part` of the document in strips into a picture kept as runs, never holding more than
// a strip's pixels. Null when the runs would not save three quarters of the pixels' memory (a
// picture of many colours): it is drawn whole instead. `ok` false when librsvg fails.
std::unique_ptr<Image> draw_runs(RsvgHandle* handle, Vec2 natural, const SDL_Rect& part, double sx, double sy,
                                 PixelOrder order, bool& ok, GError** error) {
  constexpr size_t kStripBytes = size_t(512) << 10;
  const size_t row_bytes = size_t(part.w) * 4;
  const int strip = std::clamp(static_cast<int>(kStripBytes / row_bytes), 1, part.h);
  const size_t whole = row_bytes * size_t(part.h);
  std::vector<std::uint32_t> buffer(size_t(part.w) * size_t(strip));
  auto image = Image::empty_runs(part.w);
  for (int y = 0; y < part.h; y += strip) {
    const int h = std::min(strip, part.h - y);
    std::fill(buffer.begin(), buffer.end(), 0u);
    ok = draw_document(handle, natural, buffer.data(), part.w, h, sx, sy, part.x, part.y + y, error);
    if (!ok) return image;
    to_pixel_order(buffer.data(), size_t(part.w) * size_t(h), order, false);
    for (int r = 0; r < h; ++r) image->append_run_row(buffer.data() + size_t(r) * size_t(part.w));
    if (image->bytes() * 4 > whole) return nullptr;
  }
  image->runs.shrink_to_fit();
  image->run_pixels.shrink_to_fit();
  return image;
}

}  // namespace

SDL_Rect SpriteLibrary::inked_part(Entry& e, int bw, int bh) {
  // Found on a drawing an eighth of the size, widened by two of its pixels each way.
  constexpr int kProbe = 8, kSlack = 2;
  const int pw = (bw + kProbe - 1) / kProbe, ph = (bh + kProbe - 1) / kProbe;
  std::vector<std::uint32_t> probe(size_t(pw) * size_t(ph), 0);
  GError* error = nullptr;
  const bool drawn =
      draw_document(e.handle, e.natural, probe.data(), pw, ph, bw / double(kProbe) / e.natural.x,
                    bh / double(kProbe) / e.natural.y, 0, 0, &error);
  if (error) g_error_free(error);
  int x0 = pw, x1 = 0, y0 = ph, y1 = 0;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x)
      if (probe[size_t(y) * size_t(pw) + size_t(x)]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
      }
  if (!drawn || x0 >= x1 || y0 >= y1) return {0, 0, bw, bh};
  const int left = std::max(0, (x0 - kSlack) * kProbe), right = std::min(bw, (x1 + kSlack) * kProbe);
  const int top = std::max(0, (y0 - kSlack) * kProbe), bottom = std::min(bh, (y1 + kSlack) * kProbe);
  return {left, top, right - left, bottom - top};
}

Image* SpriteLibrary::rasterise(Entry& e, std::string_view name, Raster& into, int bw, int bh) {
  // Stretched to the drawn aspect; the viewport is the sprite's own size.
  const double sx = bw / double(e.natural.x), sy = bh / double(e.natural.y);
  // Scenery is mostly clear sky above its hills: only the part that shows is drawn and kept, never
  // the whole picture next to it.
  const bool big = double(bw) * double(bh) >= kExactPixels;
  // A file changed or gone since it was first read: a clear picture (the warning says why).
  const bool readable = e.handle || open(e, name);
  SDL_Rect part = big && readable ? inked_part(e, bw, bh) : SDL_Rect{0, 0, bw, bh};
  // Room first: a scene's new pictures replace the last scene's rather than join them at the peak.
  // A new backdrop-sized picture means a new scene: backdrops not drawn in this frame go whatever
  // the budget, even those the last frame showed (a loading screen over the last scene); a scene
  // shown again, as on a retry, finds its own still there and makes none.
  const size_t bytes = size_t(part.w) * size_t(part.h) * 4;
  if (bytes >= kBackdropBytes) drop_unused(kBackdropBytes, frame_);
  GError* error = nullptr;
  bool ok = readable;
  // Big pictures go into runs strip by strip; room is made for what they take once drawn.
  auto draw = [&](const SDL_Rect& p) {
    std::unique_ptr<Image> drawn;
    if (big) {
      if (ok) drawn = draw_runs(e.handle, e.natural, p, sx, sy, order_, ok, &error);
      if (!ok) {
        // Not drawn: clear rows, which take no runs.
        drawn = Image::empty_runs(p.w);
        drawn->row_runs.assign(size_t(p.h) + 1, 0);
        drawn->height = p.h;
      }
      if (drawn) {
        make_room(drawn->bytes(), frame_ - 1);
        return drawn;
      }
    }
    make_room(size_t(p.w) * size_t(p.h) * 4, frame_ - 1);
    drawn = std::make_unique<Image>(p.w, p.h);
    if (ok) {
      ok = draw_document(e.handle, e.natural, drawn->pixels.data(), p.w, p.h, sx, sy, p.x, p.y, &error);
      to_pixel_order(drawn->pixels.data(), drawn->pixels.size(), order_, false);
    }
    return drawn;
  };
  std::unique_ptr<Image> image = draw(part);
  const bool whole = part.w == bw && part.h == bh;
  if (ok && !whole &&
      !((part.x == 0 || clear_column(*image, 0)) &&
        (part.x + part.w == bw || clear_column(*image, part.w - 1)) &&
        (part.y == 0 || clear_row(*image, 0)) && (part.y + part.h == bh || clear_row(*image, part.h - 1)))) {
    // Ink the small drawing missed reaches the edge: the whole picture after all.
    part = {0, 0, bw, bh};
    image.reset();
    image = draw(part);
  }
  if (!ok && readable) {
    warningf("Sprite \"{}\" cannot be drawn: {}", name, error ? error->message : "unknown error");
  }
  if (error) g_error_free(error);
  if (e.handle) g_object_unref(e.handle);
  e.handle = nullptr;
  image->cut_left = part.x;
  image->cut_top = part.y;
  image->cut_right = bw - part.x - part.w;
  image->cut_bottom = bh - part.y - part.h;
  if (big && part.w == bw && part.h == bh) image->cut_clear_margins();
  bytes_ += image->bytes();
  into.image = std::move(image);
  return into.image.get();
}

void SpriteLibrary::end_frame(long frame, long keep_frames) {
  frame_ = frame;
  auto drop = [&](const Raster& r) {
    if (r.image) bytes_ -= std::min(bytes_, r.image->bytes());
  };
  if (prepared_ > 0)
    for (auto& [name, e] : entries_)
      std::erase_if(e.prepared, [&](auto& kv) {
        if (frame <= kv.second.last_used) return false;
        drop(kv.second);
        --prepared_;
        return true;
      });
  if (frame % 60 == 0)
    for (auto& [name, e] : entries_)
      std::erase_if(e.rasters, [&](auto& kv) {
        if (frame - kv.second.last_used <= keep_frames) return false;
        drop(kv.second);
        return true;
      });
  // Over the budget: the least recently drawn go, never one drawn in this frame.
  make_room(0, frame - 1);
}

void SpriteLibrary::drop_unused(size_t min_bytes, long drawn_since) {
  for (auto& [name, e] : entries_)
    std::erase_if(e.rasters, [&](auto& kv) {
      const Raster& r = kv.second;
      // Backdrop-sized by what it shows, however little memory its runs take.
      if (!r.image || r.last_used >= drawn_since ||
          size_t(r.image->width) * size_t(r.image->height) * 4 < min_bytes)
        return false;
      bytes_ -= std::min(bytes_, r.image->bytes());
      return true;
    });
}

void SpriteLibrary::make_room(size_t bytes, long drawn_since) {
  while (bytes_ + bytes > budget_) {
    Entry* oldest_entry = nullptr;
    std::map<std::tuple<int, int, std::uint32_t>, Raster>::iterator oldest;
    for (auto& [name, e] : entries_)
      for (auto it = e.rasters.begin(); it != e.rasters.end(); ++it)
        // The least recently drawn first; of those drawn last in the same frame, the smallest (a
        // popup's pictures before the scene's backdrop under it).
        if (it->second.image && it->second.last_used < drawn_since &&
            (!oldest_entry || it->second.last_used < oldest->second.last_used ||
             (it->second.last_used == oldest->second.last_used &&
              it->second.image->bytes() < oldest->second.image->bytes()))) {
          oldest_entry = &e;
          oldest = it;
        }
    if (!oldest_entry) break;
    bytes_ -= std::min(bytes_, oldest->second.image->bytes());
    oldest_entry->rasters.erase(oldest);
  }
}

void SpriteLibrary::set_pixel_order(PixelOrder order) {
  if (order == order_) return;
  order_ = order;
  for (auto& [name, e] : entries_) e.rasters.clear(), e.prepared.clear();
  bytes_ = 0;
  prepared_ = 0;
}

size_t SpriteLibrary::raster_bytes() const {
  return bytes_;
}

size_t SpriteLibrary::raster_count() const {
  size_t n = 0;
  for (auto& [name, e] : entries_) n += e.rasters.size();
  return n;
}

}  // namespace tv
