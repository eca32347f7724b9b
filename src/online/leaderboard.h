#pragma once
// The level leaderboard on the hub: friends' results from the stats server, house players filling
// the board, and the player's own row.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/object.h"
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
  // The container of the row objects, found again each time the board is built.
  tv::Weak<tv::Node> ItemsParent;
  // Builds one row with the named children the board fills in (BuildLeaderboardRow by default).
  std::function<void(tv::Node&)> RowTemplate;

  // Colour of the player's own row.
  static constexpr std::uint8_t kLocalRowColor[4] = {18, 205, 212, 255};

  void on_create() override;

  // Fills AllPlayers with the friends' results of level index `level` and house players.
  tv::Routine GetOtherPlayers(int level);
  // Adds the local player, sorts and builds the rows under the "LeaderboardItemsParent" node.
  void CreateLeaderboard();

  // A friend's picture by social-network id: none when no friend matches or it has not arrived.
  std::string GetFriendAvatar(std::string_view id) const;
  static std::string GetStatsValue(std::string_view friendStats, std::string_view statsPart);
  // Adds `amount` distinct house players of the hub's current level (0 means all 8).
  void AddVantlePlayers(int amount);
  // A slot from 0 to limit - 1 that is not in `addedPlayers`, drawn with the engine's random
  // source; -1 when every slot is taken.
  int GetRandomVantlePlayer(int limit, const std::vector<int>& addedPlayers);

 private:
  long fetches_ = 0;  // fetches started; a reply counts only for the latest
};

// The row template: "Bg", "AvatarHolder" ("AvatarMask"/"Avatar" and, inactive,
// "PlayerAvatarMask"/"LocalPlayerAvatar"/"Head"), "Name", "ScoreHolder"/"ScoreText",
// "TimeHolder"/"TimeText".
void BuildLeaderboardRow(tv::Node& row);

}  // namespace tolvane
