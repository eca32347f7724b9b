#include <climits>
#include <optional>

#include "game/preference_keys.h"
#include "platform/log.h"

namespace tolvane {

namespace {

constexpr IntKey kIntKeys[] = {
    keys::NewVersion,
    keys::CharacterCreated,
    keys::LastLevelOpened,
    keys::TotalScore,
    keys::Registered,
    keys::ShowBadge,
    keys::rate,
    keys::social,
    keys::mobileAd,
    keys::DaysInRow,
    keys::FirstTimeBonus,
    keys::BonusDaysInRow,
    keys::LastOpened_Year,
    keys::LastOpened_Month,
    keys::LastOpened_Day,
    keys::LastOpened_Hours,
    keys::LastOpened_Minutes,
    keys::LastOpened_Seconds,
    keys::MusicMuted,
    keys::SoundMuted,
    keys::GhostOff,
    keys::Fullscreen,
    keys::GoogleAutoLogin,
    keys::FirstGoogleAutoLogin,
    keys::FacebookAutoLogin,
    keys::ach_rookie,
    keys::ach_skilled,
    keys::ach_advanced,
    keys::ach_expert,
    keys::ach_safety,
    keys::ach_fidget_spinner,
    keys::ach_flashy,
    keys::ach_hatman,
};

struct IntRange {
  IntKey key;
  int min, max;
};

// Where a value outside the range would be read two ways (a switch tested against 1 in one place
// and against 0 in another) or would index past a table. LastLevelOpened is left out: the start-up
// names a bad one itself.
constexpr IntRange kIntRanges[] = {
    {keys::DaysInRow, 0, 5},  // the daily reward counts its days up to the fifth
    {keys::BonusDaysInRow, 0, INT_MAX},
    {keys::MusicMuted, 0, 1},
    {keys::SoundMuted, 0, 1},
    {keys::GhostOff, 0, 1},
    {keys::Fullscreen, 0, 1},
};

void drop(tv::Preferences& p, std::string_view key, std::string_view why, std::string_view fallback) {
  tv::warningf("The preference {} {}; the default {} is used", key, why, fallback);
  p.delete_key(key);
}

}  // namespace

void CheckPreferenceValues(tv::Preferences& p) {
  for (IntKey k : kIntKeys)
    if (p.has_key(k.name) && !p.find_int(k.name)) drop(p, k.name, "is not a whole number", "0");
  for (const IntRange& r : kIntRanges) {
    std::optional<int> v = p.find_int(r.key.name);
    if (v && (*v < r.min || *v > r.max))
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
