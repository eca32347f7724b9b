#include "levels/time_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tolvane {

std::string FloatToTimeString(float seconds) {
  double t = static_cast<double>(seconds);
  if (!std::isfinite(t) || t < 0) t = 0;
  t = std::min(t, 1e9);  // keeps the rounding within range; no run lasts decades
  long long hundredths = std::llround(t * 100.0);
  long long minutes = hundredths / 6000;
  long long secs = hundredths / 100 % 60;
  return fmt::format("{:02}:{:02}.{:02}", minutes, secs, hundredths % 100);
}

}  // namespace tolvane
