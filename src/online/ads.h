#pragma once
// The advert manager on the hub: interstitial ("video") and rewarded ("rewardedVideo") adverts.
// Parts that offer a reward wait for Info to read "Unlocked", clear it and grant the reward.
#include <string>

#include "platform/component.h"

namespace tv {
class AdvertService;
}

namespace tolvane {

class Ads : public tv::Component {
 public:
  std::string Info;
  std::string gameId;

  void on_create() override;

  bool AdLoaded() const;
  bool RewardedAdLoaded() const;
  void ShowAd();
  void ShowRewardedAd();

 private:
  // The advert service once it has been initialised here; nullptr on a platform without one.
  tv::AdvertService* service() const;
  bool initialized_ = false;
};

}  // namespace tolvane
