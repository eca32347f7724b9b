// Social sign-in through the hub's manager with a stand-in network: the sign-in results, the
// profile and friends, the character creator's name and gender, the details retries, the loading
// screen's automatic sign-in, sign-out and sharing.
#include <gtest/gtest.h>

#include "online/facebook_manager.h"
#include "online/services_phone_game.h"
#include "platform/log.h"
#include "platform/ui/input_field.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"
#include "wardrobe/character_creator.h"
#include "wardrobe/player_manager.h"

namespace tolvane {
namespace {

using tv::SocialNetwork;
using tvtest::PhoneGame;
using tvtest::PhoneGameOptions;

nlohmann::json Friends() {
  return nlohmann::json::array({{{"id", "7"}, {"name", "Ada"}, {"picture", {{"data", {{"url", ""}}}}}},
                                {{"id", "8"}, {"name", "Bo"}}});
}

// A failed sign-in the player asked for leaves FacebookCanceled false, and only a cancelled one
// sets it; the loading screen's automatic sign-in differs, as it marks a failure canceled too.
// Each case builds its own game, so the network's counters start afresh.
TEST(SocialSignIn, LoggedInCancelledAndFailed) {
  struct Case {
    SocialNetwork::LoginResult result;
    bool connected, canceled;
    int auto_login;
  } cases[] = {{SocialNetwork::LoginResult::LoggedIn, true, false, 1},
               {SocialNetwork::LoginResult::Cancelled, false, true, 0},
               {SocialNetwork::LoginResult::Failed, false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    PhoneGame g;
    ASSERT_TRUE(g.reach("level 1"));
    g.net->next_login = c.result;
    g.net->friends = Friends();
    GameManager& gm = *g.gm();
    gm._fbm->Login();
    EXPECT_TRUE(gm._fbm->MustLogin) << "the client is set up first";
    ASSERT_TRUE(g.frames_until([&] { return !gm._fbm->SigningIn(); }, 30));
    // Signing in is over before the profile is complete; these frames let the answers to the
    // queries come in.
    g.frames(3);
    EXPECT_EQ(gm.FacebookConnected, c.connected);
    EXPECT_EQ(gm.FacebookCanceled, c.canceled);
    EXPECT_EQ(Get(g.engine().prefs(), keys::FacebookAutoLogin), c.auto_login);
    ASSERT_EQ(g.net->log_ins.size(), 1u);
    EXPECT_EQ(g.net->log_ins[0], (std::vector<std::string>{"public_profile", "email", "user_friends"}));
    EXPECT_EQ(g.net->activations, 1);
    PlayerManager& pm = *gm._pm;
    // Without a connection no query may be sent and the profile stays empty, so the remaining
    // checks apply to the LoggedIn case alone.
    if (!c.connected) {
      EXPECT_TRUE(g.net->queries.empty());
      EXPECT_TRUE(pm.FacebookId.empty());
      continue;
    }
    EXPECT_EQ(g.net->queries.size(), 3u);
    for (const char* q :
         {FacebookManager::kDetailsQuery, FacebookManager::kPictureQuery, FacebookManager::kFriendsQuery})
      EXPECT_EQ(g.net->queries[q].size(), 1u) << q;
    EXPECT_EQ(pm.FacebookId, "42");
    EXPECT_EQ(pm.FacebookName, "Net Name");
    EXPECT_EQ(pm.FacebookGender, "female");
    EXPECT_EQ(pm.FacebookEmail, "n@example.com");
    ASSERT_EQ(pm.AllFriends.size(), 2u);
    EXPECT_EQ(pm.AllFriends[0]->ID, "7");
    EXPECT_EQ(pm.AllFriends[1]->Name, "Bo");
    // This compares the pointers and not the contents: both lists must hold the same record, so a
    // change made through one is seen through the other.
    EXPECT_EQ(pm.AllFriends[0], gm._fbm->LoadedFriendsList[0]) << "the records are shared";

    // Signing in again in the same run brings the list again; it is not doubled.
    gm._fbm->Login();
    g.frames(5);
    EXPECT_EQ(pm.AllFriends.size(), 2u);

    // Signing out keeps what the network told.
    gm._fbm->LogOut();
    EXPECT_FALSE(gm.FacebookConnected);
    EXPECT_EQ(Get(g.engine().prefs(), keys::FacebookAutoLogin), 0);
    EXPECT_EQ(g.net->log_outs, 1);
    EXPECT_EQ(pm.FacebookName, "Net Name");
    EXPECT_EQ(pm.AllFriends.size(), 2u);
  }
}

// The details cover three oddities: a numeric id becomes the text "12345", while a null gender and
// a missing email both become empty. Of the three friends, the plain string and the entry without
// an id are dropped with one log line each, hence the count of 2. The entry with id "9" stays
// although its picture is a number.
TEST(SocialSignIn, OddDetailsGiveEmptyFieldsAndOddFriendsAreLeftOut) {
  PhoneGame g;
  ASSERT_TRUE(g.reach("level 1"));
  g.net->details = {{"id", 12345}, {"name", "Only Name"}, {"gender", nullptr}};
  g.net->friends =
      nlohmann::json::array({"not an entry", {{"name", "No Id"}}, {{"id", "9"}, {"picture", 5}}});
  tv::LogCapture log;
  log.set_quiet(true);
  g.gm()->_fbm->Login();
  g.frames(6);
  PlayerManager& pm = *g.gm()->_pm;
  EXPECT_EQ(pm.FacebookId, "12345");
  EXPECT_EQ(pm.FacebookGender, "");
  EXPECT_EQ(pm.FacebookEmail, "");
  ASSERT_EQ(pm.AllFriends.size(), 1u);
  EXPECT_EQ(pm.AllFriends[0]->ID, "9");
  EXPECT_EQ(log.count("a friend without an id"), 2);
}

TEST(SocialSignIn, FailedDetailsAreAskedAgainWithGrowingDelaysAtMostFiveTimes) {
  // 100 errors outlast every attempt, so the manager gives up after five. With 2 errors the third
  // attempt succeeds and no fourth is made.
  for (int errors : {100, 2}) {
    SCOPED_TRACE(errors);
    PhoneGame g;
    ASSERT_TRUE(g.reach("level 1"));
    g.net->details_errors = errors;
    tv::LogCapture log;
    log.set_quiet(true);
    g.gm()->_fbm->Login();
    // The four waits between five attempts are 1, 2, 4 and 8 seconds, 15 in all, so 25 seconds
    // would also reveal an unwanted sixth attempt.
    g.frames(60 * 25);  // 25 s: longer than every delay together
    const std::vector<double>& at = g.net->queries[FacebookManager::kDetailsQuery];
    if (errors == 2) {
      ASSERT_EQ(at.size(), 3u);
      EXPECT_EQ(g.gm()->_pm->FacebookName, "Net Name");
      continue;
    }
    ASSERT_EQ(at.size(), 5u) << "then it gives up";
    // The wait before attempt i + 1 is 1 << (i - 1) seconds: i = 1 gives 1 and i = 4 gives 8. The
    // tolerance of 0.1 is six frames at 60 a second.
    for (size_t i = 1; i < at.size(); ++i)
      EXPECT_NEAR(at[i] - at[i - 1], 1 << (i - 1), 0.1) << "attempt " << i + 1;
    EXPECT_TRUE(log.contains("given up"));
    EXPECT_TRUE(g.gm()->_pm->FacebookName.empty());
    EXPECT_TRUE(g.gm()->FacebookConnected) << "the sign-in itself stands";
  }
}

// The manager hands the network a visibility callback while signing in. Calling it with false sets
// the time scale to 0, and with true brings it back to 1, so a missing second call would leave the
// game stopped.
TEST(SocialSignIn, TheNetworksScreensStopTheGame) {
  PhoneGame g;
  ASSERT_TRUE(g.reach("level 1"));
  g.gm()->_fbm->Login();
  g.frames(3);
  ASSERT_TRUE(g.net->visibility);
  g.net->visibility(false);
  EXPECT_EQ(g.engine().clock().time_scale(), 0.0f);
  g.net->visibility(true);
  EXPECT_EQ(g.engine().clock().time_scale(), 1.0f);
}

// From the character creator: the network's name fills an empty name field, never a typed one;
// "female" chooses the female rider.
TEST(SocialSignIn, TheCreatorsNameAndGender) {
  // The third row separates the field from the profile: "Mira" is typed but not confirmed, so the
  // field keeps it, the network's name does not replace it, and PlayerName stays empty. An empty
  // gender leaves the rider male.
  struct Case {
    const char* typed;
    bool confirm;
    const char* gender;
    std::string name;
    PlayerGender chosen;
  } cases[] = {{"", false, "female", "Net Name", PlayerGender::female},
               {"Mira", true, "male", "Mira", PlayerGender::male},
               {"Mira", false, "", "", PlayerGender::male}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.confirm ? " confirmed" : ""));
    PhoneGameOptions o;
    // A returning player would go straight to the first level and never see the creator.
    o.returning_player = false;
    PhoneGame g(o);
    ASSERT_TRUE(g.reach("CharacterCreator"));
    g.frames(2);
    tv::Node* canvas = g.engine().find_by_name("CharacterCreatorCanvas");
    ASSERT_NE(canvas, nullptr);
    CharacterCreator& cc = *canvas->get<CharacterCreator>();
    g.net->details["gender"] = c.gender;
    if (*c.typed) {
      cc.NameInputField->set_text(c.typed);
      if (c.confirm) cc.ConfirmName();
    }
    cc.ConnectToFacebook();
    // An empty answer queue alone could also mean that nothing has been asked yet, so at least one
    // query must have been recorded too.
    ASSERT_TRUE(g.frames_until([&] { return !g.net->queries.empty() && g.net->answers.empty(); }, 60));
    g.frames(2);
    EXPECT_EQ(cc.NameInputField->text(), *c.typed ? c.typed : "Net Name");
    EXPECT_EQ(g.gm()->_pm->PlayerName, c.name);
    EXPECT_EQ(g.gm()->_pm->PlayerGender, c.chosen);
    EXPECT_EQ(g.gm()->_fbm->_cc, &cc);
    tv::Node* button = canvas->find("Facebook");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->active_self()) << "the sign-in button goes once signed in";
  }
}

