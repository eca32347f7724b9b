#pragma once
// What the buttons of the level screens ask for: Play, pause and resume, restart, loading levels,
// the in-level menu and its screens, the badge, and putting every in-level screen back into its
// initial look after each scene load.
#include <functional>
#include <string>
#include <string_view>

#include "game/level_state.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Node;
class ImageWidget;
}  // namespace tv

namespace tolvane {

class GameManager;

class LevelUI : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  float LastTimeScale = 1;

  void on_create() override;
  void on_start() override;
  void on_destroy() override;

  void Draw();
  void Play();
  // The tilt buttons (press and release) and the dismount button, acting on the hub's rider.
  void StartTiltRight();
  void StopTiltRight();
  void StartTiltLeft();
  void StopTiltLeft();
  void Dismount();
  void Pause();
  void Resume();
  // The back key or P while riding: pauses, or resumes when paused.
  void PauseOrResume();
  void Restart();
  // "Continue" while riding: a restart, unless the press came with the launch (Play pressed twice).
  void RestartByContinue();
  // -1 is the next level.
  void LoadLevel(int levelIndex);
  void LoadSceneNum(int num);
  void ResetUI();
  void Badge(bool display);
  void OpenOrCloseMenu();
  void OpenShop();
  void CloseShop();
  void OpenLevelsMenu();
  void CloseLevelsMenu();
  void OpenSettings();
  void CloseSettings();
  // The credits of the settings screen (the back key closes them).
  void CloseCredits();
  // Remembers that the player chose to rate the game and opens its store page.
  void Rate();
  // Opens a web address outside the game; an empty one does nothing.
  void OpenLink(std::string_view link);
  // Collects the accessories the chest dropped (behind a rewarded advert when one was loaded).
  void CollectAccessories(bool adLoaded);

  // Fades an image out by `speed` steps of its 8-bit alpha per frame.
  tv::Routine FadeOutImage(tv::Node* image, int speed);

  // A short line on the drawing screen saying why a stroke was refused; it fades out on its own.
  void ShowDrawingHint(std::string_view text);
  // The texts of the refusals.
  static constexpr const char* kHintStartZone = "YOU CAN'T DRAW IN THE START ZONE";
  static constexpr const char* kHintNoMaterial = "NO MATERIAL LEFT: UNDO OR CLEAR A LINE";

 private:
  // The level list also opens over the results and the pause screen; closing it goes back there.
  std::string state_before_levels_{level_state::Drawing};
  // The shop and the settings also open over the title ("menu") and go back there.
  std::string state_before_screen_{level_state::Drawing};
  double hint_shown_at_ = 0;
  bool hint_fading_ = false;
  tv::Routine FadeDrawingHint();
  tv::Routine CentreScoreBlock();
  tv::Routine ManagePlay();
  tv::Routine WaitTillWatchesDropAd(bool withAdvert);
  void set_state(std::string_view state);
};

}  // namespace tolvane
