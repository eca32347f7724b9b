#pragma once
// The hub: one node that lives for the whole run, carries every manager and the interface's screen
// groups, and holds the level state that everything else consults.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/node.h"
#include "platform/object.h"

namespace tv {
class TextWidget;
class Engine;
}  // namespace tv

namespace tolvane {

class Ads;
class FacebookManager;
class GooglePlayManager;
class Leaderboard;
class LevelUI;
class Movement;
class LevelManager;
class LevelsManager;
class MusicManager;
class PlayerManager;
class PopupsManager;
class ShopManager;
class SoundManager;

struct SpriteWithName {
  std::string Name;
  std::string Sprite;  // a sprite name; empty is none
};

class GameManager : public tv::Component {
 public:
  // The one hub; every component reads it at creation.
  static GameManager* gm;

  bool Original = false;
  bool FacebookConnected = false, GoogleConnected = false;
  bool FacebookCanceled = false, GoogleCanceled = false;
  bool AdsDisabled = false;
  bool RemoveHair = false;
  bool Paused = false;
  bool LevelLoaded = false;
  // From a scene change's request until the scene it asked for is shown (LoadingScreenManager).
  bool SceneChangePending = false;
  std::string LevelState;
  int OtherScenes = 3;
  int CurrentLevel = 0;

  Ads* _ads = nullptr;
  // The rider and the level controller belong to a level scene and go with it: weak, so that a
  // reader after the level has gone finds nothing rather than freed memory.
  tv::Weak<Movement> _m;
  LevelUI* _lui = nullptr;
  Leaderboard* _lb = nullptr;
  ShopManager* _sm = nullptr;
  MusicManager* _mm = nullptr;
  PlayerManager* _pm = nullptr;
  SoundManager* _som = nullptr;
  tv::Weak<LevelManager> _lm;
  PopupsManager* _ppm = nullptr;
  LevelsManager* _lms = nullptr;
  FacebookManager* _fbm = nullptr;
  GooglePlayManager* _gpm = nullptr;

  std::vector<std::string> Avatars, AllChestOpenedSprites;
  std::vector<SpriteWithName> CharacterHeads, AccessoriesToSpawn, ScootersToSpawn, ScootersFrames,
      ScootersWheels;

  tv::Node* DrawingCanvas = nullptr;
  tv::Node* GameplayCanvas = nullptr;
  tv::Node* PauseCanvas = nullptr;
  tv::Node* CompletedCanvas = nullptr;
  tv::Node* EndingCanvas = nullptr;
  tv::Node* ShopCanvas = nullptr;
  tv::Node* LevelMenuCanvas = nullptr;
  tv::Node* SettingsCanvas = nullptr;
  tv::Node* PopupCanvas = nullptr;
  // Whether a popup of the hub is open (one closing still counts until it is gone).
  bool PopupOpen() const;

  tv::TextWidget* MaterialText = nullptr;
  tv::TextWidget* ScoreText = nullptr;
  std::vector<tv::Node*> MusicIcons, SoundIcons;
  std::vector<std::string> DefaultCharacterColors, DefaultScooterColors, DailyRewardColors;
  std::string AndroidAppLink, iOSAppLink, AppLink, platform;

  tv::Node* PlayTouchDetect = nullptr;
  tv::Node* ClearTouchDetect = nullptr;
  tv::Node* UndoTouchDetect = nullptr;
  tv::Node* RedoTouchDetect = nullptr;
  tv::Node* RestartTouchDetect = nullptr;
  tv::Node* ContinueTouchDetect = nullptr;

  void on_create() override;
  void on_update() override;
  void on_destroy() override;

  std::string FindHead(std::string_view name) const;
  std::string CurrentHead() const;
  std::string GetAccessorySprite(std::string_view accessoryName) const;
  // Erases all progress: the progress keys and the four save files.
  static void ResetProgress(tv::Engine& engine);
  // Moves the four save files of another data version into a dated folder inside the data folder
  // ("saves-of-version-19-<date>"), so that the erase of the version rule loses nothing. False
  // (with a warning) when a file could not be moved; the files not moved are then left in place.
  static bool SetAsideSavesOfVersion(tv::Engine& engine, int version);
  // Whether any of the four save files exists.
  static bool AnySaveFileExists(tv::Engine& engine);

  // What a scene load means to the hub.
  void OnSceneLoaded(const std::string& sceneName, int buildIndex);
  void OnLevelLoaded(int level, int buildIndex);
  // The level-progress achievements, on a phone whose game service is signed in.
  void ReportProgressAchievements();
  // Levels in the catalogue (one level scene each after the scenes that come first).
  int LevelCount() const;
  // Whether the player may open level `index` (the first level, or one a completed level opens).
  bool LevelIsOpen(int index) const;

 private:
  bool fullscreen_seen_ = false;  // kept as a preference whenever it changes (F11, the settings)
  bool touch_area_active(const tv::Node* area) const;
  int scene_loaded_connection_ = 0;
};

// The level index named by a level scene ("level 4" is index 3), or -1 for other scenes.
int LevelIndexFromSceneName(std::string_view sceneName);

}  // namespace tolvane