// The loading screen signs in once per run before the first level, while "FacebookAutoLogin" is 1.
TEST(SocialSignIn, AutomaticSignInOnTheFirstLoad) {
  // An attempt needs both a phone platform and the preference at 1: the fourth row lacks the
  // preference and the "linux" row lacks the platform, so neither signs in. A failed automatic
  // attempt counts as canceled, just like a cancelled one.
  struct Case {
    const char* platform;
    int auto_login;
    SocialNetwork::LoginResult result;
    size_t attempts;
    bool connected, canceled;
  } cases[] = {{"android", 1, SocialNetwork::LoginResult::LoggedIn, 1, true, false},
               {"ios", 1, SocialNetwork::LoginResult::Cancelled, 1, false, true},
               {"android", 1, SocialNetwork::LoginResult::Failed, 1, false, true},
               {"android", 0, SocialNetwork::LoginResult::LoggedIn, 0, false, false},
               {"linux", 1, SocialNetwork::LoginResult::LoggedIn, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + std::to_string(static_cast<int>(c.result)));
    PhoneGameOptions o;
    o.platform = c.platform;
    o.before_start = [&](tv::Engine& e) { Set(e.prefs(), keys::FacebookAutoLogin, c.auto_login); };
    PhoneGame g(o);
    g.net->next_login = c.result;
    // Checked on each stepped frame, because once the level is up the connected flag no longer
    // tells whether the sign-in came before it.
    bool connected_before_level = false;
    // Well inside the 30 s allowance: a failed sign-in does not hold the load for all of it.
    ASSERT_TRUE(g.frames_until(
        [&] {
          if (g.game().scene() == "Loading" && g.gm() && g.gm()->FacebookConnected)
            connected_before_level = true;
          return g.game().scene() == "level 1" && g.gm()->LevelState == "drawing";
        },
        300));
    EXPECT_EQ(g.net->log_ins.size(), c.attempts);
    EXPECT_EQ(g.gm()->FacebookConnected, c.connected);
    EXPECT_EQ(connected_before_level, c.connected);
    EXPECT_EQ(g.gm()->FacebookCanceled, c.canceled);

    // Never again in this run.
    g.gm()->_lui->LoadLevel(1);
    // Level indices start at 0, so LoadLevel(1) opens "level 2". The attempt count must not move
    // during this second load.
    ASSERT_TRUE(g.reach("level 2"));
    EXPECT_EQ(g.net->log_ins.size(), c.attempts);
  }
}

