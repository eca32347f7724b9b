#pragma once
// Every preference key the game keeps, with its type. All code reads and writes preferences through
// these keys; an absent key reads 0, 0.0 or "".
#include <array>
#include <string>
#include <string_view>

#include "platform/storage.h"

namespace tolvane {

struct IntKey {
  std::string_view name;
};
struct FloatKey {
  std::string_view name;
};
struct TextKey {
  std::string_view name;
};

namespace keys {
// Saved data and progress.
inline constexpr IntKey NewVersion{"NewVersion"};
inline constexpr IntKey CharacterCreated{"CharacterCreated"};
inline constexpr IntKey LastLevelOpened{"LastLevelOpened"};
inline constexpr IntKey TotalScore{"TotalScore"};
inline constexpr FloatKey TotalAirTime{"TotalAirTime"};
inline constexpr TextKey VantleID{"VantleID"};
inline constexpr IntKey Registered{"Registered"};
inline constexpr IntKey ShowBadge{"ShowBadge"};
inline constexpr IntKey rate{"rate"};
inline constexpr IntKey social{"social"};
inline constexpr IntKey mobileAd{"mobileAd"};
// Daily reward and bonus.
inline constexpr IntKey DaysInRow{"DaysInRow"};
inline constexpr TextKey LastOpened{"LastOpened"};
inline constexpr IntKey FirstTimeBonus{"FirstTimeBonus"};
// The title's days in a row. Its own count: sharing the level's reward days would skip their colours.
inline constexpr IntKey BonusDaysInRow{"BonusDaysInRow"};
inline constexpr IntKey LastOpened_Year{"LastOpened_Year"};
inline constexpr IntKey LastOpened_Month{"LastOpened_Month"};
inline constexpr IntKey LastOpened_Day{"LastOpened_Day"};
inline constexpr IntKey LastOpened_Hours{"LastOpened_Hours"};
inline constexpr IntKey LastOpened_Minutes{"LastOpened_Minutes"};
inline constexpr IntKey LastOpened_Seconds{"LastOpened_Seconds"};
// Sound.
inline constexpr IntKey MusicMuted{"MusicMuted"};
inline constexpr IntKey SoundMuted{"SoundMuted"};
// The desktop: the ghost of the best run hidden (1), the game started fullscreen (1).
inline constexpr IntKey GhostOff{"GhostOff"};
inline constexpr IntKey Fullscreen{"Fullscreen"};
// Sign-in.
inline constexpr IntKey GoogleAutoLogin{"GoogleAutoLogin"};
inline constexpr IntKey FirstGoogleAutoLogin{"FirstGoogleAutoLogin"};
inline constexpr IntKey FacebookAutoLogin{"FacebookAutoLogin"};
// Achievements reported.
inline constexpr IntKey ach_rookie{"ach_rookie"};
inline constexpr IntKey ach_skilled{"ach_skilled"};
inline constexpr IntKey ach_advanced{"ach_advanced"};
inline constexpr IntKey ach_expert{"ach_expert"};
inline constexpr IntKey ach_safety{"ach_safety"};
inline constexpr IntKey ach_fidget_spinner{"ach_fidget_spinner"};
inline constexpr IntKey ach_flashy{"ach_flashy"};
inline constexpr IntKey ach_hatman{"ach_hatman"};
}  // namespace keys

// The version of the saved data this build writes; another stored value erases progress once.
inline constexpr int kDataVersion = 20;

// Checks the stored values of the game's keys once, at start: a value of another type than its
// key's, or out of the key's range, gets one warning and is removed, so that the key reads its
// default.
void CheckPreferenceValues(tv::Preferences& p);

inline int Get(const tv::Preferences& p, IntKey k) {
  return p.get_int(k.name);
}
inline float Get(const tv::Preferences& p, FloatKey k) {
  return p.get_float(k.name);
}
inline std::string Get(const tv::Preferences& p, TextKey k) {
  return p.get_string(k.name);
}
inline void Set(tv::Preferences& p, IntKey k, int v) {
  p.set_int(k.name, v);
}
inline void Set(tv::Preferences& p, FloatKey k, float v) {
  p.set_float(k.name, v);
}
inline void Set(tv::Preferences& p, TextKey k, std::string_view v) {
  p.set_string(k.name, v);
}

}  // namespace tolvane
