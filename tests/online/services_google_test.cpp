// The platform game service's sign-in from the hub: the first start on a phone, signing out, a
// failed sign-in, and the desktop without a service.
#include <gtest/gtest.h>

#include "online/google_play_manager.h"
#include "online/services_phone_game.h"
#include "platform/log.h"
#include "support/temp_folder.h"

namespace tolvane {
namespace {

using tvtest::PhoneGame;
using tvtest::PhoneGameOptions;

// Each test starts a whole game, steps frames until a scene is up, then compares the service's
// counters with the hub's GoogleConnected and GoogleCanceled flags and the stored GoogleAutoLogin
// preference. That preference carries the choice between runs: signing in leaves it at 1, signing
// out writes 0, and a failed automatic attempt does not clear it. The first test runs two games in
// turn on one data folder, while the last uses a plain desktop game.
TEST(GoogleSignIn, FirstStartOnAndroidSignsInOnceAndSigningOutLastsToTheNextStart) {
  tvtest::TempFolder folder;
  PhoneGameOptions o;
  o.data_dir = folder.path();
  {
    PhoneGame g(o);
    ASSERT_TRUE(g.reach("level 1"));
    EXPECT_EQ(Get(g.engine().prefs(), keys::FirstGoogleAutoLogin), 1);
    EXPECT_EQ(Get(g.engine().prefs(), keys::GoogleAutoLogin), 1);
    EXPECT_EQ(g.games->initializations, 1);
    EXPECT_EQ(g.games->sign_ins, 1) << "the hub's attempt and the manager's are one";
    EXPECT_TRUE(g.gm()->GoogleConnected);
    EXPECT_FALSE(g.gm()->GoogleCanceled);

    g.gm()->_gpm->Login();  // already signed in: nothing
    EXPECT_EQ(g.games->sign_ins, 1);
    g.gm()->_gpm->LogOut();
    EXPECT_FALSE(g.gm()->GoogleConnected);
    EXPECT_EQ(g.games->sign_outs, 1);
    EXPECT_EQ(Get(g.engine().prefs(), keys::GoogleAutoLogin), 0);
    // The second game takes its preferences from the shared folder, so the 0 left by LogOut has to
    // be written out before this scope ends the first game.
    g.engine().flush_preferences();
  }
  PhoneGame again(o);
  ASSERT_TRUE(again.reach("level 1"));
  EXPECT_EQ(again.games->sign_ins, 0) << "signed out last time: no attempt";
  EXPECT_EQ(Get(again.engine().prefs(), keys::GoogleAutoLogin), 0);
  EXPECT_FALSE(again.gm()->GoogleConnected);

  // The settings toggle can still sign in.
  again.gm()->_gpm->Login();
  again.frames(2);
  EXPECT_TRUE(again.gm()->GoogleConnected);
  EXPECT_EQ(Get(again.engine().prefs(), keys::GoogleAutoLogin), 1);
}

TEST(GoogleSignIn, AFailedSignInMarksItCanceledAndKeepsTheAutomaticSignIn) {
  PhoneGameOptions o;
  PhoneGame g(o);
  // Set before reach steps the frames in which the hub makes its attempt.
  g.games->sign_in_succeeds = false;
  ASSERT_TRUE(g.reach("level 1"));
  EXPECT_EQ(g.games->sign_ins, 1);
  EXPECT_FALSE(g.gm()->GoogleConnected);
  EXPECT_TRUE(g.gm()->GoogleCanceled);
  EXPECT_EQ(Get(g.engine().prefs(), keys::GoogleAutoLogin), 1);
}

TEST(GoogleSignIn, OnlyAndroidSignsInAtStart) {
  PhoneGameOptions o;
  o.platform = "ios";
  // This runs after the fixture's own preferences are set and before scene 0 is loaded, so
  // start-up already sees these values.
  o.before_start = [](tv::Engine& e) {
    // Not the first start: only the hub's own rule could sign in.
    Set(e.prefs(), keys::FirstGoogleAutoLogin, 1);
    Set(e.prefs(), keys::GoogleAutoLogin, 0);
  };
  PhoneGame g(o);
  ASSERT_TRUE(g.reach("level 1"));
  EXPECT_EQ(g.games->sign_ins, 0);
}

TEST(GoogleSignIn, WithoutAServiceNothingHappensAndItIsSaidOnce) {
  // The capture begins before the game exists, so the count of 1 covers start-up as well as the
  // Login and LogOut calls below.
  tv::LogCapture log;
  log.set_quiet(true);
  tvtest::Game g;
  ASSERT_TRUE(g.frames_until([&] { return g.hub() != nullptr && g.scene() == "CharacterCreator"; }));
  g.hub()->_gpm->Login();
  g.hub()->_gpm->LogOut();
  EXPECT_EQ(log.count("The platform game service is not available"), 1);
  EXPECT_FALSE(g.hub()->GoogleConnected);
  EXPECT_FALSE(g.hub()->GoogleCanceled);
}

}  // namespace
}  // namespace tolvane
