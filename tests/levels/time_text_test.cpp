// The time text: minutes, seconds and hundredths, with the rounding carried into the seconds.
#include "levels/time_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

TEST(TimeText, RoundsToHundredthsAndCarries) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {
      {0.0f, "00:00.00"},
      {65.43f, "01:05.43"},
      {9.996f, "00:10.00"},   // the hundredths round up to a whole second
      {59.999f, "01:00.00"},  // ... and on into the minutes
      {9.994f, "00:09.99"},
      {0.004f, "00:00.00"},
      {0.006f, "00:00.01"},
      {61.5f, "01:01.50"},
      {3599.99f, "59:59.99"},
      {6000.0f, "100:00.00"},  // minutes take more digits past 99
      {-3.0f, "00:00.00"},
      {std::numeric_limits<float>::quiet_NaN(), "00:00.00"},
      {std::numeric_limits<float>::infinity(), "00:00.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToTimeString(c.seconds), c.text) << c.seconds;
}

TEST(TimeText, ANewBestTimeIsOneThatShowsFaster) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float best, run;
    bool new_best;
  } cases[] = {
      {0, 20, true},                                     // never finished
      {20.01f, 20.0f, true},   {20.0f, 19.996f, false},  // both show 00:20.00
      {20.004f, 20.0f, false}, {20.0f, 20.0f, false},
      {19.0f, 20.0f, false},   {60.004f, 59.999f, false},  // 01:00.00 either way, across the carry
      {-1, 20, true},                                      // a damaged record
      {nan, 20, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsNewBestTime(c.best, c.run), c.new_best) << c.best << " against " << c.run;
}

}  // namespace
}  // namespace tolvane
