// The settings screen on the whole game: its rows by platform and sign-in, the totals it reports,
// the reset, the credits, the switches, and the small widgets of the credits.
#include <gtest/gtest.h>

#include <cmath>

#include "game/preference_keys.h"
#include "game/save_files.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "online/services_phone_game.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "replay/replay_file.h"
#include "screens/credits.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"
#include "screens/settings_ui.h"
#include "support/headless.h"
#include "support/temp_folder.h"

namespace tolvane {
namespace {

using tvtest::PhoneGame;
using tvtest::PhoneGameOptions;

// A returning player on `platform`, signed in to nothing, with the settings open over level 1.
struct SettingsGame {
  // The options are built first and start the game; the body then sets the sign-in results before
  // it lets the game run on to the level. An empty dir is passed on as it is, while tests that
  // restart or look at files give their own folder.
  explicit SettingsGame(std::string platform, std::filesystem::path dir = {})
      : g(options(std::move(platform), dir)) {
    g.games->signed_in_ = false;
    g.games->sign_in_succeeds = false;
    g.net->next_login = tv::SocialNetwork::LoginResult::Cancelled;
    EXPECT_TRUE(g.reach("level 1"));
    gm = g.gm();
    g.frames(3);  // the level's own set-up done
    // The settings are opened through the level's interface, as in play, so LevelState and the
    // canvas change together. Tests that close and reopen them go the same way.
    gm->_lui->OpenSettings();
    g.frames(2);
    ui = gm->SettingsCanvas->get<SettingsUI>();
  }
  // Static because it runs in the constructor's initialiser list, before g or any other member
  // exists.
  static PhoneGameOptions options(std::string platform, std::filesystem::path dir) {
    PhoneGameOptions o;
    o.platform = std::move(platform);
    o.data_dir = std::move(dir);
    // The preferences have to be in place before the game starts and reads them. The id written
    // here is the one the bottom line of the settings shows later, as "ID: rider-42" in bold.
    o.before_start = [](tv::Engine& e) {
      Set(e.prefs(), keys::FirstGoogleAutoLogin, 1);
      Set(e.prefs(), keys::VantleID, "rider-42");
    };
    return o;
  }
  // Returns null when no such node exists. shown() allows for that, while text(), usable() and
  // icon_alpha() dereference the result and so need a path that exists.
  tv::Node* at(const std::string& path) { return gm->SettingsCanvas->find("Placeholder/Settings/" + path); }
  // Looks at the node's own switch alone, so a row counts as shown even if something above it is
  // hidden.
  bool shown(const std::string& path) { return at(path) && at(path)->active_self(); }
  std::string text(const std::string& path) { return at(path)->get<tv::TextWidget>()->text; }
  bool usable(const std::string& path) { return ui::ButtonOf(*at(path))->usable(); }
  float icon_alpha(const std::string& path) { return at(path)->get<tv::ImageWidget>()->color.a; }
  // Press and release each get a frame of their own, so the game sees the key go down and come up,
  // and a second call counts as a new press.
  void back_key() {
    g.engine().input().button_down("Back");
    g.frames(1);
    g.engine().input().button_up("Back");
    g.frames(1);
  }