TEST(SocialSignIn, AnUnansweredSignInIsGivenThirtySeconds) {
  PhoneGameOptions o;
  o.before_start = [](tv::Engine& e) { Set(e.prefs(), keys::FacebookAutoLogin, 1); };
  PhoneGame g(o);
  // The network takes the sign-in and never answers it.
  g.net->next_login = SocialNetwork::LoginResult::LoggedIn;
  bool swallowing = false;
  ASSERT_TRUE(g.frames_until([&] {
    // The pending answer is thrown away as soon as the sign-in is recorded, before another frame
    // can deliver it. From then on only the time limit can end the wait.
    if (!g.net->log_ins.empty() && !swallowing) {
      swallowing = true;
      g.net->answers = {};
    }
    return swallowing;
  }));
  // Together the two bounds place the end of the wait: the level must not open during the next 29
  // seconds of frames, but must within 3 more.
  EXPECT_FALSE(g.frames_until([&] { return g.game().scene() == "level 1"; }, 60 * 29));
  ASSERT_TRUE(g.reach("level 1", 60 * 3));
  // Running out of time is recorded as a cancelled sign-in, and the game goes on without a
  // connection.
  EXPECT_TRUE(g.gm()->FacebookCanceled);
  EXPECT_FALSE(g.gm()->FacebookConnected);
}

