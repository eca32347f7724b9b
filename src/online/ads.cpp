#include "online/ads.h"

namespace tolvane {

bool Ads::AdLoaded() const { return false; }
bool Ads::RewardedAdLoaded() const { return false; }
void Ads::ShowAd() {}
void Ads::ShowRewardedAd() {}

}  // namespace tolvane
