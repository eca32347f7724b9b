#pragma once
// The advert manager on the hub: interstitial ("video") and rewarded ("rewardedVideo") adverts.
// Parts that offer a reward wait for Info to read "Unlocked", clear it and grant the reward.
#include <string>

#include "platform/component.h"

namespace tolvane {

class Ads : public tv::Component {
 public:
  std::string Info;
  std::string gameId;

  bool AdLoaded() const;
  bool RewardedAdLoaded() const;
  void ShowAd();
  void ShowRewardedAd();
};

}  // namespace tolvane
