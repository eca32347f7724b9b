/*
 * Sets up the platform's advert service once and shows plain and rewarded adverts through it.
 * Until on_create has found a supported service and a game id, service() gives nullptr, so the
 * loaded checks answer false and the show calls do nothing. Each show call makes its own loaded
 * check first, which is also what lets it use the service() pointer without testing it again.
 */
#include "online/ads.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/services/adverts.h"

namespace tolvane {

namespace {
constexpr const char* kVideo = "video";
constexpr const char* kRewardedVideo = "rewardedVideo";
}  // namespace

void Ads::on_create() {
  tv::Engine& e = engine();
  // Stored before the platform is checked, so gameId holds the setting even where adverts are not
  // available.
  gameId = e.settings().get("advert_game_id");
  tv::AdvertService* adverts = e.module<tv::AdvertService>();
  if (!adverts || !adverts->supported()) {
    tv::info("Adverts are not available on this platform");
    return;
  }
  if (gameId.empty()) {
    tv::warning("The build setting advert_game_id is empty: no adverts in this build");
    return;
  }
  adverts->initialize(gameId);
  initialized_ = true;
}

tv::AdvertService* Ads::service() const {
  return initialized_ ? engine().module<tv::AdvertService>() : nullptr;
}

bool Ads::AdLoaded() const {
  tv::AdvertService* adverts = service();
  return adverts && adverts->is_ready(kVideo);
}

bool Ads::RewardedAdLoaded() const {
  tv::AdvertService* adverts = service();
  return adverts && adverts->is_ready(kRewardedVideo);
}

void Ads::ShowAd() {
  if (!AdLoaded()) return;
  // This callback only logs and captures nothing, so it needs no guard against the component being
  // gone.
  service()->show(kVideo, [](tv::AdvertService::Result result) {
    switch (result) {
      case tv::AdvertService::Result::Failed:
        tv::info("Ad failed to show.");
        break;
      case tv::AdvertService::Result::Skipped:
        tv::info("Ad was skipped.");
        break;
      case tv::AdvertService::Result::Finished:
        tv::info("Ad was finished.");
        break;
    }
  });
}

void Ads::ShowRewardedAd() {
  if (!RewardedAdLoaded()) return;
  // The hub may be gone (a full reset) before the advert ends.
  service()->show(kRewardedVideo, [self = tv::Weak<Ads>(this)](tv::AdvertService::Result result) {
    switch (result) {
      case tv::AdvertService::Result::Failed:
        tv::info("Rewarded ad failed to show.");
        break;
      case tv::AdvertService::Result::Skipped:
        tv::info("Rewarded ad was skipped.");
        break;
      case tv::AdvertService::Result::Finished:
        tv::info("Rewarded ad was finished.");
        // Failed and Skipped leave Info as it was: only an advert watched to its end unlocks the
        // reward.
        if (Ads* ads = self.get()) ads->Info = "Unlocked";
        break;
    }
  });
}

}  // namespace tolvane
