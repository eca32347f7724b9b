// The wardrobe's ownership data: owned colours and accessories through their save files, collecting
// the unlocked accessories, and the wardrobe achievements through a stand-in platform game service.
#include "wardrobe/shop_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "game/preference_keys.h"
#include "game/save_files.h"
#include "hub/game_manager.h"
#include "platform/log.h"
#include "platform/services/game_service.h"
#include "support/fake_services.h"
#include "support/headless.h"
#include "support/levels.h"
#include "wardrobe/catalogues.h"

namespace tolvane {
namespace {

using tvtest::FakeGameService;

// A hub with its shop, on the real engine, in a data folder of its own or the one given.
class ShopHub {
 public:
  // Tests that restart the hub pass the same folder to two ShopHub objects, one after the other.
  explicit ShopHub(const std::filesystem::path& dir = {}) {
    tvtest::reset_hub();
    headless_ = dir.empty() ? std::make_unique<tvtest::Headless>()
                            : std::make_unique<tvtest::Headless>(dir, tvtest::HeadlessOptions{});
    headless_->empty_scene();
    add_modules(engine());
    tv::Node& hub = engine().instantiate([](tv::Node& n) { BuildHub(n); }, nullptr, {}, 0, "GameManager");
    sm = hub.get<ShopManager>();
  }
  tv::Engine& engine() { return headless_->engine(); }
  // Points into the node tree of the engine that headless_ owns, so it is valid only while this
  // ShopHub lives.
  ShopManager* sm = nullptr;

