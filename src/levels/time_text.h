#pragma once
// Times as the player sees them: "mm:ss.hh" (whole minutes, seconds, hundredths).
#include <string>

namespace tolvane {

// Rounds to the nearest hundredth first, so that a carry reaches the seconds and minutes
// (9.996 s is "00:10.00", never "00:09.100"). Minutes take more digits past 99. A negative or
// non-finite time shows as zero.
std::string FloatToTimeString(float seconds);

// The time in the hundredths that FloatToTimeString shows.
long long ShownHundredths(float seconds);

// A run beats the best time only when the player can see it: its shown time is below the best's.
// A best of 0 (never finished), below 0 or not finite (a damaged record) is beaten by any run.
bool IsNewBestTime(float best, float run);

}  // namespace tolvane
