/*
 * Derives one scale from the output and reference sizes, and from it the group's size in interface
 * units and its mapping to pixels. Enabling and disabling the group adds it to and removes it from
 * the interface module, if there is one.
 */
#include "platform/ui/screen_group.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/ui/interface.h"

namespace tv {

Vec2 ScreenGroup::output_size() const {
  const Display& d = engine().display();
  if (d.width() > 0 && d.height() > 0) return {static_cast<float>(d.width()), static_cast<float>(d.height())};
  // Runs without a display still lay out at the size they were configured with.
  return {static_cast<float>(engine().config().width), static_cast<float>(engine().config().height)};
}

float ScreenGroup::scale() const {
  Vec2 out = output_size();
  Vec2 ref = reference_resolution;
  // Written as negated tests so that NaN also falls back to 1, which keeps the division in size()
  // valid.
  if (!(ref.x > 0) || !(ref.y > 0) || !(out.x > 0) || !(out.y > 0)) return 1.0f;
  if (scale_mode == ScaleMode::Expand) return std::min(out.x / ref.x, out.y / ref.y);
  float m = std::isfinite(match) ? std::clamp(match, 0.0f, 1.0f) : 0.0f;
  // An output of 1920 x 2160 has ratios 1 and 2; halfway between their logarithms gives a scale of
  // about 1.41.
  float log_w = std::log2(out.x / ref.x), log_h = std::log2(out.y / ref.y);
  return std::exp2(log_w + (log_h - log_w) * m);
}

Vec2 ScreenGroup::size() const {
  return output_size() / scale();
}

Affine ScreenGroup::to_pixels() const {
  float s = scale();
  // Group y = 0 lands on the bottom row's edge, at the output height.
  return Affine{s, 0, 0, -s, 0, output_size().y};
}

void ScreenGroup::on_enable() {
  shown_at_ = engine().clock().real_time();
  if (auto* ui = engine().module<Interface>()) ui->add_group(*this);
}

void ScreenGroup::on_disable() {
  if (auto* ui = engine().module<Interface>()) ui->remove_group(*this);
}

}  // namespace tv
