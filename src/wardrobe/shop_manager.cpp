#include "wardrobe/shop_manager.h"

#include <algorithm>

#include "hub/game_manager.h"
#include "game/preference_keys.h"
#include "game/save_files.h"
#include "audio/sound_manager.h"
#include "online/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/services/game_service.h"
#include "wardrobe/catalogues.h"

namespace tolvane {

namespace {

constexpr size_t kColorCount = Colors::ColorsInfo.size();
constexpr size_t kAccessoryCount = Accessories::AccessoriesInfo.size();

// A stored array fitted to its catalogue, with one warning when the lengths differ.
std::vector<bool> fitted(const Flags& stored, size_t length, std::string_view file, std::string_view what) {
  if (stored && stored->size() != length)
    tv::warningf("{} holds {} {} flags and the catalogue has {}: fitted to the catalogue", file,
                 stored->size(), what, length);
  return fit_flags(stored, length);
}

bool collected(const std::vector<bool>& flags, std::string_view accessory) {
  int i = Accessories::GetIndexByName(accessory);
  return i >= 0 && static_cast<size_t>(i) < flags.size() && flags[i];
}

}  // namespace

void ShopManager::on_create() {
  _gm = get<GameManager>();
}

GameManager* ShopManager::hub() const {
  return _gm ? _gm : GameManager::gm;
}

void ShopManager::LoadColors() {
  if (std::optional<std::vector<bool>> stored = load_colors(engine().data())) {
    ColorsData = fitted(*stored, kColorCount, kColorsFile, "colour");
    return;
  }
  ColorsData.assign(kColorCount, false);
  GameManager* gm = hub();
  if (!gm) return;
  for (const auto* list : {&gm->DefaultCharacterColors, &gm->DefaultScooterColors})
    for (const std::string& name : *list) {
      int i = Colors::GetColorIndexByName(name);
      if (i < 0)
        tv::warningf("The default colour \"{}\" is not in the colour catalogue", name);
      else
        ColorsData[i] = true;
    }
}

void ShopManager::SaveColors() {
  // Never loaded means never changed: writing would replace what the player owns with nothing.
  if (!ColorsLoaded()) {
    tv::warningf("The owned colours were never loaded: {} is left as it is", kColorsFile);
    return;
  }
  save_colors(engine().data(), ColorsData);
}

void ShopManager::LoadAccessories() {
  if (std::optional<AccessorySave> stored = load_accessories(engine().data())) {
    AccessoriesUnlockedData =
        fitted(stored->AccessoriesUnlockedData, kAccessoryCount, kAccessoriesFile, "unlocked");
    AccessoriesCollectedData =
        fitted(stored->AccessoriesCollectedData, kAccessoryCount, kAccessoriesFile, "collected");
    return;
  }
  AccessoriesUnlockedData.assign(kAccessoryCount, false);
  AccessoriesCollectedData.assign(kAccessoryCount, false);
}

void ShopManager::SaveAccessories() {
  if (!AccessoriesLoaded()) {
    tv::warningf("The accessories were never loaded: {} is left as it is", kAccessoriesFile);
    return;
  }
  save_accessories(engine().data(), AccessorySave{AccessoriesUnlockedData, AccessoriesCollectedData});
}

void ShopManager::CollectAllUnlockedAccessories() {
  if (!AccessoriesLoaded()) LoadAccessories();
  AccessoriesCollectedData.resize(AccessoriesUnlockedData.size(), false);
  for (size_t i = 0; i < AccessoriesUnlockedData.size(); ++i) {
    if (!AccessoriesUnlockedData[i]) continue;
    AccessoriesCollectedData[i] = true;
    // The grid holds one entry per accessory in catalogue order once the shop has been built.
    if (ShopOpened && AccessoriesContent && i < AccessoriesContent->child_count())
      if (tv::Node* mark = AccessoriesContent->child(i).find_child("Uncollected")) mark->set_active(false);
  }
  SaveAccessories();
}

void ShopManager::CheckAchievements() {
  tv::GameService* service = engine().module<tv::GameService>();
  if (!service || !service->signed_in()) return;
  if (!ColorsLoaded()) LoadColors();
  if (!AccessoriesLoaded()) LoadAccessories();
  const std::vector<bool>& have = AccessoriesCollectedData;

  bool all_hats = true;
  for (size_t i = 0; i < kAccessoryCount; ++i)
    if (Accessories::AccessoriesInfo[i].Type == "hat") all_hats = all_hats && i < have.size() && have[i];
  struct Achievement {
    IntKey key;
    const char* setting;
    bool earned;
  } achievements[] = {
      {keys::ach_safety, "achievement_safety", collected(have, "helmet")},
      {keys::ach_fidget_spinner, "achievement_fidget_spinner",
       collected(have, "fidgetSpinner1") && collected(have, "fidgetSpinner2")},
      {keys::ach_flashy, "achievement_flashy",
       std::all_of(ColorsData.begin(), ColorsData.end(), [](bool b) { return b; })},
      {keys::ach_hatman, "achievement_hatman", all_hats},
  };
  tv::Preferences& prefs = engine().prefs();
  for (const Achievement& a : achievements) {
    if (Get(prefs, a.key) != 0 || !a.earned) continue;
    std::string id = engine().settings().get(a.setting);
    if (id.empty()) {
      // Kept unreported, so that a build with the id set reports it.
      tv::warningf("The build setting {} is empty: the achievement is not reported", a.setting);
      continue;
    }
    service->report_achievement(id, 100);
    Set(prefs, a.key, 1);
  }
}

namespace {
bool AdvertCanBeOffered(const GameManager* gm) {
  return gm && !gm->AdsDisabled && gm->_ads && gm->_ads->RewardedAdLoaded();
}
}  // namespace

void ShopManager::CollectIfNoAdvert() {
  if (!AdvertCanBeOffered(hub())) CollectAllUnlockedAccessories();
}

void ShopManager::CollectByAdvert() {
  GameManager* gm = hub();
  // What an advert would unlock is free when no advert can be shown: waiting for one that never
  // comes would keep the accessory out of reach.
  if (!AdvertCanBeOffered(gm)) {
    CollectAllUnlockedAccessories();
    CheckAchievements();
    return;
  }
  if (gm->_som) gm->_som->PlaySfx("SelectSFX");
  gm->_ads->ShowRewardedAd();
  start_routine(WaitTillWatchesAd());
}

tv::Routine ShopManager::WaitTillWatchesAd() {
  GameManager* gm = hub();
  if (!gm || !gm->_ads) co_return;
  Ads* ads = gm->_ads;
  co_await tv::wait_until([ads] { return ads->Info == "Unlocked"; });
  ads->Info.clear();
  CollectAllUnlockedAccessories();
  CheckAchievements();
  SaveAccessories();
}

}  // namespace tolvane
