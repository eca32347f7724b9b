/*
 * Runs the title screen: builds its scene, opens its popups one at a time and keeps the daily
 * streak. BuildTitleScene lays out the canvas and attaches a MainMenuManager, whose on_create
 * finds or makes the hub, fills the popup templates from the Kinds table and starts the delayed
 * streak check. A popup request goes through Request, which shows it at once or parks it in
 * WaitTurn until Closing has removed the one before and advanced the turn counter. PopupActive,
 * PopupJustClosed and CurrentPopupTurn carry that hand-over between frames. Streak dates are
 * stored as calendar parts and turned into ticks for comparison by the date functions near the
 * top.
 */
#include "screens/main_menu_manager.h"

#include <algorithm>
#include <cstdlib>

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "game/level_state.h"
#include "game/preference_keys.h"
#include "game/tags.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "hub/manager_scene.h"
#include "online/facebook_manager.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/pad_control.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/credits.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"

namespace tolvane {

namespace {

using namespace ui;
namespace pal = ui::palette;

constexpr long long kTicksPerSecond = 10'000'000LL;
constexpr long long kTicksPerDay = 24 * kTicksPerHour;
// BuildDaily makes the entries Day1 to Day5 from this count and FillDaily looks them up by the
// same names, so both follow when it changes. The entry spacing in BuildDaily is worked out for
// five.
constexpr int kUnmaxedDays = 5;

// Gives nullptr both when the path leads nowhere and when the node there has no text, so callers
// test the result once.
tv::TextWidget* TextAt(tv::Node& root, const char* path) {
  tv::Node* n = root.find(path);
  return n ? n->get<tv::TextWidget>() : nullptr;
}

// A path that isn't found is passed over silently, so a renamed part shows up as a popup that
// stops changing, not as an error.
void Show(tv::Node& root, const std::string& path, bool visible) {
  if (tv::Node* n = root.find(path)) n->set_active(visible);
}

// The names given to the parts here are what the fill functions look up, as in
// "Placeholder/Award/Amount"; rename a part in both places. The "0" and the empty text stand only
// until Request fills the popup.
void BuildAward(tv::Node& root) {
  tv::Node& panel = popup_look::Frame(root, "You got a reward!", 620, "CloseButton");
  tv::Node& award = Box(panel, "Award", {{0.5f, 0.5f}, {0, 40}, {400, 130}});
  tv::Node& icon = Box(award, "Icon", {{0, 0.5f}, {70, 0}, {110, 110}});
  AddImage(icon, "IconGift", pal::kOrange);
  Label(award, "Amount", {{0.5f, 0.5f}, {60, 0}, {260, 120}}, "0", 90, pal::kOrange);
  popup_look::Body(panel, "InfoText", "", -150, 110);
}

void BuildInfo(tv::Node& root) {
  tv::Node& panel = popup_look::Frame(root, "Good to know", 520, "CloseButton");
  popup_look::Body(panel, "InfoText", "", -150, 260);
}

void BuildInvite(tv::Node& root) {
  tv::Node& panel = popup_look::Frame(root, "Ride with friends", 560, "CloseButton");
  popup_look::Body(panel, "Text",
                   "Tell your friends about Tolvane and compare your best rides on every level!", -160);
}

void BuildRate(tv::Node& root) {
  tv::Node& panel = popup_look::Frame(root, "Enjoying Tolvane?", 560, "CloseButton");
  popup_look::Body(panel, "Text",
                   "Thank you for riding! Tell us what you think, it helps us build more levels.", -160);
}

// A streak of days in a row: one entry per day up to the fifth, then one panel for the days after.
// It shows the streak and grants nothing, so it promises nothing; its days look like those of the
// daily reward in a level.
void BuildDaily(tv::Node& root) {
  tv::Node& panel = popup_look::Frame(root, "Daily streak", 720, "CloseButton");
  popup_look::Body(panel, "Text", "Ride every day to keep your streak going. Come back tomorrow!", -150, 90);
  tv::Node& holder = Box(panel, "AwardHolder", {{0.5f, 0.5f}, {0, -10}, {900, 240}});
  tv::Node& maxed = Panel(holder, "Maxed", {{0.5f, 0.5f}, {0, 0}, {560, 220}}, {1.0f, 0.93f, 0.62f, 1});
  tv::Node& star = Box(maxed, "Star", {{0, 0.5f}, {110, 0}, {140, 140}});
  AddImage(star, "IconStar", pal::kGold);
  Label(maxed, "Day", {{0.5f, 0.5f}, {70, 28}, {340, 100}}, "DAY 6", 80, pal::kOrange);
  Label(maxed, "Note", {{0.5f, 0.5f}, {70, -55}, {340, 60}}, "IN A ROW!", 38, pal::kMuted);
  // The popup starts in its five-day form; FillDaily decides between this panel and the row of
  // days.
  maxed.set_active(false);
  tv::Node& unmaxed = Box(holder, "Unmaxed", {{0.5f, 0.5f}, {0, 0}, {900, 240}});
  for (int day = 1; day <= kUnmaxedDays; ++day) {
    // Centres the row on day 3: day 1 lands at -350, day 3 at 0 and day 5 at 350. Entries 155 wide
    // at steps of 175 leave gaps of 20 and span 855 of the holder's 900.
    float x = (static_cast<float>(day) - 3) * 175;
    tv::Node& entry = Panel(unmaxed, fmt::format("Day{}", day), {{0.5f, 0.5f}, {x, 0}, {155, 210}},
                            {0.93f, 0.95f, 0.98f, 1});
    tv::Node& icon = Box(entry, "IconHolder", {{0.5f, 0.5f}, {0, -20}, {100, 100}});
    AddImage(icon, "IconStar", pal::kGold);
    Label(entry, "Amount", {{0.5f, 1}, {0, -32}, {150, 50}}, fmt::format("Day {}", day), 34);
    // The lock and the checkmark cover the same spot as the star. Both start hidden, and FillDaily
    // shows at most one of them in an entry.
    tv::Node& locked = Box(entry, "Locked", {{0.5f, 0.5f}, {0, -20}, {100, 100}});
    AddImage(locked, "Circle", {0.42f, 0.45f, 0.55f, 1});
    AddImage(Box(locked, "LockIcon", {{0.5f, 0.5f}, {0, 0}, {56, 56}}), "IconLock");
    locked.set_active(false);
    tv::Node& check = Box(entry, "Checkmark", {{0.5f, 0.5f}, {0, -20}, {100, 100}});
    AddImage(check, "Circle", pal::kGreen);
    AddImage(Box(check, "CheckIcon", {{0.5f, 0.5f}, {0, 0}, {64, 64}}), "IconCheck");
    check.set_active(false);
  }
  tv::Node& share = MakeButton(panel, "ShareButton", {{0.5f, 0}, {0, 110}, {420, 120}},
                               {"Pill", pal::kBlue, "", "", "SHARE", 44});
  tv::Node& share_icon = Box(share, "IconHolder", {{0, 0.5f}, {70, 0}, {70, 70}});
  AddImage(share_icon, "IconShare");
  // The button looks like every other one; pressed with no one to share with, this note above it
  // says why instead.
  Label(share, "Overlay", {{0.5f, 1}, {0, 34}, {860, 46}}, "", 30, pal::kMuted).set_active(false);
}

void SetAmount(tv::Node& popup, const char* path, int amount) {
  if (tv::TextWidget* t = TextAt(popup, path)) t->text = std::to_string(amount);
}

void SetInfo(tv::Node& popup, const std::string& text) {
  if (tv::TextWidget* t = TextAt(popup, "Placeholder/InfoText")) t->text = text;
}

// Days from 1 January 1970 of a civil date, and back (proleptic Gregorian calendar).
long long DaysFromCivil(long long y, long long m, long long d) {
  // Counts the year from March, so that a leap day falls at the year's end and doesn't shift the
  // months after it. January and February therefore belong to the year before: 1 January 1970 is
  // worked out in year 1969.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Division rounds toward zero, so negative years are moved
  // down by 399 first to land in the right era and keep yoe within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Day of the March-based year, 0 for 1 March. For 1 January it is (153 * 10 + 2) / 5 + 0 = 306.
  // The day is simply added on, so 31 February isn't refused but runs on into March.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1 January 1970: era 4 gives 584388, doe is 135080, and together they make 719468, which
  // the subtraction brings to 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and the same care for negative
// days. Day 0 gives era 4, year 369 of the era and day 306 of that year, which comes out as 1
// January 1970.
void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes out the leap days gathered so far before dividing by 365; otherwise the last days of a
  // long span would be counted into the following year.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the March-based year before, so the civil year is one
  // higher for them.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Days from 1 January of the year 1 to 1 January 1970.
constexpr long long kDaysToUnixEpoch = 719162;

}  // namespace

// Whatever is left below a whole second is dropped, so ticks come back unchanged from
// TicksOfLocalTime only when they are a multiple of kTicksPerSecond. Meant for counts from zero
// up: with a negative one the remainder, and so the hours, would be negative too. Zero is midnight
// on 1 January of the year 1.
LocalTime LocalTimeOfTicks(long long ticks) {
  long long seconds = ticks / kTicksPerSecond;
  long long days = seconds / 86400, rest = seconds % 86400;
  LocalTime t;
  CivilFromDays(days - kDaysToUnixEpoch, t.year, t.month, t.day);
  t.hours = static_cast<int>(rest / 3600);
  t.minutes = static_cast<int>(rest % 3600 / 60);
  t.seconds = static_cast<int>(rest % 60);
  return t;
}

// Does no range check of its own; CheckDailyBonus tests the month and day before calling it.
// Adding the epoch offset moves the day count from 1970 back to the year 1, where ticks start.
long long TicksOfLocalTime(const LocalTime& t) {
  long long days = DaysFromCivil(t.year, t.month, t.day) + kDaysToUnixEpoch;
  long long seconds = days * 86400 + t.hours * 3600LL + t.minutes * 60LL + t.seconds;
  return seconds * kTicksPerSecond;
}

// Every kind of the title's popups, once. Adding a kind is one entry here.
const std::vector<MainMenuManager::Kind>& MainMenuManager::Kinds() {
  // Built on the first call and not changed afterwards, so the pointers FindKind hands out stay
  // valid. An entry without a fill function, such as "invite", shows its built text as it is;
  // Request checks for that.
  static const std::vector<Kind> kinds = {
      {"award", "AwardPopup", BuildAward,
       [](MainMenuManager&, tv::Node& popup, const std::string& info, int amount) {
         SetAmount(popup, "Placeholder/Award/Amount", amount);
         SetInfo(popup, info);
       }},
      {"info", "InfoPopup", BuildInfo,
       [](MainMenuManager&, tv::Node& popup, const std::string& info, int) { SetInfo(popup, info); }},
      {"invite", "InvitePopup", BuildInvite},
      {"rate", "RatePopup", BuildRate},
      // The day travels as the information text, so that a popup that waits shows the same day.
      {"daily", "DailyBonusPopup", BuildDaily,
       [](MainMenuManager& mm, tv::Node& popup, const std::string& info, int) {
         // The text was made from a number by DailyBonusPopup. Text that isn't a number would read
         // as 0, which FillDaily raises to day 1.
         mm.FillDaily(popup, std::atoi(info.c_str()));
       }},
  };
  return kinds;
}

// Matches the whole name exactly; an unknown name gives nullptr, which callers must test.
const MainMenuManager::Kind* MainMenuManager::FindKind(std::string_view type) {
  for (const Kind& kind : Kinds())
    if (kind.name == type) return &kind;
  return nullptr;
}

// An unknown type gives an empty template, which Request treats as a missing popup. The animator
// goes on the root because Closing looks for it there to play the closing animation.
tv::Template MenuPopupTemplate(std::string_view type) {
  const MainMenuManager::Kind* kind = MainMenuManager::FindKind(type);
  if (!kind) return {};
  auto build = kind->build;
  return [build](tv::Node& root) {
    root.add<tv::RectTransform>().stretch();
    build(root);
    popup_look::AddAnimator(root);
  };
}

// Uses the hub already in the scene, or makes one from HubTemplate. With neither, _gm stays null:
// the streak and the popups still work, while Play and the hub's screens do nothing.
void MainMenuManager::on_create() {
  tv::Engine& e = engine();
  if (e.find_by_tag(tags::GameManager)) {
    _gm = GameManager::gm;
  } else if (HubTemplate) {
    tv::Node& hub = e.instantiate(HubTemplate, nullptr, {}, 0, "GameManager");
    _gm = hub.get<GameManager>();
  }
  if (_gm && _gm->_mm) _gm->_mm->CurrentArrayName = "menu";
  if (_gm) {
    LevelMenuCanvas = _gm->LevelMenuCanvas;
    SettingsCanvas = _gm->SettingsCanvas;
    ShopCanvas = _gm->ShopCanvas;
  }
  // Writes over templates already stored under these names, so a replacement has to be put in
  // after this runs.
  for (const Kind& kind : Kinds()) Templates[std::string(kind.name)] = MenuPopupTemplate(kind.name);
  // A clock set beforehand is kept. Otherwise the hub's clock is looked up anew on each call, so
  // one set later is picked up too, and the weak reference lets the call fall back to
  // LocalTicksNow once the hub is gone.
  if (!Now) {
    tv::Weak<tv::Node> hub(_gm ? &_gm->node() : nullptr);
    Now = [hub] {
      if (tv::Node* h = hub.get())
        if (auto* ppm = h->get<PopupsManager>(); ppm && ppm->Now) return ppm->Now();
      return LocalTicksNow();
    };
  }
  // Started before the return below, so that the streak is counted even without a hub.
  start_routine(DelayedBonusCheck());
  if (!_gm) return;
  _gm->LevelState = level_state::Menu;
  // The level's screens stay with the level.
  for (tv::Node* canvas :
       {_gm->DrawingCanvas, _gm->GameplayCanvas, _gm->PauseCanvas, _gm->CompletedCanvas, _gm->EndingCanvas})
    if (canvas) canvas->set_active(false);
  // on_destroy goes through this weak reference, since the plain _gm pointer can't tell whether
  // the hub still exists.
  hub_ = tv::Weak<tv::Node>(&_gm->node());
  if (MainMenuCanvas) {
    music_icon_ = MainMenuCanvas->find("Switches/Music/Icon");
    sound_icon_ = MainMenuCanvas->find("Switches/Sound/Icon");
    if (music_icon_) _gm->MusicIcons.push_back(music_icon_);
    if (sound_icon_) _gm->SoundIcons.push_back(sound_icon_);
  }
  // Comes after the title's icons have joined the hub's lists, so that a refresh of those lists
  // can include them.
  if (_gm->_mm) _gm->_mm->ChangeAllIcons();
  if (_gm->_som) _gm->_som->ChangeAllIcons();
}

void MainMenuManager::on_start() {
  // A hub made here has just set its own state.
  if (_gm) _gm->LevelState = level_state::Menu;
}

void MainMenuManager::on_update() {
  // A screen of the hub opened over the title (settings, shop, level list, credits) stands alone:
  // the title's buttons and switches would otherwise show round its edges.
  if (MainMenuCanvas && _gm) {
    const std::string& state = _gm->LevelState;
    const bool covered = state == level_state::Settings || state == level_state::Shop ||
                         state == level_state::Levels || state == level_state::Credits;
    // Only a part whose state differs from the wanted one is touched, so nothing is switched on
    // frames without a change. The names must match the canvas children made in BuildTitleScene.
    for (const char* part : {"Buttons", "Switches", "Version"})
      if (tv::Node* n = MainMenuCanvas->find_child(part); n && n->active_self() == covered)
        n->set_active(!covered);
  }
  // The back key closes the title's popup (the hub's back key leaves it alone meanwhile).
  tv::Input& in = engine().input();
  // PopupActive stays true until the closing animation has ended, and this branch returns. The
  // Continue press that closes a popup, or another one during its animation, therefore can't also
  // start a level.
  if (PopupActive) {
    // Back closes the title's popup, and so do Space and Return, as a dialog's OK.
    if ((engine().platform() != "webgl" && in.button_went_down("Back")) || in.button_went_down("Continue"))
      ClosePopup();
    return;
  }
  // Space or Return plays, as on the level's own screens, unless a question lies over the title.
  // With the highlight shown by the arrow keys, Continue is the highlighted button's (the pad
  // control presses it).
  const bool hub_popup = _gm && _gm->_ppm && _gm->_ppm->CurrentPopup;
  const auto* pad = engine().module<tv::PadControl>();
  if (pad && pad->keys_focus_shown()) return;
  if (!hub_popup && _gm && _gm->LevelState == level_state::Menu && in.button_went_down("Continue")) Play();
}

void MainMenuManager::on_destroy() {
  // The switches go with the scene; the hub must not keep pointing at them. The icons may be gone
  // already, so they are only compared, never read.
  tv::Node* hub = hub_.get();
  GameManager* gm = hub ? hub->get<GameManager>() : nullptr;
  if (!gm) return;
  std::erase(gm->MusicIcons, music_icon_);
  std::erase(gm->SoundIcons, sound_icon_);
}

tv::Routine MainMenuManager::DelayedBonusCheck() {
  co_await tv::wait_seconds(0.5f);
  CheckDailyBonus();
}

// Works with spans of 24 hours since the last counted visit, not with calendar days. After a visit
// on Monday at 20:00, Tuesday 19:00 changes nothing, Tuesday 21:00 adds a day, and Wednesday 21:00
// starts again at 1 if Tuesday was missed.
void MainMenuManager::CheckDailyBonus() {
  tv::Preferences& p = engine().prefs();
  long long now = Now();
  // The saved visit has no fraction of a second, so the present time is cut to whole seconds too
  // before the two are compared.
  now -= now % kTicksPerSecond;
  long long gap = 0;
  const bool had_bonus = Get(p, keys::FirstTimeBonus) != 0;
  if (Get(p, keys::FirstTimeBonus) == 1) {
    LocalTime last{Get(p, keys::LastOpened_Year),    Get(p, keys::LastOpened_Month),
                   Get(p, keys::LastOpened_Day),     Get(p, keys::LastOpened_Hours),
                   Get(p, keys::LastOpened_Minutes), Get(p, keys::LastOpened_Seconds)};
    // Keeps impossible months and days out of the date arithmetic. Three days is beyond the
    // two-day limit below, so the streak restarts at 1.
    if (last.month < 1 || last.month > 12 || last.day < 1 || last.day > 31) {
      tv::warningf("daily bonus: the last visit {}-{}-{} is no date; counting it as long ago", last.year,
                   last.month, last.day);
      gap = 3 * kTicksPerDay;
    } else {
      // The distance counts in either direction: a clock put back by three hours gives a gap of
      // three hours, not a negative one.
      gap = std::llabs(now - TicksOfLocalTime(last));
    }
  }
  // A first visit also has a gap of 0; had_bonus lets it through to be counted.
  if (gap < kTicksPerDay && had_bonus) return;
  Set(p, keys::FirstTimeBonus, 1);
  // Exactly two days still continues the streak; one second more resets it. A first visit, with
  // its gap of 0, adds one to the stored count.
  int days = gap <= 2 * kTicksPerDay ? Get(p, keys::BonusDaysInRow) + 1 : 1;
  Set(p, keys::BonusDaysInRow, days);
  // One daily popup a day: when the first level will give today's colour, the streak counts on
  // without a popup of its own.
  if (!(_gm && _gm->_ppm && _gm->_ppm->DailyRewardDue())) DailyBonusPopup(days);
  // Reached only when a day was counted, so the saved time is that of the last counted visit.
  // Saving it on every visit would let someone who plays every few hours never reach the 24-hour
  // gap.
  LocalTime t = LocalTimeOfTicks(now);
  Set(p, keys::LastOpened_Year, t.year);
  Set(p, keys::LastOpened_Month, t.month);
  Set(p, keys::LastOpened_Day, t.day);
  Set(p, keys::LastOpened_Hours, t.hours);
  Set(p, keys::LastOpened_Minutes, t.minutes);
  Set(p, keys::LastOpened_Seconds, t.seconds);
}

void MainMenuManager::AwardPopup(std::string infoText, int awardAmount) {
  Request("award", std::move(infoText), awardAmount);
}
void MainMenuManager::InfoPopup(std::string infoText) {
  Request("info", std::move(infoText), 0);
}
void MainMenuManager::InvitePopup() {
  Request("invite", "", 0);
}
void MainMenuManager::RatePopup() {
  Request("rate", "", 0);
}
void MainMenuManager::DailyBonusPopup(int day) {
  Request("daily", std::to_string(std::max(day, 1)), 0);
}

// Shows the popup now, or waits for the next turn if one is open. With A open at turn 0, requests
// B and C both wait for turn 1; whichever resumes first is shown, and the other comes back here,
// finds PopupActive set and waits for turn 2.
void MainMenuManager::Request(std::string type, std::string infoText, int amount) {
  if (PopupActive) {
    start_routine(WaitTurn(std::move(type), std::move(infoText), amount, CurrentPopupTurn + 1));
    return;
  }
  const Kind* kind = FindKind(type);
  auto found = Templates.find(type);
  // A request that can't be shown is logged and dropped. PopupActive is still false at this point,
  // so later requests aren't held up by it.
  if (!kind || found == Templates.end() || !found->second || !PopupCanvas) {
    tv::warningf("main menu: no popup of the kind \"{}\"", type);
    return;
  }
  tv::Node& popup = engine().instantiate(found->second, PopupCanvas, {}, 0, std::string(kind->popup_name));
  shown_ = tv::Weak<tv::Node>(&popup);
  // Set before the popup is filled, so that a request made from then on queues up behind this one.
  PopupActive = true;
  if (kind->fill) kind->fill(*this, popup, infoText, amount);
  // The click handler may run after this component is gone, so it holds a weak reference and does
  // nothing in that case.
  tv::Weak<MainMenuManager> me(this);
  if (tv::Node* close = popup.find("Placeholder/CloseButton"))
    if (tv::Button* b = ButtonOf(*close))
      b->on_click.connect([me] {
        if (MainMenuManager* mm = me.get()) mm->ClosePopup();
      });
}

// Takes its strings by value because the routine lives on after the caller has returned. The
// comparison is "at least", so a waiter still goes on if the counter has moved past its turn.
tv::Routine MainMenuManager::WaitTurn(std::string type, std::string infoText, int amount, int turn) {
  auto turn_came = [this, turn] { return CurrentPopupTurn >= turn; };
  co_await tv::wait_until(turn_came);
  Request(std::move(type), std::move(infoText), amount);
}

void MainMenuManager::ClosePopup() {
  if (PopupJustClosed || !shown_) return;
  // Stays set until Closing ends, so that pressing the close button and the back key together
  // starts one closing routine and advances the turn once.
  PopupJustClosed = true;
  const std::string& name = shown_->name();
  // Compares the names that Request gave the popup from the Kinds table; a popup_name changed
  // there changes the sound chosen here.
  play_sound(name == "AwardPopup" || name == "DailyBonusPopup" ? "PurchaseSFX" : "UISFX");
  start_routine(Closing(shown_));
}

// The popup can vanish during the waits, so it and its animator are held weakly and looked up
// again after them. Without an animator the popup is destroyed straight away.
tv::Routine MainMenuManager::Closing(tv::Weak<tv::Node> popup) {
  if (tv::Node* p = popup.get()) popup_look::TakeNoMorePresses(*p);
  tv::Weak<tv::Animator> animator(popup ? popup->get<tv::Animator>() : nullptr);
  if (animator) {
    animator->set_bool("Close", true);
    // Waits first for the closing state itself: until it is entered, normalized_time belongs to
    // the state before and could already have reached 1, which would cut the animation off.
    auto closing = [animator] { return !animator || animator->is_in_state("PopupClose"); };
    co_await tv::wait_until(closing);
    auto played = [animator] { return !animator || animator->normalized_time() >= 1; };
    co_await tv::wait_until(played);
  }
  if (tv::Node* p = popup.get()) engine().destroy(*p);
  shown_.reset();
  // The turn and both flags change without a wait between them, so a waiting request that sees its
  // turn come also finds PopupActive cleared.
  ++CurrentPopupTurn;
  PopupActive = false;
  PopupJustClosed = false;
}

// On day 3, entries 1 and 2 get a checkmark in place of the star, 3 is tinted, and 4 and 5 are
// locked. Day 5 still uses the row; from day 6 the single panel shows the number instead.
void MainMenuManager::FillDaily(tv::Node& popup, int day) {
  if (day < 1) day = 1;
  const bool maxed = day > kUnmaxedDays;
  Show(popup, "Placeholder/AwardHolder/Maxed", maxed);
  Show(popup, "Placeholder/AwardHolder/Unmaxed", !maxed);
  if (maxed) {
    if (tv::TextWidget* t = TextAt(popup, "Placeholder/AwardHolder/Maxed/Day"))
      t->text = "DAY " + std::to_string(day);
  } else {
    for (int n = 1; n <= kUnmaxedDays; ++n) {
      if (n == day) continue;
      std::string entry = "Placeholder/AwardHolder/Unmaxed/Day" + std::to_string(n);
      if (day < n) Show(popup, entry + "/Locked", true);
      if (n < day) {
        Show(popup, entry + "/Checkmark", true);
        Show(popup, entry + "/IconHolder", false);
      }
    }
    // Today's entry stands out.
    if (tv::Node* today = popup.find("Placeholder/AwardHolder/Unmaxed/Day" + std::to_string(day)))
      if (auto* face = today->get<tv::ImageWidget>()) face->color = {1.0f, 0.93f, 0.62f, 1};
  }
  // The note shows only once a press found no one to share with.
  Show(popup, "Placeholder/ShareButton/Overlay", false);
  // Where sharing isn't possible the button goes and the panel is shortened by its row, so that no
  // empty space is left.
  if (!popup_look::CanShareDaily(engine())) {
    Show(popup, "Placeholder/ShareButton", false);
    popup_look::ShortenPanel(popup, "AwardHolder", popup_look::kShareRow);
  }
  if (tv::Node* share = popup.find("Placeholder/ShareButton"))
    if (tv::Button* b = ButtonOf(*share)) {
      // The handler can outlive the hub, the popup or this component, so all three are held weakly
      // and checked when the button is pressed. The connection is tested at that moment too, so
      // signing in while the popup is open counts.
      tv::Weak<tv::Node> hub(_gm ? &_gm->node() : nullptr);
      tv::Weak<tv::Node> shown(&popup);
      tv::Engine* engine = &this->engine();
      tv::Weak<MainMenuManager> self(this);
      b->on_click.connect([self, hub, shown, engine] {
        if (MainMenuManager* me = self.get()) me->play_sound("UISFX");
        tv::Node* h = hub.get();
        GameManager* gm = h ? h->get<GameManager>() : nullptr;
        if (gm && gm->FacebookConnected && gm->_fbm) {
          gm->_fbm->ShareDailyReward();
          return;
        }
        tv::Node* p = shown.get();
        tv::Node* note = p ? p->find("Placeholder/ShareButton/Overlay") : nullptr;
        if (!note) return;
        if (auto* text = note->get<tv::TextWidget>()) text->text = popup_look::NoShareReason(*engine);
        note->set_active(true);
      });
    }
}

void MainMenuManager::play_sound(const char* name) {
  if (_gm && _gm->_som) _gm->_som->PlaySfx(name);
}

void MainMenuManager::Play() {
  // A second press while the loading screen is at work is ignored, so it neither repeats the sound
  // nor picks another scene.
  if (!_gm || LoadingScreenManager::SceneChangeUnderWay(engine())) return;
  play_sound("UISFX");
  LoadingScreenManager::LoadScene(engine(), ManagerScene::ChooseScene(engine(), _gm));
}

void MainMenuManager::OpenLevels() {
  if (_gm && _gm->_lui) _gm->_lui->OpenLevelsMenu();
}

void MainMenuManager::OpenShop() {
  if (_gm && _gm->_lui) _gm->_lui->OpenShop();
}

void MainMenuManager::OpenSettings() {
  if (_gm && _gm->_lui) _gm->_lui->OpenSettings();
}

void MainMenuManager::Quit() {
  play_sound("UISFX");
  // Writes the preferences out before asking the engine to quit, so that the streak and other
  // settings aren't left to the shutdown.
  engine().flush_preferences();
  engine().quit(0);
}

bool LoadTitle(tv::Engine& engine) {
  int title = engine.scenes().build_index_of(kTitleSceneName);
  // Leaves before the game is touched: in a build without a title, a paused level stays paused.
  if (title < 0) return false;
  if (GameManager* gm = GameManager::gm) {
    if (gm->Paused && gm->_lui) gm->_lui->Resume();
    if (gm->_som) gm->_som->PlayUISfx();
  }
  return LoadingScreenManager::LoadScene(engine, title);
}

void BuildTitleScene(tv::Scene& scene, tv::Template hub_template) {
  tv::Engine& e = scene.engine();
  const std::string& platform = e.platform();
  const bool desktop = platform != "android" && platform != "ios" && platform != "webgl";

  tv::Node& canvas = Screen(scene.root(), "MainMenuCanvas", 5);
  AddImage(Fill(canvas, "Sky"), "", {0.36f, 0.62f, 0.93f, 1});
  // A landscape that says what the game is about: hills to ride over, clouds above, clear of the
  // name (white letters over a white cloud would vanish).
  for (auto [x, y, w] :
       {std::tuple{-780.0f, 230.0f, 380.0f}, {760.0f, 120.0f, 300.0f}, {-640.0f, -60.0f, 220.0f}}) {
    tv::Node& cloud = Box(canvas, "Cloud", {{0.5f, 0.5f}, {x, y}, {w, w * 0.55f}});
    AddImage(cloud, "CloudBig", {1, 1, 1, 0.9f});
  }
  for (auto [x, w, shade] : {std::tuple{-560.0f, 1100.0f, 0.42f}, {480.0f, 1300.0f, 0.36f}}) {
    tv::Node& hill = Box(canvas, "Hill", {{0.5f, 0}, {x, 170}, {w, 420}});
    AddImage(hill, "Hill", {shade, 0.72f, 0.40f, 1});
  }

  tv::Node& logo = Box(canvas, "Logo", {{0.5f, 1}, {0, -185}, {1400, 260}});
  // The dark, half-clear copy is a shadow, offset by 6 to the right and down. It is added before
  // the white name so that it lies beneath it.
  Label(logo, "Name", {{0.5f, 0.5f}, {6, -6}, {1400, 220}}, "TOLVANE", 200, {0.12f, 0.2f, 0.42f, 0.35f});
  Label(logo, "Name", {{0.5f, 0.5f}, {0, 0}, {1400, 220}}, "TOLVANE", 200, pal::kWhite);
  Label(logo, "Tagline", {{0.5f, 0}, {0, -40}, {1400, 70}}, "Draw the way. Ride it home.", 52,
        {1, 1, 1, 0.92f});
  auto& logo_in = logo.add<UIFlyIn>();
  // Repeats the position the logo's box was given above; move both together, or the logo will fly
  // in to the old place. The same goes for the buttons further down.
  logo_in.EndPos = {0, -185};
  logo_in.StartPos = {0, 200};
  logo_in.Speed = 0.18f;

  auto& mm = scene.root().add_child("MainMenuManager").add<MainMenuManager>();
  // on_create reads the hub template and the canvas, so they have to be set before it runs.
  mm.HubTemplate = std::move(hub_template);
  mm.MainMenuCanvas = &canvas;
  tv::Weak<MainMenuManager> me(&mm);
  // Turns a member function into a click handler that does nothing once the menu is gone.
  auto on = [me](void (MainMenuManager::*op)()) {
    return [me, op] {
      if (MainMenuManager* m = me.get()) (m->*op)();
    };
  };
  struct Entry {
    const char* name;
    const char* icon;
    const char* label;
    tv::Color color;
    void (MainMenuManager::*op)();
  };
  // The order here is the order on screen, from the top down.
  std::vector<Entry> entries = {
      {"Play", "IconPlay", "PLAY", pal::kGreen, &MainMenuManager::Play},
      {"Levels", "IconLevels", "LEVELS", pal::kBlue, &MainMenuManager::OpenLevels},
      {"Shop", "IconShop", "SHOP", pal::kOrange, &MainMenuManager::OpenShop},
      {"Settings", "IconSettings", "SETTINGS", pal::kPurple, &MainMenuManager::OpenSettings}};
  if (desktop) entries.push_back({"Quit", "IconClose", "QUIT", pal::kRed, &MainMenuManager::Quit});
  constexpr float kStep = 108;
  const float height = kStep * static_cast<float>(entries.size());
  tv::Node& buttons = Box(canvas, "Buttons", {{0.5f, 0.5f}, {0, -205}, {560, height}});
  // Centres the column whatever its length: four entries give a height of 432 and centres at 162,
  // 54, -54 and -162; with Quit it is 540, from 216 down to -216.
  float y = height / 2 - kStep / 2;
  for (const Entry& entry : entries) {
    const bool play = std::string_view(entry.name) == "Play";
    MakeButton(buttons, entry.name, {{0.5f, 0.5f}, {0, y}, {play ? 520.0f : 460.0f, play ? 104.0f : 88.0f}},
               {"Pill", entry.color, entry.icon, "", entry.label, play ? 52.0f : 42.0f}, on(entry.op));
    y -= kStep;
  }
  auto& buttons_in = buttons.add<UIFlyIn>();
  buttons_in.EndPos = {0, -205};
  buttons_in.StartPos = {0, -900};
  buttons_in.Speed = 0.2f;

  // The music and sound switches, top right; the hub's managers keep their icons up to date.
  tv::Node& switches = Box(canvas, "Switches", {{1, 1}, {-190, -100}, {300, 130}});
  auto toggle = [](bool music) {
    return [music] {
      // Looks the hub up at the press, because the hub may not exist yet while the scene is being
      // built; on_create can make it later.
      GameManager* gm = GameManager::gm;
      if (!gm) return;
      if (music && gm->_mm) gm->_mm->MuteOrUnmuteMusic();
      if (!music && gm->_som) gm->_som->MuteOrUnmuteSound();
    };
  };
  // on_create finds the icons by "Switches/Music/Icon" and "Switches/Sound/Icon", so these button
  // names must stay in step with it.
  MakeButton(switches, "Music", {{0.5f, 0.5f}, {-70, 0}, {120, 120}},
             {"RoundButton", pal::kPurple, "IconMusicOn", "", "", 40}, toggle(true));
  MakeButton(switches, "Sound", {{0.5f, 0.5f}, {70, 0}, {120, 120}},
             {"RoundButton", pal::kPurple, "IconSoundOn", "", "", 40}, toggle(false));

  Label(canvas, "Version", {{1, 0}, {-170, 40}, {300, 50}}, "v" TOLVANE_VERSION, 30, {1, 1, 1, 0.8f});

  tv::Node& popups = Screen(scene.root(), "PopupCanvas", 90);
  popups.set_tag(tags::MenuPopupCanvas);
  mm.PopupCanvas = &popups;
}

}  // namespace tolvane
