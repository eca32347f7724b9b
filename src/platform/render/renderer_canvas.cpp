// The renderer canvas: primitives that share a texture and a clip go to SDL_RenderGeometry together.
// Textures hold straight alpha (SDL's plain blending works on every renderer).
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/log.h"
#include "platform/render/canvas.h"

namespace tv {

namespace {

// Clamps each channel to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
SDL_Color to_sdl(Color c) {
  auto q = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// vertices_ and indices_ hold the batch not yet sent, all of it for texture_ and the current clip.
// Whatever changes either of those, or the pixels of texture_, has to flush first. Drawing goes
// between begin() and end().
class RendererCanvas final : public Canvas {
 public:
  explicit RendererCanvas(PixelOrder order) : order_(order) {}

  bool begin(SDL_Renderer* renderer, int width, int height, SDL_Surface* /*surface*/) override {
    renderer_ = renderer;
    width_ = width;
    height_ = height;
    // A batch left from an earlier frame is dropped here, not drawn.
    texture_ = nullptr;
    vertices_.clear();
    indices_.clear();
    if (!renderer_) return false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The frame may not cover every pixel (a camera's part of the screen); what it leaves is black.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return width > 0 && height > 0;
  }

  void set_clip(const SDL_Rect* rect) override {
    // The pending primitives were added under the old clip and must be drawn before it changes.
    flush();
    if (renderer_) SDL_RenderSetClipRect(renderer_, rect);
  }

  void fill(const SDL_FRect& r, Color color) override {
    // Written as a negation so that a NaN alpha is dropped too.
    if (!(color.a > 0)) return;
    quad(nullptr, r, {0, 0, 0, 0}, color);
  }

  void image_rect(const Image& image, const SDL_FRect& dest, const UvRect& uv, Color tint) override {
    SDL_Texture* t = texture_for(image);
    if (t && tint.a > 0) quad(t, dest, uv, tint);
  }

  void triangles(const Image* image, const Vertex* vertices, int vertex_count, const int* indices,
                 int index_count) override {
    SDL_Texture* t = image ? texture_for(*image) : nullptr;
    if ((image && !t) || vertex_count <= 0) return;
    // This comes before base is read: a flush empties vertices_, and a base taken earlier would
    // point past the new batch.
    use(t);
    const int base = static_cast<int>(vertices_.size());
    for (int i = 0; i < vertex_count; ++i) {
      const Vertex& v = vertices[i];
      vertices_.push_back({{v.position.x, v.position.y}, to_sdl(v.color), {v.uv.x, v.uv.y}});
    }
    // An incomplete triple at the end is ignored, and a triple with an index out of range is
    // skipped alone while the others are still drawn.
    for (int i = 0; i + 2 < index_count; i += 3) {
      int a = indices[i], b = indices[i + 1], c = indices[i + 2];
      if (a < 0 || b < 0 || c < 0 || a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
      // Indices count from this call's first vertex, so they are shifted into the batch: with 4
      // vertices pending, index 2 becomes 6.
      indices_.insert(indices_.end(), {base + a, base + b, base + c});
    }
  }

  // Uploads the pixels ahead of the first draw, which then finds the texture current.
  void prepare(const Image& image) override { texture_for(image); }

  void end() override {
    flush();
    if (renderer_) SDL_RenderSetClipRect(renderer_, nullptr);
  }

  PixelOrder pixel_order() const override { return order_; }
  SDL_Rect bounds() const override { return {0, 0, width_, height_}; }

 private:
  void quad(SDL_Texture* t, const SDL_FRect& r, const UvRect& uv, Color color) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) return;
    use(t);
    const SDL_Color c = to_sdl(color);
    const int base = static_cast<int>(vertices_.size());
    vertices_.push_back({{r.x, r.y}, c, {uv.u0, uv.v0}});
    vertices_.push_back({{r.x + r.w, r.y}, c, {uv.u1, uv.v0}});
    vertices_.push_back({{r.x + r.w, r.y + r.h}, c, {uv.u1, uv.v1}});
    vertices_.push_back({{r.x, r.y + r.h}, c, {uv.u0, uv.v1}});
    // Two triangles that share the diagonal from the first corner to the third.
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }

  void use(SDL_Texture* t) {
    // flush() draws with texture_, so the old batch must go out before the new texture is stored.
    if (t != texture_) flush();
    texture_ = t;
  }

  void flush() {
    if (renderer_ && !indices_.empty())
      SDL_RenderGeometry(renderer_, texture_, vertices_.data(), static_cast<int>(vertices_.size()),
                         indices_.data(), static_cast<int>(indices_.size()));
    vertices_.clear();
    indices_.clear();
  }

  // Returns the image's texture, creating or refilling it when its revision is behind the image's.
  // Null means no renderer, an empty image or a failed creation, and callers then draw nothing.
  // The texture is stored in the image, not in the canvas.
  SDL_Texture* texture_for(const Image& image) {
    if (!renderer_ || image.width <= 0 || image.height <= 0) return nullptr;
    Image& img = const_cast<Image&>(image);  // the texture is a cache of the pixels
    if (img.texture && img.texture_revision == img.revision) return img.texture;
    // The pending batch may show this texture with its old pixels, so it is drawn before they are
    // overwritten or the texture is destroyed.
    if (img.texture == texture_) flush();
    if (img.texture) {
      int w = 0, h = 0;
      SDL_QueryTexture(img.texture, nullptr, nullptr, &w, &h);
      // A texture cannot be resized, so one of another size is replaced; one of the same size is
      // refilled in place.
      if (w != img.full_width() || h != img.full_height()) {
        SDL_DestroyTexture(img.texture);
        img.texture = nullptr;
      }
    }
    if (!img.texture) {
      img.texture = SDL_CreateTexture(renderer_, sdl_format(order_), SDL_TEXTUREACCESS_STATIC,
                                      img.full_width(), img.full_height());
      if (!img.texture) {
        warningf("Cannot create a {}x{} texture: {}", img.full_width(), img.full_height(), SDL_GetError());
        return nullptr;
      }
      SDL_SetTextureBlendMode(img.texture, SDL_BLENDMODE_BLEND);
    }
    // Back to straight alpha for SDL's blending.
    const size_t count = size_t(img.width) * size_t(img.height);
    staging_.resize(count);
    if (img.has_runs())
      for (int y = 0; y < img.height; ++y)
        img.read_row(y, 0, img.width, staging_.data() + size_t(y) * img.width);
    else
      std::copy(img.pixels.begin(), img.pixels.end(), staging_.begin());
    for (size_t i = 0; i < count; ++i) {
      std::uint32_t p = staging_[i], a = p >> 24;
      // The stored pixels are premultiplied. At alpha 255 both forms are equal, and alpha 0 must
      // not reach the division below.
      if (a == 0 || a == 255) {
        staging_[i] = a ? p : 0;
        continue;
      }
      // Dividing by alpha undoes the premultiplication: channel 64 at alpha 128 gives 64 * 255 /
      // 128 = 127. The cap keeps a channel larger than its alpha from spilling into the next byte.
      std::uint32_t c0 = std::min(255u, (p & 255) * 255 / a), c1 = std::min(255u, ((p >> 8) & 255) * 255 / a),
                    c2 = std::min(255u, ((p >> 16) & 255) * 255 / a);
      staging_[i] = (a << 24) | (c2 << 16) | (c1 << 8) | c0;
    }
    if (img.is_cut()) {
      // The texture is the whole picture: its clear margins around the stored pixels.
      const std::vector<std::uint32_t> clear(size_t(img.full_width()) * size_t(img.full_height()), 0);
      // The whole texture is cleared first because a reused one may hold old pixels where the
      // margins now lie. Pitches are in bytes, four to a pixel.
      SDL_UpdateTexture(img.texture, nullptr, clear.data(), img.full_width() * 4);
      const SDL_Rect inner{img.cut_left, img.cut_top, img.width, img.height};
      SDL_UpdateTexture(img.texture, &inner, staging_.data(), img.width * 4);
    } else {
      SDL_UpdateTexture(img.texture, nullptr, staging_.data(), img.width * 4);
    }
    // Marks the texture current, so later calls return early until the image's revision changes.
    img.texture_revision = img.revision;
    return img.texture;
  }

  PixelOrder order_;
  SDL_Renderer* renderer_ = nullptr;
  int width_ = 0, height_ = 0;
  SDL_Texture* texture_ = nullptr;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<std::uint32_t> staging_;
};

}  // namespace

std::unique_ptr<Canvas> make_renderer_canvas(PixelOrder order) {
  return std::make_unique<RendererCanvas>(order);
}

}  // namespace tv
