// The title scene on the whole game: where the desktop starts, its Play, its popups and the daily
// bonus by a clock the test moves.
#include <gtest/gtest.h>

#include "audio/music_manager.h"
#include "game/preference_keys.h"
#include "game/save_files.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/pad_control.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "screens/main_menu_manager.h"
#include "screens/popups_manager.h"
#include "support/game.h"
#include "support/temp_folder.h"

namespace tolvane {
namespace {

// 1 March 2026, 12:00 local time, in ticks.
constexpr long long kSomeDay = 639'079'632'000'000'000LL;

// Runs the whole game from a temporary folder, stopping at the title scene, with the popup clock
// replaced by the field now. A test sets preferences first, then calls reach_title(), and moves
// now to let hours pass. The clock's lambda holds this object's address, so a Title must stay
// where it was built.
class Title {
 public:
  // The hub appears some frames after the start, and the clock can be replaced only once it is
  // there. With options.start off no frames are run here, and if there is no hub the game keeps
  // its own clock.
  explicit Title(tvtest::GameOptions options = {}) : game_(dir_.path(), with(options)) {
    if (options.start) game_.frames_until([&] { return game_.hub() != nullptr; }, 20);
    if (game_.hub()) game_.hub()->_ppm->Now = [this] { return now; };
  }
  // Overrides through_title whatever the caller passed, since these tests need the game to stay on
  // the title.
  static tvtest::GameOptions with(tvtest::GameOptions o) {
    o.through_title = false;
    return o;
  }
  // Every daily colour given already: the title's streak popup is the day's only daily popup.
  void colours_given() { Set(prefs(), keys::DaysInRow, 5); }
  // Waits for the manager as well as the scene's name, so that menu() can be used without a null
  // check after a true result. Gives false if the frames run out first.
  bool reach_title() {
    return game_.frames_until([&] { return game_.scene() == kTitleSceneName && menu(); });
  }
  // Looked up afresh on each call, because the manager belongs to the title scene and goes with
  // it. Null when there is no active scene or it has no such node, so callers in other scenes get
  // null and not an old pointer.
  MainMenuManager* menu() {
    tv::Scene* s = game_.engine().scenes().active_scene();
    tv::Node* n = s ? s->root().find("MainMenuManager") : nullptr;
    return n ? n->get<MainMenuManager>() : nullptr;
  }
  tv::Node* popup() { return menu() ? menu()->ShownPopup() : nullptr; }
  // Looks below the popup's Placeholder and reads the node's own flag, not its parents'. No popup
  // or no such node also gives false, so a false result does not tell a hidden part from an absent
  // one.
  bool shows(const char* path) {
    tv::Node* n = popup() ? popup()->find(std::string("Placeholder/") + path) : nullptr;
    return n && n->active_self();
  }
  // Closes the popup on screen with its close button; the effects played on the way.
  std::vector<std::string> close() {
    // Only the effects of this closing are to be returned, so the earlier ones are dropped.
    audio().clear_calls();
    tv::Node* p = popup();
    EXPECT_NE(p, nullptr);
    if (!p) return {};
    ui::ButtonOf(*p->find("Placeholder/CloseButton"))->click();
    ui::ButtonOf(*p->find("Placeholder/CloseButton"))->click();  // a second press is ignored
    // Waits for a change and not for null, because the next popup in the queue may take this one's
    // place.
    game_.frames_until([&] { return popup() != p; }, 60);
    std::vector<std::string> played;
    for (const auto& c : audio().calls())
      if (c.kind == tv::AudioCall::Kind::EffectPlay) played.push_back(c.clip);
    return played;
  }
  tv::Audio& audio() { return *game_.engine().module<tv::Audio>(); }
  tv::Preferences& prefs() { return game_.engine().prefs(); }
  // ASSERT_NE leaves only this function: with a wrong path the failure is recorded and nothing is
  // clicked, but the calling test goes on.
  void click(const char* path) {
    tv::Node* n = menu()->MainMenuCanvas->find(path);
    ASSERT_NE(n, nullptr) << path;
    ui::ButtonOf(*n)->click();
  }

