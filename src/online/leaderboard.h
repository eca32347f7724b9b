#pragma once
// The level leaderboard on the hub: friends' results from the stats server, house players filling
// the board, and the player's own row.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Node;
}

namespace tolvane {

struct LeaderboardPlayer {
  std::string Name;
  int64_t HighScore = 0;
  float BestTime = 0;
  std::string Avatar;  // a sprite name; empty is none
  bool LocalPlayer = false;
};

class Leaderboard : public tv::Component {
 public:
  std::vector<LeaderboardPlayer> AllPlayers;
  tv::Node* ItemsParent = nullptr;

  // Fills AllPlayers with the friends' results of level index `level` and house players.
  tv::Routine GetOtherPlayers(int level);
  // Adds the local player, sorts and builds the rows under the "LeaderboardItemsParent" node.
  void CreateLeaderboard();
};

}  // namespace tolvane
