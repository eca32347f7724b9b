#include <climits>
#include <optional>

#include "game/preference_keys.h"
#include "platform/log.h"

namespace tolvane {

namespace {

struct IntRule {
  IntKey key;
  int min, max;
};

// The integer keys, with a range where a value outside it would be read two ways (a switch
// tested against 1 in one place and against 0 in another) or would index past a table.
constexpr IntRule kIntRules[] = {
    {keys::NewVersion, INT_MIN, INT_MAX},
    {keys::CharacterCreated, INT_MIN, INT_MAX},
    {keys::LastLevelOpened, INT_MIN, INT_MAX},  // the start-up names a bad one itself
    {keys::TotalScore, INT_MIN, INT_MAX},
    {keys::Registered, INT_MIN, INT_MAX},
    {keys::ShowBadge, INT_MIN, INT_MAX},
    {keys::rate, INT_MIN, INT_MAX},
    {keys::social, INT_MIN, INT_MAX},
    {keys::mobileAd, INT_MIN, INT_MAX},
    // The daily reward counts its days up to the fifth.
    {keys::DaysInRow, 0, 5},
    {keys::FirstTimeBonus, INT_MIN, INT_MAX},
    {keys::BonusDaysInRow, 0, INT_MAX},
    {keys::LastOpened_Year, INT_MIN, INT_MAX},
    {keys::LastOpened_Month, INT_MIN, INT_MAX},
    {keys::LastOpened_Day, INT_MIN, INT_MAX},
    {keys::LastOpened_Hours, INT_MIN, INT_MAX},
    {keys::LastOpened_Minutes, INT_MIN, INT_MAX},
    {keys::LastOpened_Seconds, INT_MIN, INT_MAX},
    {keys::MusicMuted, 0, 1},
    {keys::SoundMuted, 0, 1},
    {keys::GhostOff, 0, 1},
    {keys::Fullscreen, 0, 1},
    {keys::GoogleAutoLogin, INT_MIN, INT_MAX},
    {keys::FirstGoogleAutoLogin, INT_MIN, INT_MAX},
    {keys::FacebookAutoLogin, INT_MIN, INT_MAX},
    {keys::ach_rookie, INT_MIN, INT_MAX},
    {keys::ach_skilled, INT_MIN, INT_MAX},
    {keys::ach_advanced, INT_MIN, INT_MAX},
    {keys::ach_expert, INT_MIN, INT_MAX},
    {keys::ach_safety, INT_MIN, INT_MAX},
    {keys::ach_fidget_spinner, INT_MIN, INT_MAX},
    {keys::ach_flashy, INT_MIN, INT_MAX},
    {keys::ach_hatman, INT_MIN, INT_MAX},
};

void drop(tv::Preferences& p, std::string_view key, std::string_view why, std::string_view fallback) {
  tv::warningf("The preference {} {}; the default {} is used", key, why, fallback);
  p.delete_key(key);
}

}  // namespace

void CheckPreferenceValues(tv::Preferences& p) {
  for (const IntRule& r : kIntRules) {
    if (!p.has_key(r.key.name)) continue;
    std::optional<int> v = p.find_int(r.key.name);
    if (!v)
      drop(p, r.key.name, "is not a whole number", "0");
    else if (*v < r.min || *v > r.max)
      drop(p, r.key.name,
           r.max == INT_MAX ? fmt::format("is {}, below {}", *v, r.min)
                            : fmt::format("is {}, not {} to {}", *v, r.min, r.max),
           "0");
  }
  for (FloatKey k : {keys::TotalAirTime})
    if (p.has_key(k.name) && !p.find_float(k.name)) drop(p, k.name, "is not a number", "0");
  for (TextKey k : {keys::VantleID, keys::LastOpened})
    if (p.has_key(k.name) && !p.find_string(k.name)) drop(p, k.name, "is not a text", "(empty)");
}

}  // namespace tolvane
