// Adverts through the hub's manager with a stand-in advert service: the log lines of each result,
// the rewarded-advert signal with several waiting offers, the advert lock of a level and the
// desktop without adverts.
#include <gtest/gtest.h>

#include "levels/levels_manager.h"
#include "online/ads.h"
#include "online/services_phone_game.h"
#include "platform/log.h"
#include "screens/level_ui.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {
namespace {

using Result = tv::AdvertService::Result;
using tvtest::PhoneGame;

TEST(Adverts, EachResultHasItsLogLineAndOnlyAWatchedRewardedAdvertUnlocks) {
  struct Case {
    Result result;
    const char* video_line;
    const char* rewarded_line;
  } cases[] = {{Result::Failed, "Ad failed to show.", "Rewarded ad failed to show."},
               {Result::Skipped, "Ad was skipped.", "Rewarded ad was skipped."},
               {Result::Finished, "Ad was finished.", "Rewarded ad was finished."}};
  PhoneGame g;
  ASSERT_TRUE(g.reach("level 1"));
  Ads& ads = *g.gm()->_ads;
  EXPECT_EQ(ads.gameId, "test-game");
  EXPECT_EQ(g.adverts->game_id, "test-game");
  EXPECT_FALSE(g.gm()->AdsDisabled);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video_line);
    g.adverts->next_result = c.result;
    tv::LogCapture log;
    log.set_quiet(true);
    ASSERT_TRUE(ads.AdLoaded());
    ads.ShowAd();
    g.frames(1);
    EXPECT_EQ(log.count(c.video_line), 1);
    EXPECT_EQ(ads.Info, "") << "a plain advert rewards nothing";
    ASSERT_TRUE(ads.RewardedAdLoaded());
    ads.ShowRewardedAd();
    g.frames(1);
    EXPECT_EQ(log.count(c.rewarded_line), 1);
    EXPECT_EQ(ads.Info, c.result == Result::Finished ? "Unlocked" : "");
    ads.Info.clear();
  }
  EXPECT_EQ(g.adverts->shown, (std::vector<std::string>{"video", "rewardedVideo", "video", "rewardedVideo",
                                                        "video", "rewardedVideo"}));
  // Nothing ready: nothing is shown.
  g.adverts->ready = false;
  ads.ShowAd();
  ads.ShowRewardedAd();
  EXPECT_EQ(g.adverts->shown.size(), 6u);
}

// Two offers wait for one signal: the shop's (started first) and the completed screen's drop.
TEST(Adverts, OnlyTheFirstWaitingOfferTakesAWatchedAdvert) {
  PhoneGame g;
  ASSERT_TRUE(g.reach("level 1"));
  GameManager& gm = *g.gm();
  ShopManager& shop = *gm._sm;
  shop.LoadAccessories();
  const int cap = Accessories::GetIndexByName("cap");
  const int helmet = Accessories::GetIndexByName("helmet");  // level 1's drop
  shop.AccessoriesUnlockedData[cap] = true;
  shop.AccessoriesUnlockedData[helmet] = true;
  gm.CompletedCanvas->set_active(true);
  tv::Node* drop = gm.CompletedCanvas->find("LeftSide/AccessoriesDrop");
  drop->set_active(true);
  gm.CompletedCanvas->find("RightSide/Continue/AdIcon")->set_active(true);

  // The shop's advert is skipped: nothing is collected and its offer keeps waiting.
  g.adverts->next_result = Result::Skipped;
  shop.CollectByAdvert();
  g.frames(2);
  EXPECT_FALSE(shop.AccessoriesCollectedData[cap]);
  EXPECT_EQ(gm._ads->Info, "");

  // The drop's advert fails: the same.
  g.adverts->next_result = Result::Failed;
  gm._lui->CollectAccessories(true);
  g.frames(2);
  EXPECT_TRUE(drop->active_self());
  EXPECT_FALSE(shop.AccessoriesCollectedData[helmet]);

  // One advert watched to the end: the shop, waiting first, takes it; the drop keeps waiting.
  g.adverts->next_result = Result::Finished;
  gm._ads->ShowRewardedAd();
  g.frames(2);
  EXPECT_EQ(gm._ads->Info, "");
  EXPECT_TRUE(shop.AccessoriesCollectedData[cap]);
  EXPECT_TRUE(drop->active_self()) << "the drop's offer still waits";
  EXPECT_FALSE(gm._lms->AllLevels[1].Unlocked);

  // The next one ends the drop's wait: collected, the next level unlocked and saved.
  gm._ads->ShowRewardedAd();
  g.frames(2);
  EXPECT_EQ(gm._ads->Info, "");
  EXPECT_FALSE(drop->active_self());
  EXPECT_TRUE(shop.AccessoriesCollectedData[helmet]);
  EXPECT_TRUE(gm._lms->AllLevels[1].Unlocked);
  EXPECT_TRUE(gm.CompletedCanvas->find("RightSide/Continue/PlayIcon")->active_self());
  EXPECT_FALSE(gm.CompletedCanvas->find("RightSide/Continue/AdIcon")->active_self());
  auto saved = load_levels(g.engine().data());
  ASSERT_TRUE(saved.has_value());
  ASSERT_GT(saved->size(), 1u);
  ASSERT_TRUE((*saved)[1].has_value());
  EXPECT_TRUE((*saved)[1]->Unlocked);

  // A third watched advert finds nobody waiting and stays for the next offer.
  gm._ads->ShowRewardedAd();
  g.frames(2);
  EXPECT_EQ(gm._ads->Info, "Unlocked");
}