TEST(SocialSignIn, EachShareHasItsOwnPage) {
  PhoneGame g;
  tv::Engine& e = g.engine();
  e.settings().set("share_page_level", "https://example.com/level");
  e.settings().set("share_page_invite", "https://example.com/invite");
  e.settings().set("share_page_game", "https://example.com/game");
  ASSERT_TRUE(g.reach("level 1"));
  GameManager& gm = *g.gm();
  // Share is a callable member that has to be set before it can be called, so the test stops here
  // if it is not.
  ASSERT_TRUE(gm._ppm->Share);
  gm._ppm->Share();
  gm._ppm->ShareDailyReward();
  gm._fbm->ShareSettings();
  EXPECT_EQ(g.net->shared,
            (std::vector<std::string>{"https://example.com/level", "https://example.com/invite",
                                      "https://example.com/game"}));
}

TEST(SocialSignIn, WithoutANetworkNothingHappensAndItIsSaidOnce) {
  tvtest::Game g;  // the desktop has none
  ASSERT_TRUE(g.frames_until([&] { return g.hub() != nullptr; }));
  // The capture starts only once the hub is up and must still see the message, so start-up may not
  // have used up its single report. Login and Share together then log it once.
  tv::LogCapture log;
  log.set_quiet(true);
  g.hub()->_fbm->Login();
  g.hub()->_fbm->Share();
  g.frames(3);
  EXPECT_EQ(log.count("The social network is not available"), 1);
  EXPECT_FALSE(g.hub()->FacebookConnected);
  EXPECT_FALSE(g.hub()->_fbm->SigningIn());
}

}  // namespace
}  // namespace tolvane
