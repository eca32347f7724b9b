/*
 * Rounds times to whole hundredths once, so that the displayed text and the best-time comparison
 * agree.
 */
#include "levels/time_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tolvane {

long long ShownHundredths(float seconds) {
  double t = static_cast<double>(seconds);
  if (!std::isfinite(t) || t < 0) t = 0;
  t = std::min(t, 1e9);  // keeps the rounding within range; no run lasts decades
  return std::llround(t * 100.0);
}

bool IsNewBestTime(float best, float run) {
  if (!std::isfinite(best) || best <= 0) return true;
  // Runs of 12.341 and 12.344 both count as 1234, so neither beats the other.
  return ShownHundredths(run) < ShownHundredths(best);
}

std::string FloatToTimeString(float seconds) {
  long long hundredths = ShownHundredths(seconds);
  // A minute is 6000 hundredths: 7550 gives "01:15.50".
  long long minutes = hundredths / 6000;
  long long secs = hundredths / 100 % 60;
  return fmt::format("{:02}:{:02}.{:02}", minutes, secs, hundredths % 100);
}

}  // namespace tolvane
