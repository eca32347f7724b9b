#pragma once
// Times as the player sees them: "mm:ss.hh" (whole minutes, seconds, hundredths).
#include <string>

namespace tolvane {

// Rounds to the nearest hundredth first, so that a carry reaches the seconds and minutes
// (9.996 s is "00:10.00", never "00:09.100"). Minutes take more digits past 99. A negative or
// non-finite time shows as zero.
std::string FloatToTimeString(float seconds);

}  // namespace tolvane