 private:
  std::unique_ptr<tvtest::Headless> headless_;
};

// The result indexes ColorsData as well as the catalogue, since both keep the same order. It is
// used unchecked, so pass only names that are in the catalogue.
int index_of_color(const char* name) {
  return Colors::GetColorIndexByName(name);
}
int index_of_accessory(const char* name) {
  return Accessories::GetIndexByName(name);
}

TEST(ShopManager, WithoutAColourFileOnlyTheHubsDefaultColoursAreOwned) {
  tvtest::TempFolder dir;
  // Declared outside the block so that the flags outlive the first hub and can be compared with
  // what the second one loads.
  std::vector<bool> saved;
  {
    ShopHub hub(dir.path());
    EXPECT_FALSE(hub.sm->ColorsLoaded()) << "nothing is loaded before it is needed";
    hub.sm->LoadColors();
    GameManager& gm = *GameManager::gm;
    ASSERT_EQ(hub.sm->ColorsData.size(), Colors::ColorsInfo.size());
    for (size_t i = 0; i < Colors::ColorsInfo.size(); ++i) {
      std::string name(Colors::ColorsInfo[i].ColorName);
      // The two counts are added before the comparison, so a colour that is a default for both
      // rider and scooter gives 2 and still counts as one owned colour.
      bool by_default = std::count(gm.DefaultCharacterColors.begin(), gm.DefaultCharacterColors.end(), name) +
                            std::count(gm.DefaultScooterColors.begin(), gm.DefaultScooterColors.end(), name) >
                        0;
      EXPECT_EQ(hub.sm->ColorsData[i], by_default) << name;
    }
    // A fixed total backs up the loop, which would also pass if both default lists were empty. It
    // has to change whenever the number of distinct default colours does.
    EXPECT_EQ(std::count(hub.sm->ColorsData.begin(), hub.sm->ColorsData.end(), true), 7);
    EXPECT_FALSE(hub.engine().data().exists(kColorsFile)) << "the defaults are written at the next save only";

    // A colour won and saved is owned after a restart.
    hub.sm->ColorsData[index_of_color("pink1")] = true;
    hub.sm->SaveColors();
    saved = hub.sm->ColorsData;
  }
  ShopHub again(dir.path());
  again.sm->LoadColors();
  EXPECT_EQ(again.sm->ColorsData, saved);
}

// Covers both directions: 5 stored colour flags grow to 20 with false in the new places, and 20
// stored accessory flags are cut to 17.
TEST(ShopManager, StoredFlagArraysOfAnotherLengthAreFittedToTheCatalogue) {
  tvtest::TempFolder dir;
  tv::DataFolder folder(dir.path());
  ASSERT_TRUE(save_colors(folder, {true, false, false, true, false}));
  // The collected list is left out of the file altogether. It must load as 17 false flags without
  // a fitting message, which is why the log count below is 2 and not 3.
  ASSERT_TRUE(save_accessories(folder, AccessorySave{std::vector<bool>(20, true), std::nullopt}));
  tv::LogCapture log;
  log.set_quiet(true);
  ShopHub hub(dir.path());
  hub.sm->LoadColors();
  std::vector<bool> colors(20, false);
  colors[0] = colors[3] = true;
  EXPECT_EQ(hub.sm->ColorsData, colors);
  hub.sm->LoadAccessories();
  EXPECT_EQ(hub.sm->AccessoriesUnlockedData, std::vector<bool>(17, true));
  EXPECT_EQ(hub.sm->AccessoriesCollectedData, std::vector<bool>(17, false));
  EXPECT_EQ(log.count("fitted to the catalogue"), 2) << "colours and unlocked accessories";
}

TEST(ShopManager, CollectingTakesEveryUnlockedAccessoryAndSavesThem) {
  ShopHub hub;
  hub.sm->LoadAccessories();
  EXPECT_EQ(hub.sm->AccessoriesUnlockedData, std::vector<bool>(17, false));
  EXPECT_EQ(hub.sm->AccessoriesCollectedData, std::vector<bool>(17, false));
  for (const char* name : {"cap", "watch", "mask"})
    hub.sm->AccessoriesUnlockedData[index_of_accessory(name)] = true;

  // The shop's grid, once built, holds one entry per accessory with its "Uncollected" mark.
  tv::Node& grid = hub.engine().create_node("AccessoriesGrid");
  // Entries are added in catalogue order, so child i of the grid belongs to flag i. The last loop
  // of this test relies on that.
  for (const AccessoryInfo& a : Accessories::AccessoriesInfo)
    grid.add_child(std::string(a.Name)).add_child("Uncollected");
  // The grid and the opened flag are set by hand because this test never opens the shop itself.
  // Both are in place before the collecting call, which has to update the marks.
  hub.sm->AccessoriesContent = &grid;
  hub.sm->ShopOpened = true;
  hub.sm->CollectAllUnlockedAccessories();

  std::optional<AccessorySave> saved = load_accessories(hub.engine().data());
  ASSERT_TRUE(saved);
  // Nothing was collected beforehand, so after the call the collected flags must equal the
  // unlocked ones: cap, watch and mask.
  EXPECT_EQ(*saved->AccessoriesCollectedData, hub.sm->AccessoriesUnlockedData);
  // The mark goes out for the three collected accessories and must stay lit for the other 14,
  // although those are still locked.
  for (size_t i = 0; i < grid.child_count(); ++i)
    EXPECT_EQ(grid.child(i).find_child("Uncollected")->active_self(), !hub.sm->AccessoriesUnlockedData[i])
        << grid.child(i).name();
}

// The collecting call has to read the file before it writes. Flags 2 and 5 are unlocked and 2 is
// collected, so the result must be 2 and 5. Starting from blank flags would overwrite the player's
// accessories with nothing.
TEST(ShopManager, CollectingBeforeAnythingWasLoadedKeepsTheSavedAccessories) {
  tvtest::TempFolder dir;
  std::vector<bool> unlocked(17, false), collected(17, false);
  unlocked[2] = unlocked[5] = collected[2] = true;
  ASSERT_TRUE(save_accessories(tv::DataFolder(dir.path()), AccessorySave{unlocked, collected}));
  ShopHub hub(dir.path());
  hub.sm->CollectAllUnlockedAccessories();  // no grid yet: only the flags
  std::optional<AccessorySave> saved = load_accessories(hub.engine().data());
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved->AccessoriesUnlockedData, unlocked);
  collected[5] = true;
  EXPECT_EQ(*saved->AccessoriesCollectedData, collected);
}

// Saving before loading must be refused, because the flags in memory do not yet stand for what the
// player owns. An existing file keeps its content, a file that does not exist is not created, and
// each refused save logs one message.
TEST(ShopManager, SavingWhatWasNeverLoadedLeavesTheFilesAlone) {
  tvtest::TempFolder dir;
  ASSERT_TRUE(save_colors(tv::DataFolder(dir.path()), std::vector<bool>(20, true)));
  ShopHub hub(dir.path());
  tv::LogCapture log;
  log.set_quiet(true);
  hub.sm->SaveColors();
  hub.sm->SaveAccessories();
  EXPECT_EQ(load_colors(hub.engine().data()), std::vector<bool>(20, true));
  EXPECT_FALSE(hub.engine().data().exists(kAccessoriesFile));
  EXPECT_EQ(log.count("never loaded"), 2);
}

TEST(ShopManager, AchievementsAreReportedOnceWhenEarnedAndSignedIn) {
  ShopHub hub;
  tv::Engine& e = hub.engine();
  // Each id differs from its settings key, so the list of completed achievements shows that the id
  // was looked up and sent, not the key.
  for (const char* key :
       {"achievement_safety", "achievement_fidget_spinner", "achievement_flashy", "achievement_hatman"})
    e.settings().set(key, std::string("id-") + key);
  ShopManager& sm = *hub.sm;
  // Both flag lists must be loaded before collect writes into them by index.
  sm.LoadColors();
  sm.LoadAccessories();
  auto collect = [&](const char* name) { sm.AccessoriesCollectedData[index_of_accessory(name)] = true; };
  collect("helmet");
  collect("fidgetSpinner1");

  // No game service, then one with nobody signed in: nothing happens.
  sm.CheckAchievements();
  auto& service = e.add_module<FakeGameService>();
  service.signed_in_ = false;
  sm.CheckAchievements();
  EXPECT_TRUE(service.completed.empty());
  // The pref must stay 0 while nobody is signed in, so that the achievement can still be reported
  // after a later sign-in.
  EXPECT_EQ(Get(e.prefs(), keys::ach_safety), 0);

  service.signed_in_ = true;
  sm.CheckAchievements();
  EXPECT_EQ(service.completed, std::vector<std::string>{"id-achievement_safety"});
  EXPECT_EQ(Get(e.prefs(), keys::ach_safety), 1);
  EXPECT_EQ(Get(e.prefs(), keys::ach_fidget_spinner), 0) << "one spinner is not both";
  sm.CheckAchievements();
  // The list was not cleared since the first report, so a second report of the same achievement
  // would make its size 2.
  EXPECT_EQ(service.completed.size(), 1u) << "reported once";

  // With the list emptied, the next comparison shows only new reports. It is exact, so it also
  // proves that the safety achievement is not sent again and fixes the order of the other three.
  service.completed.clear();
  collect("fidgetSpinner2");
  for (const AccessoryInfo& a : Accessories::AccessoriesInfo)
    if (a.Type == "hat") collect(std::string(a.Name).c_str());
  // Passing the current size keeps one flag per catalogue colour while making all of them owned.
  sm.ColorsData.assign(sm.ColorsData.size(), true);
  sm.CheckAchievements();
  EXPECT_EQ(service.completed, (std::vector<std::string>{"id-achievement_fidget_spinner",
                                                         "id-achievement_flashy", "id-achievement_hatman"}));
  for (IntKey k : {keys::ach_fidget_spinner, keys::ach_flashy, keys::ach_hatman})
    EXPECT_EQ(Get(e.prefs(), k), 1);
}

// The service is never told to sign anyone in here, so the last check depends on FakeGameService
// starting out signed in.
TEST(ShopManager, AnAchievementWithoutAnIdIsKeptForABuildThatHasOne) {
  ShopHub hub;
  tv::Engine& e = hub.engine();
  auto& service = e.add_module<FakeGameService>();
  hub.sm->LoadAccessories();
  hub.sm->AccessoriesCollectedData[index_of_accessory("helmet")] = true;
  tv::LogCapture log;
  log.set_quiet(true);
  e.settings().set("achievement_safety", "");
  hub.sm->CheckAchievements();
  EXPECT_TRUE(service.completed.empty());
  // The achievement must not be marked as reported when it could not be sent. Had the pref become
  // 1, the second check would have nothing left to report.
  EXPECT_EQ(Get(e.prefs(), keys::ach_safety), 0);
  EXPECT_EQ(log.count("achievement_safety is empty"), 1);

  e.settings().set("achievement_safety", "safety-id");
  hub.sm->CheckAchievements();
  EXPECT_EQ(service.completed, std::vector<std::string>{"safety-id"});
}

}  // namespace
}  // namespace tolvane
