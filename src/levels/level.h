#pragma once
// One level of the catalogue: its design values (from assets/levels/catalogue.json) and the
// player's progress in it (from "/LevelsData.qz").
#include <cstdint>
#include <string>
#include <vector>

#include "game/save_files.h"
#include "platform/math.h"

namespace tolvane {

struct Level {
  // Design values.
  std::int32_t DefaultMaterial = 0;  // material granted at set-up, in line steps
  bool HasToBeUnlocked = false;      // needs a rewarded advert before its first play
  std::string Scooter = "scooter1";  // a name of the scooter catalogue
  float Boost = 0;                   // added to the scooter's speed
  std::int32_t Star1Threshold = 0, Star2Threshold = 0, Star3Threshold = 0;  // pickups per star
  // Catalogue indices of the levels whose completion opens this one; the previous level is added
  // when the level list is built.
  std::vector<std::int32_t> UnlockedByLevels;
  std::vector<std::string> AccessoriesDrop;  // what the reward chest can give
  std::vector<bool> AccessoriesUnlocked;     // carried with the record; nothing reads it
  tv::Color LevelListColor{1, 1, 1, 1};      // background of the level's entry in the list

  // Progress.
  std::int32_t BestScore = 0;
  float BestTime = 0;  // seconds; 0 = none yet
  bool Completed = false;
  bool Unlocked = false;  // the advert requirement has been met
  std::int32_t ConfirmedPickups = 0;
  std::vector<bool> MaterialInfo;  // per material pickup: collected; empty until the level is set up
  std::vector<Line> LevelLines;
};

}  // namespace tolvane