  // Both pointers below lead into this game, so they are good only while it lives and its hub has
  // not been replaced, as the reset does.
  PhoneGame g;
  GameManager* gm = nullptr;
  SettingsUI* ui = nullptr;
};

TEST(Settings, TheRowsFollowThePlatformAndTheSignIns) {
  {
    // The braces end this game before the loop below starts others.
    SettingsGame s("android");
    EXPECT_EQ(s.text("Right/Facebook/InfoText"), "SIGN IN");
    EXPECT_EQ(s.text("Right/GooglePlay/InfoText"), "SIGN IN");
    for (const char* b : {"Right/Share", "Right/Leaderboard", "Right/Achievements"})
      EXPECT_FALSE(s.usable(b)) << b;
    // The dimmed icons have an alpha of 75 out of 255, about 0.294; after signing in it must be
    // exactly 1.
    for (const char* icon : {"Right/Share/ShareIcon", "Right/Leaderboard/LeaderboardIcon",
                             "Right/Achievements/AchievementsIcon"})
      EXPECT_NEAR(s.icon_alpha(icon), 75 / 255.0f, 1e-3) << icon;

    // The label changes only once the hub reports the connection: not for a cancelled sign-in.
    s.ui->FacebookLogin();
    // Twenty frames give the cancelled sign-in time to come back, so an unchanged label means it
    // was turned down and not merely still pending.
    s.g.frames(20);
    EXPECT_EQ(s.text("Right/Facebook/InfoText"), "SIGN IN");
    s.g.net->next_login = tv::SocialNetwork::LoginResult::LoggedIn;
    s.g.games->sign_in_succeeds = true;
    s.ui->FacebookLogin();
    s.ui->GoogleLogin();
    // Checked before another frame runs: the call alone must not change the label, even though
    // this sign-in is going to succeed.
    EXPECT_EQ(s.text("Right/Facebook/InfoText"), "SIGN IN");
    ASSERT_TRUE(s.g.frames_until([&] { return s.text("Right/Facebook/InfoText") == "SIGN OUT"; }, 120));
    EXPECT_TRUE(s.gm->FacebookConnected);
    ASSERT_TRUE(s.g.frames_until([&] { return s.text("Right/GooglePlay/InfoText") == "SIGN OUT"; }, 120));
    for (const char* b : {"Right/Share", "Right/Leaderboard", "Right/Achievements"})
      EXPECT_TRUE(s.usable(b)) << b;
    EXPECT_EQ(s.icon_alpha("Right/Share/ShareIcon"), 1.0f);
  }
  // social stands for the Facebook and Share rows, service for the Google Play, Leaderboard and
  // Achievements rows. Android, tested above, has both kinds.
  struct Case {
    const char* platform;
    bool social, service;
  } cases[] = {{"ios", true, false}, {"webgl", false, false}, {"linux", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    SettingsGame s(c.platform);
    EXPECT_EQ(s.shown("Right/Facebook"), c.social);
    EXPECT_EQ(s.shown("Right/Share"), c.social);
    for (const char* row : {"Right/GooglePlay", "Right/Leaderboard", "Right/Achievements"})
      EXPECT_EQ(s.shown(row), c.service) << row;
    EXPECT_EQ(s.text("Bottom/Version"), std::string("<b>v") + TOLVANE_VERSION + "</b>");
    EXPECT_EQ(s.text("Bottom/Id"), "ID: <b>rider-42</b>");
    // In these three cases the key list appears just where the social rows do not: hidden on ios,
    // shown on webgl and linux.
    EXPECT_EQ(s.shown("Right/Keys"), !c.social) << "a phone has no keys";
    EXPECT_EQ(s.text("Right/Keys/List/Continue/Keys"), s.ui->KeysOf("Continue"));
    EXPECT_NE(s.ui->KeysOf("Continue"), "not bound");
    // With the Google Play row gone on ios, the Facebook row has to sit in the left half, between
    // half and three quarters of the height.
    if (std::string_view(c.platform) == "ios") {
      auto* rect = s.at("Right/Facebook")->get<tv::RectTransform>();
      EXPECT_EQ(rect->anchor_min, tv::Vec2(0, 0.5f));
      EXPECT_EQ(rect->anchor_max, tv::Vec2(0.5f, 0.75f));
    }
    EXPECT_EQ(s.shown("Left/Fullscreen"), std::string_view(c.platform) != "ios");
  }
}

TEST(Settings, EachShowingReportsTheTotalsWhenSignedIn) {
  SettingsGame s("android");
  tv::Engine& e = s.g.engine();
  e.settings().set("leaderboard_total_air_time", "air");
  e.settings().set("leaderboard_total_score", "score");
  // Air time is reported in thousandths, so 12.5 becomes 12500, while the score of 777 goes out
  // unchanged.
  Set(e.prefs(), keys::TotalAirTime, 12.5f);
  Set(e.prefs(), keys::TotalScore, 777);
  // Reports are made on opening, so the screen has to be closed and opened again for each check.
  // The first reopening, still signed out, must send nothing.
  s.gm->_lui->CloseSettings();
  s.gm->_lui->OpenSettings();
  EXPECT_TRUE(s.g.games->scores.empty()) << "signed out";
  s.gm->_lui->CloseSettings();
  // The flag is set directly, without a sign-in, so the report can only come from the opening that
  // follows.
  s.g.games->signed_in_ = true;
  s.gm->_lui->OpenSettings();
  using Scores = std::vector<std::pair<std::string, long>>;
  // The whole list is compared, so a repeated report or a different order fails as well as a wrong
  // number.
  EXPECT_EQ(s.g.games->scores, (Scores{{"air", 12500}, {"score", 777}}));
}

TEST(Settings, ResetStartsTheCreatorAfreshAndCancelChangesNothing) {
  tvtest::TempFolder dir;
  SettingsGame s("linux", dir.path());
  tv::Engine& e = s.g.engine();
  // A player file, a score and a best run are put in place first, so that both cancelling and
  // resetting have something to keep or remove.
  ASSERT_TRUE(save_player(e.data(), PlayerData{}));
  Set(e.prefs(), keys::TotalScore, 500);
  const std::filesystem::path best = e.data().root() / kReplaysFolder / BestReplayName(1);
  ASSERT_TRUE(tv::write_file_atomically(best, "{}"));
  PopupsManager& popups = *s.gm->_ppm;

  // The button only asks; the popup it brings needs a couple of frames before CurrentPopup can be
  // read.
  ui::ButtonOf(*s.at("Left/Reset"))->click();
  s.g.frames(2);
  ASSERT_NE(popups.CurrentPopup.get(), nullptr);
  EXPECT_EQ(
      popups.CurrentPopup.get()->find("Placeholder/FunctionButton/Function")->get<tv::TextWidget>()->text,
      "RESET");
  // Closing the popup is the cancel. The wait lets it go fully, so the second request below meets
  // a new popup and not this one.
  ui::ButtonOf(*popups.CurrentPopup.get()->find("Placeholder/Close"))->click();
  ASSERT_TRUE(s.g.frames_until([&] { return popups.CurrentPopup.get() == nullptr; }, 60));
  EXPECT_EQ(GameManager::gm, s.gm);
  EXPECT_EQ(Get(e.prefs(), keys::TotalScore), 500);
  EXPECT_TRUE(e.data().exists(kPlayerFile));
  EXPECT_TRUE(std::filesystem::exists(best));
  EXPECT_EQ(s.gm->LevelState, "settings");

  ui::ButtonOf(*s.at("Left/Reset"))->click();
  s.g.frames(2);
  ui::ButtonOf(*popups.CurrentPopup.get()->find("Placeholder/FunctionButton"))->click();
  s.g.frames(1);
  // The shared pointer is cleared at once, while the hub's node may stay for some frames yet. From
  // here on s.gm and popups belong to the old hub and must not be used.
  EXPECT_EQ(GameManager::gm, nullptr);
  // The old hub goes once the level is gone, before the creator comes with a new one.
  ASSERT_TRUE(s.g.frames_until([&] { return e.find_all_by_tag("GameManager").empty(); }, 60));
  // Still not in the creator at this point, which proves the order: the old hub is gone before the
  // next scene arrives.
  EXPECT_NE(s.g.game().scene(), "CharacterCreator");
  EXPECT_FALSE(e.data().exists(kPlayerFile));
  EXPECT_FALSE(std::filesystem::exists(best.parent_path())) << "the old runs would ride as ghosts";
  EXPECT_EQ(Get(e.prefs(), keys::CharacterCreated), 0);
  EXPECT_EQ(Get(e.prefs(), keys::TotalScore), 0);
  // Both conditions are needed, since the scene's name alone would not show that a new hub is
  // there to be read below.
  ASSERT_TRUE(
      s.g.frames_until([&] { return s.g.game().scene() == "CharacterCreator" && GameManager::gm; }, 300));
  // Exactly one hub: a leftover from before the reset would make it two.
  EXPECT_EQ(e.find_all_by_tag("GameManager").size(), 1u);
  EXPECT_NE(GameManager::gm->SettingsCanvas->get<SettingsUI>(), nullptr);
}

TEST(Settings, TheSwitchesAreSavedAndShownAfterARestart) {
  tvtest::TempFolder dir;
  {
    // The first game must end inside this block, before the second one opens the same folder.
    SettingsGame s("linux", dir.path());
    ui::ButtonOf(*s.at("Left/Switches/Music"))->click();
    ui::ButtonOf(*s.at("Left/Switches/Sound"))->click();
    EXPECT_EQ(s.at("Left/Switches/Music/Icon")->get<tv::ImageWidget>()->sprite, "IconMusicOff");
    EXPECT_EQ(s.at("Left/Switches/Sound/Icon")->get<tv::ImageWidget>()->sprite, "IconSoundOff");
    // Writes the preferences out, so that the second game finds them in the folder.
    s.g.engine().flush_preferences();
  }
  SettingsGame again("linux", dir.path());
  EXPECT_EQ(Get(again.g.engine().prefs(), keys::MusicMuted), 1);
  EXPECT_EQ(Get(again.g.engine().prefs(), keys::SoundMuted), 1);
  EXPECT_EQ(again.at("Left/Switches/Music/Icon")->get<tv::ImageWidget>()->sprite, "IconMusicOff");
  EXPECT_EQ(again.at("Left/Switches/Sound/Icon")->get<tv::ImageWidget>()->sprite, "IconSoundOff");
  // One more click switches the sound back, which shows that the restored state is live and not
  // just a picture.
  ui::ButtonOf(*again.at("Left/Switches/Sound"))->click();
  EXPECT_EQ(Get(again.g.engine().prefs(), keys::SoundMuted), 0);
  EXPECT_EQ(again.at("Left/Switches/Sound/Icon")->get<tv::ImageWidget>()->sprite, "IconSoundOn");
}

TEST(Credits, StandStillUntilASecondAfterTheLastTouchAndTheBackKeyClosesThem) {
  SettingsGame s("linux");
  ui::ButtonOf(*s.at("Left/Credits"))->click();
  s.g.frames(2);
  EXPECT_EQ(s.gm->LevelState, "credits");
  tv::Node* credits = s.gm->SettingsCanvas->find("Credits");
  ASSERT_TRUE(credits->active_in_hierarchy());
  auto& scroll = *credits->get<CreditsScroll>();
  auto* content = scroll.Content.get()->get<tv::RectTransform>();
  // With nothing to scroll, every check for stillness below would pass without meaning anything.
  EXPECT_GT(scroll.ScrollRange(), 0) << "the credits are longer than their view";
  auto height = [&] { return content->anchored_position().y; };

  s.g.frames(50);  // under a second
  EXPECT_EQ(height(), 0) << "still at first";
  // A touch every half second keeps them still.
  for (int i = 0; i < 6; ++i) {
    // Six touches 30 frames apart cover 180 frames, about three seconds. That is far beyond the
    // one-second wait, so only a wait that each touch restarts can keep the text still.
    scroll.PauseScroll();
    s.g.frames(30);
    EXPECT_EQ(height(), 0) << i;
  }
  // Together with the 30 frames after the last touch this makes 65, just over a second at 60
  // frames a second.
  s.g.frames(35);
  EXPECT_GT(height(), 0) << "moving a second after the last touch";
  const float moving = height();
  s.g.frames(10);
  // Measured from a position already in motion, so the waiting time does not enter into it: ten
  // frames must add ten times Speed.
  EXPECT_NEAR(height() - moving, 10 * scroll.Speed, 0.01f) << "per frame";
  // The end is where they stop.
  content->set_anchored_position({0, scroll.ScrollRange() - 0.5f});
  // Placed half a unit before the end, the text must land on the end exactly; a step that overshot
  // would fail the equality.
  s.g.frames(5);
  EXPECT_EQ(height(), scroll.ScrollRange());

  // The back key goes one level up at a time, from credits to settings and then to the level. The
  // state changes at once, while the credits take a few frames to disappear.
  s.back_key();
  EXPECT_EQ(s.gm->LevelState, "settings");
  s.g.frames(5);
  EXPECT_FALSE(credits->active_in_hierarchy());
  s.back_key();
  EXPECT_EQ(s.gm->LevelState, "drawing");
}

TEST(Credits, ALicenceSaysOnScreenWhetherItOpenedAndShowsTheAddress) {
  SettingsGame s("linux");
  ui::ButtonOf(*s.at("Left/Credits"))->click();
  s.g.frames(2);
  tv::Node* credits = s.gm->SettingsCanvas->find("Credits");
  tv::Node* row = credits->find("ContentScroll/Content/Box2D");
  ASSERT_NE(row, nullptr);
  auto* link = row->find("Licence")->get<OpenLink>();
  // A reference to the widget's own text, so the later checks read what the last click wrote.
  const std::string& notice = credits->find("Placeholder/LinkNotice")->get<tv::TextWidget>()->text;
  EXPECT_EQ(notice, "");
  // The failing browser comes first, so the second pass also shows that a new notice replaces the
  // old one.
  for (bool browser : {false, true}) {
    SCOPED_TRACE(browser ? "a browser" : "no browser");
    // Stands in for the real opener: no browser starts, and its return value decides which notice
    // appears.
    link->Opener = [browser](std::string_view) { return browser; };
    ui::ButtonOf(*row->find("Licence"))->click();
    EXPECT_NE(notice.find(browser ? "Opening" : "No browser could be opened"), std::string::npos) << notice;
    EXPECT_NE(notice.find(link->Url), std::string::npos) << notice;
  }
}

TEST(Credits, HoldStillUnderThePointerSoAClickTakesWhatItAimedAtAndReopenAfresh) {
  SettingsGame s("linux");
  tv::Input& in = s.g.engine().input();
  // Parks the pointer in a corner, away from the text, because a pointer over the credits would
  // hold them still.
  in.pointer_move({2, 2});
  ui::ButtonOf(*s.at("Left/Credits"))->click();
  s.g.frames(2);
  tv::Node* credits = s.gm->SettingsCanvas->find("Credits");
  auto& scroll = *credits->get<CreditsScroll>();
  auto* content = scroll.Content.get()->get<tv::RectTransform>();
  auto height = [&] { return content->anchored_position().y; };
  const std::string& notice = credits->find("Placeholder/LinkNotice")->get<tv::TextWidget>()->text;
  std::vector<std::string> asked;
  // Each licence in the list gets the recording opener, so a click that lands on the wrong row
  // shows up as a wrong address.
  for (size_t i = 0; i < content->node().child_count(); ++i)
    if (tv::Node* licence = content->node().child(i).find("Licence"))
      licence->get<OpenLink>()->Opener = [&asked](std::string_view url) {
        asked.emplace_back(url);
        return false;
      };
  s.g.frames(150);
  ASSERT_GT(height(), 0) << "scrolling by themselves";

  // Aimed at a licence: the text holds still, and a double click opens that one twice.
  tv::Node* row = credits->find("ContentScroll/Content/SDL2_ttf");
  // Read only now, after the scrolling, because the row has moved. The aim stays right as long as
  // the text holds still.
  const tv::Vec2 aim = row->find("Licence")->get<tv::RectTransform>()->pixel_rect().center();
  in.pointer_move(aim);
  s.g.frames(1);
  // Taken one frame after the move, once the pointer has been noticed; the next 120 frames, twice
  // the usual wait, must not change it.
  const float held = height();
  s.g.frames(120);
  EXPECT_EQ(height(), held);
  for (int click = 0; click < 2; ++click) {
    in.pointer_down(aim);
    s.g.frames(1);
    in.pointer_up(aim);
    s.g.frames(4);
  }
  const std::string url = row->find("Licence")->get<OpenLink>()->Url;
  // Exactly two entries with the same address: a lost click, an extra one or a neighbouring
  // licence would all fail.
  EXPECT_EQ(asked, (std::vector<std::string>{url, url}));
  EXPECT_NE(notice.find(url), std::string::npos) << notice;
  EXPECT_EQ(height(), held);
  // Off the text, they move on a moment later.
  in.pointer_move({2, 2});
  // Thirty frames are half the wait, so the text must still rest; sixty more make 90, past the
  // second, and it must have moved.
  s.g.frames(30);
  EXPECT_EQ(height(), held);
  s.g.frames(60);
  EXPECT_GT(height(), held);

  // Closed and opened again: from the top, without the last note.
  s.back_key();
  s.g.frames(5);
  ui::ButtonOf(*s.at("Left/Credits"))->click();
  s.g.frames(2);
  // The same node is shown again, so the position and the notice have to be put back on opening.
  EXPECT_EQ(height(), 0);
  EXPECT_EQ(notice, "");
}

TEST(Credits, ShortCreditsDoNotMove) {
  tvtest::Headless h;
  h.empty_scene();
  tv::Engine& e = h.engine();
  // A bare tree with the names the scroll looks for. The content is 200 high in a view of 600, so
  // the difference is negative and the range must come out as 0, not -400.
  tv::Node& root = e.instantiate([](tv::Node& n) {
    ui::Screen(n, "Screen", 1);
    tv::Node& credits = ui::Fill(*n.find("Screen"), "Credits");
    tv::Node& view = ui::Box(credits, "ContentScroll", {{0.5f, 0.5f}, {0, 0}, {800, 600}});
    ui::Box(view, "Content", {{0.5f, 1}, {0, 0}, {800, 200}, {0.5f, 1}});
    credits.add<CreditsScroll>();
  });
  auto& scroll = *root.find("Screen/Credits")->get<CreditsScroll>();
  h.frames(120);
  // Checked first, so that the stillness below is due to the empty range and not to a pause that
  // never ended.
  EXPECT_FALSE(scroll.ScrollPaused);
  EXPECT_EQ(scroll.ScrollRange(), 0);
  EXPECT_EQ(scroll.Content.get()->get<tv::RectTransform>()->anchored_position().y, 0);
}

TEST(Widgets, FlyInHalvesItsWayEachStepAndOpenLinkSkipsEmptyAddresses) {
  tvtest::Headless h;
  h.empty_scene();
  tv::Engine& e = h.engine();
  tv::Node& screen = e.instantiate([](tv::Node& n) { ui::Screen(n, "Screen", 1); });
  tv::Node& element = ui::Box(*screen.find("Screen"), "Element", {{0.5f, 0.5f}, {0, 0}, {10, 10}});
  auto& fly = element.add<UIFlyIn>();
  fly.StartPos = {0, -100};
  fly.EndPos = {0, 0};
  fly.Speed = 0.5f;
  auto* rect = element.get<tv::RectTransform>();
  // One frame may or may not include a physics step, so all that is known here is that the element
  // is on its way: more than 0 and at most 100 from its goal.
  h.frames(1);
  float distance = std::fabs(rect->anchored_position().y);
  ASSERT_GT(distance, 0);
  ASSERT_LE(distance, 100);
  // One physics step at a time.
  for (int i = 0; i < 8; ++i) {
    float before = std::fabs(rect->anchored_position().y);
    int steps = 0;
    while (std::fabs(rect->anchored_position().y) == before && steps++ < 5) h.frames(1);
    EXPECT_NEAR(std::fabs(rect->anchored_position().y), before / 2, before * 0.01f) << i;
  }
  h.frames(100);
  float rest = std::fabs(rect->anchored_position().y);
  // Ten halvings of 100 give about 0.098, the first value within 0.1. Going on for many more steps
  // would take it below the lower bound.
  EXPECT_LE(rest, 0.1f);
  EXPECT_GT(rest, 0.04f) << "it stops within 0.1 units rather than creeping on";

  auto& link = element.add<OpenLink>();
  std::vector<std::string> opened;
  link.Opener = [&](std::string_view url) {
    opened.emplace_back(url);
    return true;
  };
  // The empty address must not reach the opener at all, so only the second call is recorded.
  link.Open("");
  link.Open("https://www.libsdl.org/license.php");
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.libsdl.org/license.php"});
}

}  // namespace
}  // namespace tolvane
