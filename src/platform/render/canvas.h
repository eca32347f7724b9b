#pragma once
// The two ways a frame reaches SDL's renderer.
//
// The software canvas composes the frame with its own span rasteriser into a streaming texture and
// hands it to the renderer as one opaque copy. SDL's software renderer queues and fills every
// triangle on its own (about 0.3 us each here) and blends tinted pixels through its generic blitter
// (about 16 ns each), which puts a busy level frame far beyond its budget; our spans cost a few
// nanoseconds a pixel and can be split across threads by bands of rows.
//
// The renderer canvas batches everything that shares a texture into one SDL_RenderGeometry call,
// which is what a GPU renderer wants.
#include <SDL.h>

#include <memory>

#include "platform/render/image.h"

namespace tv {

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Starts a frame of the output's size; false when nothing can be drawn into it. `surface`, when
  // given, is what the renderer shows: the software canvas draws straight into it.
  virtual bool begin(SDL_Renderer* renderer, int width, int height, SDL_Surface* surface = nullptr) = 0;
  // Everything drawn so far in this frame is the background: while it stays the same from frame to
  // frame, it may be kept and copied instead of drawn again.
  virtual void mark_background() {}
  // What the output showed is lost (a new window surface, an exposed window): draw it all.
  virtual void invalidate() {}
  // True when the last end() found the frame the same as the one before and left the output alone.
  virtual bool unchanged() const { return false; }
  // Clips what follows to a pixel rectangle; nullptr draws everywhere.
  virtual void set_clip(const SDL_Rect* rect) = 0;
  virtual void fill(const SDL_FRect& rect, Color color) = 0;
  // An upright image rectangle, multiplied by a tint.
  virtual void image_rect(const Image& image, const SDL_FRect& dest, const UvRect& uv, Color tint) = 0;
  // Indexed triangles; `image` may be null for plain colour.
  virtual void triangles(const Image* image, const Vertex* vertices, int vertex_count, const int* indices,
                         int index_count) = 0;
  // Makes sure an image can be drawn (textures for the renderer canvas); a no-op elsewhere.
  virtual void prepare(const Image&) {}
  // Hands the frame to the renderer.
  virtual void end() = 0;
  virtual PixelOrder pixel_order() const = 0;
  // The pixel rectangle of the current frame (for culling).
  virtual SDL_Rect bounds() const = 0;
};

// `threads` above 1 splits the rasterising into bands of rows done in parallel.
std::unique_ptr<Canvas> make_software_canvas(PixelOrder order, int threads);
std::unique_ptr<Canvas> make_renderer_canvas(PixelOrder order);

}  // namespace tv
