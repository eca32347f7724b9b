#pragma once
// The level controller: one in every level scene. It ties the scene to the hub and to the level's
// catalogue entry, applies pickups collected in earlier attempts, and at the end of the first frame
// loads the level's design values and rebuilds the saved drawing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/save_files.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Camera;
class Node;
}  // namespace tv

namespace tolvane {

class Drawing;
class GameManager;
class LevelsManager;
struct Level;
struct ResultsView;

class LevelManager : public tv::Component {
 public:
  bool CameraFollow = false;
  bool FinalLevel = false;
  GameManager* _gm = nullptr;
  LevelsManager* _lms = nullptr;
  tv::Camera* LevelCam = nullptr;
  tolvane::Drawing* Drawing = nullptr;
  int Score = 0;
  int MaterialAmount = 0;
  float StartTime = 0;
  std::vector<Line> LevelLines;
  std::string Scooter;
  int Star1Threshold = 0, Star2Threshold = 0, Star3Threshold = 0;
  float Boost = 0;
  tv::Node* Character = nullptr;
  tv::Node* ScooterObject = nullptr;
  tv::Node* DropHolder = nullptr;
  // A replay is being watched: its finish shows no results and changes no progress.
  bool Replaying = false;
  // The pickups taken out at set-up (collected before); a replay of this run leaves out the same.
  std::vector<std::string> PickupsGone;
  // Builds one item of the reward chest under DropHolder; its child "DropIcon" shows the
  // accessory. Unset: the game's own chest item.
  std::function<void(tv::Node&)> ChestItemTemplate;
  // Set when the rider reaches the finish: the level and the game time at which its results are
  // due. A level left before then (the program quit, another scene loaded) keeps its completion.
  struct PendingResults {
    int level = -1;
    double due_at = 0;
  };
  std::optional<PendingResults> ResultsDue;

  void on_create() override;
  void on_destroy() override;

  void ManagePickedUpMaterials();
  void ManagePickedUpColors();
  void LoadLevelInfo();
  void LoadLines();
  std::vector<int> GetSelectedAccessories() const;
  // Creates the rider from the player template at "SpawnPoint" and dresses it.
  void SpawnPlayer();
  // Dresses the rider and scooter in the profile's colours, head and accessories.
  void RefreshPlayer();

  // The results of a completed run (level_results.cpp).
  void GameOver();
  // The completed screen again as `view` had it (the run was watched as a replay): stars, score,
  // time, the chest still to collect and the leaderboard, with nothing of the progress changed.
  void ShowResults(const ResultsView& view);
  tv::Routine TurnOnStar(tv::Node* star, float delay);
  void Drop(bool adLoaded);
  // The reward chest's flags: every accessory of the level's list not dropped before is set
  // dropped (and collected when there is no advert to collect it with) and saved. Returns their
  // names, in the list's order.
  std::vector<std::string> DropAccessories(Level& level, bool adLoaded);
  // What a completed run earns, with nothing shown: the completion, the bests and "TotalScore",
  // the chest, the save. For a level left between its finish and its results.
  void KeepResults(int levelIndex, float runTime);
  tv::Routine ShowAd(float delay);
  static std::string FloatToTimeString(float time);
  // Writes MaterialAmount − TotalDistance into the hub's material counter.
  void RefreshMaterialText() const;

 private:
  Level* current_level() const;
  struct NewBests {
    bool score = false, time = false;
  };
  // A new best score (with the gain added to "TotalScore") and a new best time.
  NewBests RecordBests(Level& level, float runTime) const;
  void LightStars(tv::Node* block, const Level& level);
  // Takes out the pickups a watched replay's run began without; nothing of the progress changes.
  void TakeOutPickupsGone(const std::vector<std::string>& names);
  tv::Routine SetUpAtEndOfFrame();
};

}  // namespace tolvane
