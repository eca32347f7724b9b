// The whole game on "android" with the simulated services (no test stand-ins): the automatic
// sign-ins at start and a rewarded advert watched on the stand-in advert, with a screenshot of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "online/ads.h"
#include "platform/log.h"
#include "platform/services/simulated_services.h"
#include "support/game.h"
#include "wardrobe/player_manager.h"

namespace tolvane {
namespace {

// Results are read here from the hub, the log and the advert module, as the simulated services
// take the place of counting fakes. SimulatedPhone creates the game with start off, writes the
// settings and the preferences that lead past the character creator and daily reward, and only
// then loads scene 0, so that start-up finds them in place. Both tests step frames until in_level
// holds, which needs the level's state to be "drawing" and not just its scene to be shown.
struct SimulatedPhone {
  SimulatedPhone() : game(options()) {
    tv::Engine& e = game.engine();
    e.settings().set("advert_game_id", "demo-game");
    e.settings().set("simulated_advert_seconds", "3");
    Set(e.prefs(), keys::NewVersion, kDataVersion);
    Set(e.prefs(), keys::CharacterCreated, 1);
    Set(e.prefs(), keys::FacebookAutoLogin, 1);
    tvtest::take_daily_reward_now(e);
    e.scenes().load(0);
  }
  static tvtest::GameOptions options() {
    tvtest::GameOptions o;
    o.platform = "android";
    o.start = false;
    return o;
  }
  bool in_level() { return game.scene() == "level 1" && game.hub() && game.hub()->LevelState == "drawing"; }
  tvtest::Game game;
};

TEST(PhoneRun, BothSignInsCompleteBeforeTheFirstLevel) {
  tv::LogCapture log;
  log.set_quiet(true);
  SimulatedPhone phone;
  ASSERT_TRUE(phone.game.frames_until([&] { return phone.in_level(); }, 900));
  GameManager& gm = *phone.game.hub();
  EXPECT_TRUE(gm.FacebookConnected);
  EXPECT_TRUE(gm.GoogleConnected);
  EXPECT_TRUE(log.contains("simulated social network: signed in as Alex Tester"));
  // The name and friends are checked later than the connected flags, with half a second of frames
  // for them to arrive.
  phone.game.frames(30);
  EXPECT_EQ(gm._pm->FacebookName, "Alex Tester");
  EXPECT_EQ(gm._pm->AllFriends.size(), 2u);
  EXPECT_EQ(phone.game.engine().clock().time_scale(), 1.0f) << "the game runs again after the sign-in screen";
}

TEST(PhoneRun, ARewardedAdvertWatchedOnTheStandIn) {
  SimulatedPhone phone;
  ASSERT_TRUE(phone.game.frames_until([&] { return phone.in_level(); }, 900));
  Ads& ads = *phone.game.hub()->_ads;
  ASSERT_TRUE(ads.RewardedAdLoaded());
  ads.ShowRewardedAd();
  // 20 frames are about a third of a second, well inside the 3-second advert, so it is still
  // showing for the screenshot.
  phone.game.frames(20);
  auto* adverts = phone.game.engine().module<tv::SimulatedAdverts>();
  ASSERT_TRUE(adverts && adverts->showing());
  auto dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(phone.game.engine().display().save_png(dir / "stand_in_advert.png"));
  EXPECT_EQ(ads.Info, "");
  // The limit is 240 frames, 4 seconds at 60 a second, enough for what remains of the 3.
  ASSERT_TRUE(phone.game.frames_until([&] { return ads.Info == "Unlocked"; }, 60 * 4));
  EXPECT_FALSE(adverts->showing());
}

}  // namespace
}  // namespace tolvane
