#include "platform/clock.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace tv {

void Clock::set_time_scale(float scale) {
  if (!std::isfinite(scale) || scale < 0) {
    warningf("Time scale {} refused", scale);
    return;
  }
  time_scale_ = scale;
}

int Clock::begin_frame(double real_seconds) {
  ++frame_;
  real_seconds = std::max(0.0, real_seconds);
  real_time_ += real_seconds;
  unscaled_delta_ = static_cast<float>(std::min<double>(real_seconds, kMaxDelta));
  delta_ = unscaled_delta_ * time_scale_;
  game_time_ += delta_;
  accumulator_ += delta_;
  int steps = 0;
  // A tiny tolerance keeps a frame of exactly one step from slipping a step through rounding.
  while (accumulator_ + 1e-9 >= fixed_delta_ && steps < kMaxStepsPerFrame) {
    accumulator_ -= fixed_delta_;
    ++steps;
  }
  if (steps == kMaxStepsPerFrame) accumulator_ = std::min<double>(accumulator_, fixed_delta_);
  if (accumulator_ < 0) accumulator_ = 0;
  return steps;
}

}  // namespace tv