  // Declared before game_ because the game is built on its path; members are destroyed in reverse,
  // so the folder also outlives the game.
  tvtest::TempFolder dir_;
  tvtest::Game game_;
  // Read through the lambda at each call, so adding ticks here moves the game's day at once.
  long long now = kSomeDay;
};

// Takes the streak from its first day through a kept day, a broken streak and visits that come too
// early, and ends with a streak beyond the list of days.
TEST(DailyBonus, CountsDaysInARowByTheLocalTime) {
  Title t;
  t.colours_given();
  ASSERT_TRUE(t.reach_title());
  MainMenuManager& menu = *t.menu();
  EXPECT_EQ(t.popup(), nullptr);
  t.game_.frames(24);  // 0.4 s
  EXPECT_EQ(t.popup(), nullptr) << "the check waits half a second";
  // With the 24 frames already run, this allows 36 at most, or 0.6 s, so the popup has to come
  // close to the half second.
  ASSERT_TRUE(t.game_.frames_until([&] { return t.popup() != nullptr; }, 12));
  EXPECT_EQ(t.popup()->name(), "DailyBonusPopup");
  EXPECT_TRUE(t.shows("AwardHolder/Unmaxed"));
  EXPECT_FALSE(t.shows("AwardHolder/Maxed"));
  EXPECT_FALSE(t.shows("AwardHolder/Unmaxed/Day1/Locked"));
  EXPECT_TRUE(t.shows("AwardHolder/Unmaxed/Day2/Locked"));
  EXPECT_FALSE(t.shows("ShareButton")) << "nothing to share with on this computer";
  t.game_.frames(1);
  EXPECT_EQ(Get(t.prefs(), keys::FirstTimeBonus), 1);
  EXPECT_EQ(Get(t.prefs(), keys::BonusDaysInRow), 1);
  // The stored date and hour are those of kSomeDay, from the replaced clock and not the
  // computer's.
  EXPECT_EQ(Get(t.prefs(), keys::LastOpened_Year), 2026);
  EXPECT_EQ(Get(t.prefs(), keys::LastOpened_Month), 3);
  EXPECT_EQ(Get(t.prefs(), keys::LastOpened_Day), 1);
  EXPECT_EQ(Get(t.prefs(), keys::LastOpened_Hours), 12);
  EXPECT_EQ(t.close(), std::vector<std::string>{"PurchaseSFX"});

  struct Step {
    double hours_later;
    int day;  // 0: no bonus
  } steps[] = {{30, 2}, {60, 1}, {10, 0}, {13.9, 0}, {0.2, 2}};
  // Hours count from the last visit that gave a bonus. 30 hours keep the streak and give day 2; 60
  // break it and give day 1. Then 10 and 13.9 make 23.9, still too early although midnight has
  // passed, and 0.2 more makes 24.1, which gives day 2.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.hours_later);
    t.now += static_cast<long long>(s.hours_later * static_cast<double>(kTicksPerHour));
    // An early visit must not move the stored time. If the visit at 10 hours did, the last step
    // would stand at only 14.1 hours and give nothing.
    int hours_before = Get(t.prefs(), keys::LastOpened_Hours);
    menu.CheckDailyBonus();
    t.game_.frames(1);
    if (s.day == 0) {
      EXPECT_EQ(t.popup(), nullptr);
      EXPECT_EQ(Get(t.prefs(), keys::LastOpened_Hours), hours_before) << "the last visit stays";
      continue;
    }
    ASSERT_NE(t.popup(), nullptr);
    EXPECT_EQ(Get(t.prefs(), keys::BonusDaysInRow), s.day);
    // The days before today are ticked off and lose their icon. On day 1 there are none, so the
    // loop does not run.
    for (int n = 1; n < s.day; ++n) {
      std::string entry = "AwardHolder/Unmaxed/Day" + std::to_string(n);
      EXPECT_TRUE(t.shows((entry + "/Checkmark").c_str())) << n;
      EXPECT_FALSE(t.shows((entry + "/IconHolder").c_str())) << n;
      EXPECT_TRUE(t.shows((entry + "/Amount").c_str())) << "a day done keeps its name: " << n;
    }
    EXPECT_FALSE(t.shows(("AwardHolder/Unmaxed/Day" + std::to_string(s.day) + "/Checkmark").c_str()));
    // Popups show one at a time, so this one has to go before the next step can expect its own.
    t.close();
  }

