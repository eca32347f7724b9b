/*
 * Shows a fading note after the engine's latest screenshot. animate() registers one overlay with
 * Graphics, whose callback asks text() whether the note is still due and draws nothing when it is
 * empty.
 */
#include "platform/render/screenshot_note.h"

#include <algorithm>

#include "platform/render/graphics.h"

namespace tv {

ScreenshotNote::ScreenshotNote(Engine& engine) : engine_(engine) {}

// The drawing module may already be gone: modules live and go with the engine, together.
ScreenshotNote::~ScreenshotNote() = default;

std::string ScreenshotNote::text() const {
  const auto& file = engine_.last_screenshot();
  if (file.empty() || engine_.clock().real_time() - engine_.last_screenshot_time() > kSeconds) return {};
  return "Screenshot saved: screenshots/" + file.filename().string();
}

// overlay_ stays negative until a Graphics module is found, so the search repeats on later calls
// and the overlay is added once.
void ScreenshotNote::animate() {
  // Added after the interface, so the note lies over every screen.
  if (overlay_ < 0)
    if (auto* g = engine_.module<Graphics>())
      overlay_ = g->add_overlay([this](Graphics& gr) { draw_note(gr); });
}

void ScreenshotNote::draw_note(Graphics& graphics) {
  std::string line = text();
  if (line.empty()) return;
  double age = engine_.clock().real_time() - engine_.last_screenshot_time();
  // Full opacity until the last half second, then a linear fade: at age 2.25 it is 0.25 / 0.5 =
  // 0.5.
  float alpha = static_cast<float>(std::clamp((kSeconds - age) / 0.5, 0.0, 1.0));
  SDL_Rect out = graphics.output_rect();
  TextStyle style;
  style.size = std::max(14.0f, out.h * 0.028f);
  style.color = {1, 1, 1, alpha};
  style.wrap = false;
  style.rich = false;
  style.align = TextStyle::Align::Center;
  style.vertical = TextStyle::VerticalAlign::Middle;
  Vec2 size = graphics.measure_text(line, style);
  float pad = style.size * 0.6f;
  float w = std::min(static_cast<float>(out.w), size.x + 2 * pad), h = size.y + pad;
  // Centred, with its bottom edge one text size above the output's.
  SDL_FRect box{out.x + (out.w - w) / 2, out.y + out.h - h - style.size, w, h};
  graphics.fill_rect(box, {0.08f, 0.09f, 0.16f, 0.75f * alpha});
  graphics.draw_text(line, style, box);
}

}  // namespace tv
