#pragma once
// The level catalogue on the hub: every level's design values and the player's progress in it,
// the level list of the level menu, and the rules for opening a level (unlocking levels and the
// advert lock).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/save_files.h"
#include "levels/level.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Node;
}

namespace tolvane {

class GameManager;

class LevelsManager : public tv::Component {
 public:
  // Without a catalogue the shipped one (assets/levels/catalogue.json) is taken at creation.
  LevelsManager() = default;
  explicit LevelsManager(std::vector<Level> catalogue) : AllLevels(std::move(catalogue)) {}

  GameManager* _gm = nullptr;
  // The catalogue; the index is the hub's CurrentLevel. The last level is the final level.
  std::vector<Level> AllLevels;
  // Builds one entry of the level list under the list's content.
  std::function<tv::Node&(tv::Node& content, std::string name)> LevelEntryTemplate;
  // Open the level as soon as its rewarded advert has been watched.
  bool TransferToLevel = false;

  // Set by the level controller while a level is played: the lines of the drawing, which replace
  // the current level's saved lines at each SaveLevels. Unset, the stored lines are written.
  std::function<std::vector<Line>()> CurrentDrawingLines;
  // Answers whether a rewarded advert is ready to be shown. Unset means none is.
  std::function<bool()> RewardedAdvertReady;

  void on_create() override;

  // Reads "/LevelsData.qz" into the progress values; without the file nothing changes.
  void LoadLevels();
  // Writes the progress of every level, replacing "/LevelsData.qz".
  void SaveLevels();
  // Builds the level list once.
  void SpawnLevels();
  // (Re)draws one entry; with no entry given, the list's entry of that index.
  void SetUpLevel(bool FirstTime, tv::Node* level, int levelIndex, bool adLoaded);
  // The list's entry of a level, or nullptr when there is none (yet).
  tv::Node* FindLevelTransformByIndex(int levelIndex) const;
  // 0 to 3: how many star thresholds the level's pickups reach once it is completed.
  int StarsGotAmount(int LevelIndex) const;
  // Redraws the entries of levels that have become open.
  void RefreshUnlockedLevels();
  // Decides whether level `levelIndex` (-1: the one after the current level) may be opened now.
  // With adverts on and a rewarded advert ready, a level behind the advert lock waits for it to be
  // watched (false); otherwise the level counts as unlocked and may be opened (true).
  bool PassAdvertGate(int levelIndex);

  // Whether a rewarded advert is ready. The advert manager answers this once it exists; until
  // then nothing is ever ready, so no level waits for an advert.
  bool RewardedAdvertLoaded() const;
  // "Placeholder"/"LevelsList"/"Content" of the hub's level menu, or nullptr.
  // A press on the entry of a level that is not open yet: the entry shakes, the denied sound plays
  // and, for a few seconds, the lock names the levels whose completion opens it.
  void LockedLevelPressed(int levelIndex);
  static std::string LockedHint(const std::vector<int>& unlockedBy);
  static constexpr float kLockedHintSeconds = 2.5f;

  tv::Node* LevelsContent() const;
  bool LevelsSpawned() const { return spawned_; }

 private:
  tv::Routine SpawnWhenHubIsReady();
  tv::Routine HideLockedHint(int shown);
  int hints_shown_ = 0;
  GameManager* hub() const;
  bool valid(int levelIndex) const {
    return levelIndex >= 0 && levelIndex < static_cast<int>(AllLevels.size());
  }

  bool spawned_ = false;
  // Saved levels beyond the catalogue (it shrank): written back unchanged rather than dropped.
  SavedLevels beyond_catalogue_;
};

}  // namespace tolvane