TEST(Adverts, ALevelBehindTheAdvertLockOpensOnceTheAdvertIsWatched) {
  PhoneGame g;
  ASSERT_TRUE(g.reach("level 1"));
  GameManager& gm = *g.gm();
  Level& second = gm._lms->AllLevels[1];
  second.HasToBeUnlocked = true;
  second.Unlocked = false;
  g.adverts->next_result = Result::Skipped;
  gm._lui->LoadLevel(1);
  g.frames(30);
  EXPECT_EQ(g.game().scene(), "level 1") << "a skipped advert opens nothing";
  EXPECT_EQ(g.adverts->shown, std::vector<std::string>{"rewardedVideo"});
  g.adverts->next_result = Result::Finished;
  gm._ads->ShowRewardedAd();
  ASSERT_TRUE(g.reach("level 2"));
  EXPECT_TRUE(gm._lms->AllLevels[1].Unlocked);
  EXPECT_FALSE(gm._lms->TransferToLevel);
}

TEST(Adverts, TheDesktopHasNoneAndTheShopCollectsWithoutOne) {
  tv::LogCapture log;
  log.set_quiet(true);
  tvtest::Game g;
  ASSERT_TRUE(g.frames_until([&] { return g.hub() != nullptr; }));
  GameManager& gm = *g.hub();
  EXPECT_TRUE(gm.AdsDisabled);
  EXPECT_FALSE(gm._ads->RewardedAdLoaded());
  EXPECT_FALSE(gm._ads->AdLoaded());
  EXPECT_EQ(log.count("Adverts are not available on this platform"), 1);
  gm._ads->ShowRewardedAd();  // nothing to show: nothing happens

  ShopManager& shop = *gm._sm;
  shop.LoadAccessories();
  const int cap = Accessories::GetIndexByName("cap");
  const int beret = Accessories::GetIndexByName("beret");
  shop.AccessoriesUnlockedData[cap] = true;
  shop.CollectIfNoAdvert();
  EXPECT_TRUE(shop.AccessoriesCollectedData[cap]);
  shop.AccessoriesUnlockedData[beret] = true;
  shop.CollectByAdvert();
  EXPECT_TRUE(shop.AccessoriesCollectedData[beret]) << "no advert to watch: collected at once";
  EXPECT_TRUE(g.engine().data().exists("/AccessoriesData.qz"));
}

TEST(Adverts, APhoneBuildWithoutAGameIdShowsNone) {
  tvtest::PhoneGameOptions o;
  o.before_start = [](tv::Engine& e) { e.settings().set("advert_game_id", ""); };
  tv::LogCapture log;
  log.set_quiet(true);
  PhoneGame g(o);
  ASSERT_TRUE(g.reach("level 1"));
  EXPECT_TRUE(log.contains("advert_game_id is empty"));
  EXPECT_FALSE(g.gm()->_ads->RewardedAdLoaded());
  ShopManager& shop = *g.gm()->_sm;
  shop.LoadAccessories();
  shop.AccessoriesUnlockedData[0] = true;
  shop.CollectIfNoAdvert();
  EXPECT_TRUE(shop.AccessoriesCollectedData[0]);
}

}  // namespace
}  // namespace tolvane
