#pragma once
// The drawing module: sprites rasterised from SVG, text, and the primitives the world renderers and
// the interface draw with. The world is drawn first (sorting layers in order), then the overlays
// (the interface) in the order they were added.
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/render/image.h"

namespace tv {

struct TextStyle {
  enum class Align { Left, Center, Right };
  enum class VerticalAlign { Top, Middle, Bottom };
  float size = 36;  // the font's em size in pixels at the scale it is drawn (lines are about 1.16 of it)
  Color color{0, 0, 0, 1};
  Align align = Align::Left;
  VerticalAlign vertical = VerticalAlign::Top;
  bool wrap = true;
  bool bold = false;
  bool rich = true;  // <color=#RRGGBB>..</color> and <b>..</b>
};

// Horizontal fills from the left, Vertical from the bottom, Radial360 clockwise from the top.
enum class FillMethod { Horizontal, Vertical, Radial360 };

// The parts of a sprite that keep their shape when it is drawn sliced, in SVG units from each edge.
struct SliceBorder {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// How frames reach SDL's renderer (see canvas.h): composed in software (the default for SDL's
// software renderer and headless runs) or batched into SDL_RenderGeometry calls (GPU renderers).
enum class DrawPath { Automatic, Software, Renderer };

class Camera;
class Canvas;
class WorldRenderer;
class SpriteLibrary;
class TextEngine;
struct TextLayout;

class Graphics : public Module {
 public:
  explicit Graphics(Engine& engine);
  ~Graphics() override;

  // --- Sprites (assets/sprites/NAME.svg). An unknown name draws nothing and logs one warning.
  bool has_sprite(std::string_view name) const;
  // The sprite's natural size in SVG units (its aspect ratio); {0, 0} when unknown.
  Vec2 sprite_size(std::string_view name) const;
  // Draws a sprite into a pixel rectangle, rotated about its centre (degrees, clockwise on screen).
  void draw_sprite(std::string_view name, const SDL_FRect& dest, Color tint, double angle = 0,
                   SDL_RendererFlip flip = SDL_FLIP_NONE);
  // Draws the part of a sprite that a fill amount (0 to 1) leaves visible.
  void draw_sprite_filled(std::string_view name, const SDL_FRect& dest, Color tint, FillMethod method,
                          float amount);
  void fill_rect(const SDL_FRect& rect, Color color);
  // Clips drawing to a pixel rectangle; nullptr clears the clip.
  void set_clip(const SDL_Rect* rect);

  // --- Text.
  // Size in pixels of a text laid out within `max_width` (0: no wrapping).
  Vec2 measure_text(std::string_view text, const TextStyle& style, float max_width = 0);
  // Draws a text within a pixel box, aligned as the style says.
  void draw_text(std::string_view text, const TextStyle& style, const SDL_FRect& box);

  // --- Overlays: drawn after the world, in the order added (the interface adds one).
  int add_overlay(std::function<void(Graphics&)> draw);
  void remove_overlay(int id);

  // The display's renderer, for making textures. The software path composes the frame itself and
  // copies it to the renderer at the end, so draw only through the calls here.
  SDL_Renderer* renderer() const;
  Engine& engine() const { return engine_; }

  void draw(SDL_Renderer* renderer) override;
  bool covers_frame() const override { return true; }
  // True when the last frame was the same as the one before, so it was not drawn again.
  bool frame_unchanged() const override;
  void end_of_frame() override;

  // ------------------------------------------------------------------------------------------
  // Everything below adds to the calls above. Drawing calls do something only while a frame is
  // being drawn (in world renderers and overlays); all positions are output pixels, y down.

  // --- Sorting layers: a named, ordered table; the first is drawn first (and kept as the scenery
  // behind a still camera). The engine knows only "Default"; the game gives its own table.
  static std::vector<std::string> default_sorting_layers();
  void set_sorting_layers(std::vector<std::string> names);
  const std::vector<std::string>& sorting_layers() const;
  // Position in the table; -1 when the name is not in it.
  int sorting_layer_index(std::string_view name) const;

  // --- More sprite sources (assets/sprites is read at start).
  int add_sprite_folder(const std::filesystem::path& folder);
  bool add_sprite_svg(const std::string& name, std::string svg);
  // True for a known sprite; otherwise false and one warning per name.
  bool require_sprite(std::string_view name);
  SpriteLibrary& sprites();

  // --- Lower-level drawing.
  // A sprite on any quad: corners are where the image's top-left, top-right, bottom-right and
  // bottom-left land.
  void draw_sprite_quad(std::string_view name, const Vec2 (&corners)[4], Color tint, bool flip_x = false,
                        bool flip_y = false);
  // A sprite in nine parts (panels, bars, buttons of any length): the corners keep their shape at
  // `scale` pixels per SVG unit, the edges stretch along themselves and the middle both ways.
  void draw_sprite_sliced(std::string_view name, const SDL_FRect& dest, Color tint, const SliceBorder& border,
                          float scale = 1);
  // Plain-colour triangles.
  void draw_triangles(const Vertex* vertices, int vertex_count, const int* indices, int index_count);
  void draw_image(const Image& image, const SDL_FRect& dest, Color tint, const UvRect& uv = {});
  // The layout draw_text uses (glyphs relative to the text's top-left corner), for carets and such;
  // valid until the next text call.
  const TextLayout& layout_text(std::string_view text, const TextStyle& style, float max_width = 0);
  TextEngine& text();

  // --- The world.
  // The camera tagged "MainCamera", else the first enabled camera; nullptr when none.
  Camera* main_camera() const;
  void add_camera(Camera& camera);
  void remove_camera(Camera& camera);
  void add_renderer(WorldRenderer& renderer);
  void remove_renderer(WorldRenderer& renderer);
  // World renderers drawn in the last frame (after culling by camera and layer mask).
  int renderers_drawn() const;

  // --- How frames are made.
  void set_draw_path(DrawPath path);
  // The path in use (Software or Renderer once a frame has been drawn).
  DrawPath draw_path() const;
  // Threads the software path rasterises with (1: only the main thread).
  void set_draw_threads(int threads);
  // The output's pixel rectangle.
  SDL_Rect output_rect() const;

 private:
  std::optional<Color> middle_color(const Image& image, const UvRect& uv);

  struct Impl;
  Engine& engine_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tv