  // A long streak shows one panel with the day's number.
  Set(t.prefs(), keys::BonusDaysInRow, 6);
  // The last bonus was at the 0.2 hour step, so 25 hours is late enough for the next day and soon
  // enough to keep the streak: the 6 set above becomes 7.
  t.now += 25 * kTicksPerHour;
  menu.CheckDailyBonus();
  ASSERT_NE(t.popup(), nullptr);
  EXPECT_TRUE(t.shows("AwardHolder/Maxed"));
  EXPECT_FALSE(t.shows("AwardHolder/Unmaxed"));
  EXPECT_EQ(t.popup()->find("Placeholder/AwardHolder/Maxed/Day")->get<tv::TextWidget>()->text, "DAY 7");
  // The level's daily reward keeps its own days.
  EXPECT_EQ(Get(t.prefs(), keys::DaysInRow), 5);
}

// The first start: the first level gives the day's colour, so the title shows no daily popup of its
// own, but the streak counts the day.
TEST(DailyBonus, OnADayTheLevelGivesAColourTheTitleShowsNone) {
  Title t;
  ASSERT_TRUE(t.reach_title());
  // 90 frames are 1.5 s, well past the half second the check waits, so a missing popup here is a
  // decision and not a delay.
  t.game_.frames(90);
  EXPECT_EQ(t.popup(), nullptr);
  EXPECT_EQ(Get(t.prefs(), keys::BonusDaysInRow), 1);
  EXPECT_TRUE(t.game_.hub()->_ppm->DailyRewardDue()) << "the level's reward is still to come";
}

// Queues three popups behind the daily one and closes them in turn, checking that the order is
// that of the calls. The back key is then tried with a popup on screen and without one.
TEST(MainMenuPopups, OneAtATimeInTurnEachWithItsPartsAndItsSound) {
  Title t;
  t.colours_given();
  ASSERT_TRUE(t.reach_title());
  ASSERT_TRUE(t.game_.frames_until([&] { return t.popup() != nullptr; }, 60));
  MainMenuManager& menu = *t.menu();
  menu.AwardPopup("For riding", 25);
  menu.InfoPopup("Good news");
  menu.RatePopup();
  t.game_.frames(3);
  EXPECT_EQ(t.popup()->name(), "DailyBonusPopup") << "the others wait";
  t.close();
  // The next popup is given a frame to come up once the one before has gone.
  t.game_.frames(1);
  ASSERT_NE(t.popup(), nullptr);
  EXPECT_EQ(t.popup()->name(), "AwardPopup");
  EXPECT_EQ(t.popup()->find("Placeholder/Award/Amount")->get<tv::TextWidget>()->text, "25");
  EXPECT_EQ(t.popup()->find("Placeholder/InfoText")->get<tv::TextWidget>()->text, "For riding");
  EXPECT_EQ(t.close(), std::vector<std::string>{"PurchaseSFX"});
  t.game_.frames(1);
  ASSERT_NE(t.popup(), nullptr);
  EXPECT_EQ(t.popup()->name(), "InfoPopup");
  EXPECT_EQ(t.popup()->find("Placeholder/InfoText")->get<tv::TextWidget>()->text, "Good news");
  EXPECT_EQ(t.close(), std::vector<std::string>{"UISFX"});
  t.game_.frames(1);
  ASSERT_NE(t.popup(), nullptr);
  EXPECT_EQ(t.popup()->name(), "RatePopup");
  t.close();
  // The turn moves on by one for each popup closed: the daily one, the award, the info and the
  // rating make 4.
  EXPECT_EQ(menu.CurrentPopupTurn, 4);
  EXPECT_FALSE(menu.PopupActive);

  // The back key closes the title's popup and asks nothing.
  menu.InvitePopup();
  t.game_.frames(1);
  ASSERT_NE(t.popup(), nullptr);
  t.game_.engine().input().button_down("Back");
  t.game_.frames(1);
  t.game_.engine().input().button_up("Back");
  EXPECT_TRUE(t.game_.frames_until([&] { return t.popup() == nullptr; }, 60));
  // The question about quitting would appear on this canvas, so no children means the key closed
  // the title's popup and did nothing else.
  EXPECT_EQ(t.game_.hub()->PopupCanvas->child_count(), 0u);
  // Without one it asks whether to quit.
  t.game_.engine().input().button_down("Back");
  t.game_.frames(2);
  EXPECT_EQ(t.game_.hub()->_ppm->CurrentPopup.get()->name(), "confirmationPopup");
}

TEST(Title, TheDesktopStartsOnItAndPlayGoesOnAsAStartWouldThePhonesGoStraightOn) {
  struct Case {
    const char* platform;
    int created, last_opened;
    const char* scene;
  } cases[] = {
      {"linux", 0, 0, "CharacterCreator"},
      {"linux", 1, 7, "level 5"},
      {"android", 1, 7, "level 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.scene);
    // The game is not started yet, so the preferences and the save below are in place before its
    // first scene reads them.
    Title t({.platform = c.platform, .start = false});
    Set(t.prefs(), keys::NewVersion, 20);
    Set(t.prefs(), keys::CharacterCreated, c.created);
    // Four levels are finished, so level 5 is the furthest one open. The stored 7 lies beyond it,
    // and the game is expected to open level 5 instead.
    Set(t.prefs(), keys::LastLevelOpened, c.last_opened);
    LevelData done;
    done.Completed = true;
    save_levels(t.game_.engine().data(), SavedLevels(4, done));  // level 5 is open
    tvtest::take_daily_reward_now(t.game_.engine());
    bool saw_title = false;
    // Starts the game by hand, as start is off.
    t.game_.engine().scenes().load(0);
    // Run after each frame, so saw_title catches the title even when it is only passed through. It
    // stops at the title or at the wanted scene, whichever comes first.
    auto arrived = [&] {
      saw_title |= t.game_.scene() == kTitleSceneName;
      return t.game_.scene() == c.scene || t.game_.scene() == kTitleSceneName;
    };
    ASSERT_TRUE(t.game_.frames_until(arrived, 300));
    // Compared as a string_view because == on two char pointers would compare addresses. On this
    // platform the wanted scene must have come without the title, and there is no Play to press.
    if (std::string_view(c.platform) == "android") {
      EXPECT_FALSE(saw_title);
      continue;
    }
    ASSERT_TRUE(t.reach_title());
    GameManager& gm = *t.game_.hub();
    EXPECT_EQ(gm.LevelState, "menu");
    EXPECT_EQ(gm._mm->CurrentArrayName, "menu");
    EXPECT_FALSE(gm.DrawingCanvas->active_self());
    EXPECT_NE(t.menu()->MainMenuCanvas->find("Buttons/Quit"), nullptr) << "the desktop can quit";
    if (c.created == 0) {
      t.click("Buttons/Play");
      t.click("Buttons/Play");  // a double click goes once
    } else {
      // The Continue key first closes the popup over the title, as a dialog's OK, then plays.
      ASSERT_TRUE(t.game_.frames_until([&] { return t.popup() != nullptr; }, 60));
      t.game_.engine().input().button_down("Continue");
      t.game_.frames(1);
      t.game_.engine().input().button_up("Continue");
      EXPECT_TRUE(t.game_.frames_until([&] { return t.popup() == nullptr; }, 60));
      // The press that closed the popup must not also have counted as Play; a second press is
      // needed for that.
      EXPECT_EQ(t.game_.scene(), kTitleSceneName);
      t.game_.engine().input().button_down("Continue");
      t.game_.frames(1);
      t.game_.engine().input().button_up("Continue");
    }
    ASSERT_TRUE(t.game_.frames_until([&] { return t.game_.scene() == c.scene; }, 300)) << t.game_.scene();
    EXPECT_EQ(t.game_.engine().scenes().active_scene()->build_index(),
              t.game_.engine().scenes().build_index_of(c.scene));
  }
}

// The arrow keys move the title's highlight and Return chooses the highlighted button, not Play.
TEST(Title, ReturnChoosesTheButtonTheArrowKeysHighlighted) {
  struct Case {
    int downs;
    const char* state;
  } cases[] = {{3, "shop"}, {2, "levels"}, {4, "settings"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Title t;
    // With the character made, the title is what a returning player sees, and Play would open a
    // level.
    Set(t.prefs(), keys::CharacterCreated, 1);
    tvtest::take_daily_reward_now(t.game_.engine());
    ASSERT_TRUE(t.reach_title());
    // Longer than the half second before the daily check, so a popup that is due is already up and
    // can be closed. Left open, it would take the Return key.
    t.game_.frames(40);
    if (t.popup()) t.close();
    tv::Input& in = t.game_.engine().input();
    // Sends what a keyboard does: the key itself and the button it is bound to, with the key named
    // as the source. Down arrives as "Dismount" and Return as "Continue".
    auto key = [&](const char* name, const char* button) {
      in.press_key(name);
      in.button_down(button, std::string("key:") + name);
      t.game_.frames(1);
      in.button_up(button, std::string("key:") + name);
      t.game_.frames(1);
    };
    // The first Down shows the highlight on Play; each next one moves it a button down.
    for (int i = 0; i < c.downs; ++i) key("Down", "Dismount");
    // Makes sure a highlight is there to be chosen, since Return is otherwise the key that plays.
    ASSERT_TRUE(t.game_.engine().module<tv::PadControl>()->keys_focus_shown());
    key("Return", "Continue");
    t.game_.frames(30);
    EXPECT_EQ(t.game_.hub()->LevelState, c.state);
    EXPECT_EQ(t.game_.scene(), kTitleSceneName) << "no level was opened";
  }
}

// Goes from the title to a level and back, and checks that the hub, which lives through both
// changes, neither keeps the old title's music switch nor misses the new one's.
TEST(Title, TheLevelMenuLeadsBackAndTheSwitchesLeaveNothingBehind) {
  Title t;
  Set(t.prefs(), keys::CharacterCreated, 1);
  tvtest::take_daily_reward_now(t.game_.engine());
  ASSERT_TRUE(t.reach_title());
  GameManager& gm = *t.game_.hub();
  // Counted while the title is up, so its own switch is included; that is why the level has one
  // fewer.
  const size_t music_icons = gm.MusicIcons.size();
  t.click("Buttons/Play");
  ASSERT_TRUE(
      t.game_.frames_until([&] { return t.game_.scene() == "level 1" && gm.LevelState == "drawing"; }, 300));
  EXPECT_EQ(gm.MusicIcons.size(), music_icons - 1) << "the title's switch went with it";
  gm._lui->OpenOrCloseMenu();
  t.game_.frames(15);
  ui::ButtonOf(*gm.DrawingCanvas->find("Menu/Title"))->click();
  ASSERT_TRUE(t.reach_title());
  // The new title's switch is given two frames to join the list. The count must come back to the
  // same number; a leftover switch would make it one higher.
  t.game_.frames(2);
  EXPECT_EQ(gm.MusicIcons.size(), music_icons);
  EXPECT_FALSE(gm.DrawingCanvas->active_self());
  // The switch on the title mutes the music and shows it on every music icon.
  ui::ButtonOf(*t.menu()->MainMenuCanvas->find("Switches/Music"))->click();
  EXPECT_EQ(Get(t.prefs(), keys::MusicMuted), 1);
  for (tv::Node* icon : gm.MusicIcons) EXPECT_EQ(icon->get<tv::ImageWidget>()->sprite, "IconMusicOff");
  // The shop and the settings go back to the title.
  t.menu()->OpenSettings();
  EXPECT_EQ(gm.LevelState, "settings");
  gm._lui->CloseSettings();
  EXPECT_EQ(gm.LevelState, "menu");
  t.menu()->OpenLevels();
  EXPECT_EQ(gm.LevelState, "levels");
  gm._lui->CloseLevelsMenu();
  EXPECT_EQ(gm.LevelState, "menu");
}

// The screen at the game's end leads back to the title, by its own button and by the back key.
TEST(Title, TheEndLeadsBackToIt) {
  // Each round takes a new game to the ending screen and leaves it one of the two ways.
  for (bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "back key" : "button");
    Title t;
    Set(t.prefs(), keys::CharacterCreated, 1);
    t.colours_given();
    ASSERT_TRUE(t.reach_title());
    GameManager& gm = *t.game_.hub();
    t.click("Buttons/Play");
    ASSERT_TRUE(t.game_.frames_until(
        [&] { return t.game_.scene() == "level 1" && gm.LevelState == "drawing"; }, 300));
    t.game_.frames(60);  // the level's set-up has ended
    // As the last level's results leave it.
    gm.LevelState = "completed";
    // The ending screen is put up by hand, so the last level need not be played.
    gm.EndingCanvas->set_active(true);
    t.game_.frames(30);
    // Confirms that nothing in the level has changed the state during these frames; otherwise the
    // key below would be tried from another state.
    ASSERT_EQ(gm.LevelState, "completed");
    if (by_key) {
      t.game_.engine().input().button_down("Back");
      t.game_.frames(1);
      t.game_.engine().input().button_up("Back");
    } else {
      ui::ButtonOf(*gm.EndingCanvas->find("Panel/ToTitle"))->click();
    }
    ASSERT_TRUE(t.reach_title()) << t.game_.scene();
    EXPECT_EQ(gm.LevelState, "menu");
    // The canvas is the hub's and not the level's, so it does not vanish with the scene and has to
    // be hidden on the way out.
    EXPECT_FALSE(gm.EndingCanvas->active_self());
  }
}

// A screen opened over the title has nothing of the title showing round its edges, and closing it
// brings the title's buttons back.
TEST(Title, ItsButtonsStepAsideForTheScreensOpenedOverIt) {
  Title t;
  Set(t.prefs(), keys::CharacterCreated, 1);
  tvtest::take_daily_reward_now(t.game_.engine());
  ASSERT_TRUE(t.reach_title());
  t.game_.frames(40);
  if (t.popup()) t.close();
  GameManager& gm = *t.game_.hub();
  // Screens are opened by the title's manager but closed by the level interface, hence the two
  // kinds of member pointer. The name is also the state expected while the screen is open.
  struct Case {
    const char* name;
    void (MainMenuManager::*open)();
    void (LevelUI::*close)();
  } cases[] = {{"settings", &MainMenuManager::OpenSettings, &LevelUI::CloseSettings},
               {"shop", &MainMenuManager::OpenShop, &LevelUI::CloseShop},
               {"levels", &MainMenuManager::OpenLevels, &LevelUI::CloseLevelsMenu}};
  // Lists the title's visible parts in a fixed order, so one comparison checks all three and a
  // failure names the ones that differ. It asks active_in_hierarchy, so a part hidden through its
  // parent counts as hidden.
  auto title_shows = [&] {
    std::vector<std::string> shown;
    for (const char* part : {"Buttons", "Switches", "Version"})
      if (t.menu()->MainMenuCanvas->find(part)->active_in_hierarchy()) shown.push_back(part);
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (t.menu()->*c.open)();
    t.game_.frames(20);
    ASSERT_EQ(gm.LevelState, c.name);
    EXPECT_EQ(title_shows(), std::vector<std::string>{});
    (gm._lui->*c.close)();
    t.game_.frames(20);
    EXPECT_EQ(title_shows(), (std::vector<std::string>{"Buttons", "Switches", "Version"}));
  }
}

// A reset throws the hub away and builds another, so the test looks for anything left of the old
// one: a second hub node, the old preference or switches that are not the new hub's.
TEST(Title, AResetFromItsSettingsStartsTheCreatorWithANewHub) {
  Title t;
  Set(t.prefs(), keys::CharacterCreated, 1);
  ASSERT_TRUE(t.reach_title());
  // Good only up to the confirmation click. After that the hub is reached through GameManager::gm.
  GameManager* old = t.game_.hub();
  t.menu()->OpenSettings();
  t.game_.frames(2);
  ui::ButtonOf(*old->SettingsCanvas->find("Placeholder/Settings/Left/Reset"))->click();
  t.game_.frames(2);
  ui::ButtonOf(*old->_ppm->CurrentPopup.get()->find("Placeholder/FunctionButton"))->click();
  // GameManager::gm is part of the wait because the scene's name does not prove that the new hub
  // exists, and the checks below read through it.
  ASSERT_TRUE(
      t.game_.frames_until([&] { return t.game_.scene() == "CharacterCreator" && GameManager::gm; }, 300));
  EXPECT_EQ(t.game_.engine().find_all_by_tag("GameManager").size(), 1u);
  EXPECT_EQ(Get(t.prefs(), keys::CharacterCreated), 0);
  // The new hub's switches are its own.
  for (tv::Node* icon : GameManager::gm->MusicIcons)
    EXPECT_TRUE(icon->is_descendant_of(GameManager::gm->node()));
}

TEST(LocalTime, TicksAndDatePartsAgree) {
  // A tick is a ten-millionth of a second. The second value lies 36 hours and 59 seconds on, at 3
  // March 00:00:59, so it crosses into another day with seconds to keep; 0 is the very start of
  // the count.
  for (long long ticks : {kSomeDay, kSomeDay + 36 * kTicksPerHour + 59 * 10'000'000LL, 0LL}) {
    LocalTime t = LocalTimeOfTicks(ticks);
    // The date parts go no finer than a second, so the way back is expected to lose any fraction;
    // the modulo takes that off.
    EXPECT_EQ(TicksOfLocalTime(t), ticks - ticks % 10'000'000LL);
  }
  // Two hours after 23:00 on 28 February 2024 is 01:00 on the 29th. Without the leap day it would
  // come out as 1 March.
  LocalTime leap = LocalTimeOfTicks(TicksOfLocalTime({2024, 2, 28, 23, 0, 0}) + 2 * kTicksPerHour);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.hours, 1);
}

}  // namespace
}  // namespace tolvane
