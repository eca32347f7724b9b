#include "online/online_hub.h"

#include "hub/game_manager.h"
#include "online/ads.h"
#include "online/leaderboard.h"
#include "platform/node.h"

namespace tolvane {

void AddOnlineManagers(tv::Node& hub, GameManager& gm) {
  gm._ads = &hub.add<Ads>();
  gm._lb = &hub.add<Leaderboard>();
}

}  // namespace tolvane
