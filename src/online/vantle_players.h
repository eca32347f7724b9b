#pragma once
// The house players: eight built-in players per level with a fixed best score, time and avatar,
// who fill the leaderboard when the player has few friends with results, or none can be fetched.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"

namespace tolvane {

class GameManager;

struct VantlePlayer {
  std::string Name;
  std::int32_t HighScore = 0;
  float BestTime = 0;
  std::string Avatar;  // a sprite name
};

struct VantlePlayersInfo {
  std::array<VantlePlayer, 8> AllLevelPlayers;
};

class VantlePlayers : public tv::Component {
 public:
  // The one table in use.
  static VantlePlayers* instance;

  // Indexed by level index from 0; built when the component starts.
  std::vector<VantlePlayersInfo> AllLevelsAllPlayers;
  GameManager* _gm = nullptr;

  static constexpr int kLevels = 30;
  static constexpr int kSlots = 8;
  static const std::array<const char*, kSlots> kNames;

  void on_create() override;
  void on_start() override;
  void on_destroy() override;
  // Builds the 30 x 8 table (done at start; again is harmless).
  void Build();
};

}  // namespace tolvane
