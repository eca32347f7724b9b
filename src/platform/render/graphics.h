#pragma once
// The drawing module: sprites rasterised from SVG, text, and the primitives the world renderers and
// the interface draw with. The world is drawn first (sorting layers in order), then the overlays
// (the interface) in the order they were added.
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"

namespace tv {

struct TextStyle {
  enum class Align { Left, Center, Right };
  enum class VerticalAlign { Top, Middle, Bottom };
  float size = 36;  // pixel height of a line at the scale it is drawn
  Color color{0, 0, 0, 1};
  Align align = Align::Left;
  VerticalAlign vertical = VerticalAlign::Top;
  bool wrap = true;
  bool bold = false;
  bool rich = true;  // <color=#RRGGBB>..</color> and <b>..</b>
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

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

  SDL_Renderer* renderer() const;
  Engine& engine() const { return engine_; }

  void draw(SDL_Renderer* renderer) override;

 private:
  struct Impl;
  Engine& engine_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tv
