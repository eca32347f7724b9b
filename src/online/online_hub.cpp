/*
 * Attaches the online components to the hub and keeps pointers to four of them in the GameManager.
 * It then fills the hooks of LevelsManager and PopupsManager; each must already be on the hub, as
 * a missing one is passed over and not connected later.
 */
#include "online/online_hub.h"

#include "hub/game_manager.h"
#include "levels/levels_manager.h"
#include "online/ads.h"
#include "online/facebook_manager.h"
#include "online/google_play_manager.h"
#include "online/leaderboard.h"
#include "online/vantle_players.h"
#include "platform/node.h"
#include "platform/object.h"
#include "screens/popups_manager.h"

namespace tolvane {

void AddOnlineManagers(tv::Node& hub, GameManager& gm) {
  Ads& ads = hub.add<Ads>();
  gm._ads = &ads;
  gm._lb = &hub.add<Leaderboard>();
  hub.add<VantlePlayers>();
  FacebookManager& fbm = hub.add<FacebookManager>();
  gm._fbm = &fbm;
  gm._gpm = &hub.add<GooglePlayManager>();

  // The managers added before these ask for adverts and sharing through hooks.
  if (auto* levels = hub.get<LevelsManager>())
    levels->RewardedAdvertReady = [weak = tv::Weak<Ads>(&ads)] {
      // The hook can outlive the adverts component, so it holds a weak handle and answers false
      // once that is gone.
      Ads* a = weak.get();
      return a && a->RewardedAdLoaded();
    };
  if (auto* popups = hub.get<PopupsManager>()) {
    tv::Weak<FacebookManager> social(&fbm);
    popups->Share = [social] {
      if (FacebookManager* f = social.get()) f->Share();
    };
    popups->ShareDailyReward = [social] {
      if (FacebookManager* f = social.get()) f->ShareDailyReward();
    };
  }
}

}  // namespace tolvane
