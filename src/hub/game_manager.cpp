/*
 * Runs the hub: one lasting node that holds the game's managers and carries the current level and
 * state from scene to scene. Creation looks up the managers beside it and drops a second hub,
 * after which each loaded scene arrives through OnSceneLoaded, which prepares a level and then
 * reports achievements. Every update turns key presses into calls on the level UI, chosen by
 * LevelState and held back by popups and menus. The remaining functions answer questions about
 * levels and sprites, or clear and set aside the stored progress, working on the engine's data
 * folder without a hub instance.
 */
#include "hub/game_manager.h"

#include <charconv>
#include <ctime>
#include <filesystem>

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "game/layers.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/preference_keys.h"
#include "game/save_files.h"
#include "game/tags.h"
#include "hub/loading_screen_manager.h"
#include "levels/levels_manager.h"
#include "online/ads.h"
#include "online/facebook_manager.h"
#include "online/google_play_manager.h"
#include "online/leaderboard.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics_world.h"
#include "platform/services/game_service.h"
#include "platform/ui/button.h"
#include "platform/ui/pad_control.h"
#include "platform/ui/screen_group.h"
#include "screens/level_ui.h"
#include "screens/level_ui_drawing.h"
#include "screens/popups_manager.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

GameManager* GameManager::gm = nullptr;

// Turns a scene's one-based number into a zero-based level index, or -1 when the name is not a
// level's. The character after "level" is skipped whatever it is, so "level 7" gives 6, while
// "level 7b" gives -1 because the digits must reach the end of the name.
int LevelIndexFromSceneName(std::string_view name) {
  if (name.size() < 5 || name.substr(0, 5) != "level") return -1;
  if (name.size() < 7) return -1;
  std::string_view digits = name.substr(6);
  int number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
  return number - 1;
}

void GameManager::on_create() {
  tv::Engine& e = engine();
  // Starting from the present state keeps the first update from storing a change that did not
  // happen.
  fullscreen_seen_ = e.display().fullscreen();
  // The managers are components of this node.
  _lui = get<LevelUI>();
  // A manager missing from the node stays null here, which is why the uses below test each pointer
  // first.
  _sm = get<ShopManager>();
  _mm = get<MusicManager>();
  _pm = get<PlayerManager>();
  _som = get<SoundManager>();
  _ppm = get<PopupsManager>();
  _lms = get<LevelsManager>();
  _ads = get<Ads>();
  _lb = get<Leaderboard>();
  _fbm = get<FacebookManager>();
  _gpm = get<GooglePlayManager>();

  // Keep one hub.
  int hubs = e.count_by_tag(tags::GameManager);
  // A second hub leaves before it subscribes to scene loads or touches gm, so the first one stays
  // in charge. Original marks the hub that was alone when it was created.
  if (hubs > 1 && !Original) {
    e.destroy(node());
    return;
  }
  if (hubs == 1) {
    Original = true;
    gm = this;
    e.keep_across_scenes(node());
  }

  // The callback captures this, so on_destroy must disconnect it before the hub goes away.
  scene_loaded_connection_ = e.scenes().scene_loaded.connect(
      [this](tv::Scene& scene, tv::LoadMode) { OnSceneLoaded(scene.name(), scene.build_index()); });

  if (auto* physics = e.module<tv::PhysicsWorld>()) {
    // These two pairs collide in every level. The pairs with the player and the collidable layer
    // depend on the level and are set in OnLevelLoaded.
    physics->set_layer_collision(kLayerSpikesBall, kLayerSpikesBall, true);
    physics->set_layer_collision(kLayerSpikesBall, kLayerLine, true);
  }

  platform = e.platform();
  AppLink = AndroidAppLink;
  if (platform != "android" && platform != "ios") AdsDisabled = true;

  // A missing canvas gives a null area, which touch_area_active later counts as inactive, so the
  // matching key simply does nothing.
  auto touch = [](tv::Node* canvas, std::string_view path) { return canvas ? canvas->find(path) : nullptr; };
  PlayTouchDetect = touch(DrawingCanvas, level_canvas::PlayTouchDetect);
  ClearTouchDetect = touch(DrawingCanvas, level_canvas::ClearTouchDetect);
  UndoTouchDetect = touch(DrawingCanvas, level_canvas::UndoTouchDetect);
  RedoTouchDetect = touch(DrawingCanvas, level_canvas::RedoTouchDetect);
  RestartTouchDetect = touch(GameplayCanvas, level_canvas::RetryTouchDetect);
  ContinueTouchDetect = touch(CompletedCanvas, level_canvas::ContinueButton);

  // Automatic platform sign-in.
  if (platform == "android" && !GoogleConnected && !GoogleCanceled &&
      Get(e.prefs(), keys::GoogleAutoLogin) == 1 && _gpm)
    _gpm->Login();
}

void GameManager::on_destroy() {
  engine().scenes().scene_loaded.disconnect(scene_loaded_connection_);
  // A duplicate hub being destroyed must not clear the pointer to the one that stays.
  if (gm == this) gm = nullptr;
}

// A popup already being destroyed can still be listed among the children. It does not count, so
// the keys are free again as soon as closing has begun.
bool GameManager::PopupOpen() const {
  if (!PopupCanvas) return false;
  for (const auto& child : PopupCanvas->children())
    if (!child->destroying()) return true;
  return false;
}

bool GameManager::touch_area_active(const tv::Node* area) const {
  return area && area->active_in_hierarchy();
}

void GameManager::on_update() {
  // Compared before any of the early returns below, so a switch of the window mode is stored even
  // while a popup is open or the level UI is missing.
  if (const bool full = engine().display().fullscreen(); full != fullscreen_seen_) {
    fullscreen_seen_ = full;
    Set(engine().prefs(), keys::Fullscreen, full ? 1 : 0);
  }
  tv::Input& in = engine().input();
  if (!_lui) return;
  // While a popup is open the keys are the popup's alone: nothing under it may start or change.
  if (PopupOpen()) return;
  // Once the arrow keys move the highlight, Continue chooses the highlighted button instead.
  if (auto* pad = engine().module<tv::PadControl>(); pad && pad->keys_focus_shown()) return;
  if (LevelState == level_state::Drawing) {
    // The open menu is over the drawing as a popup is: the drawing's keys wait for it to close.
    if (tv::Node* menu = DrawingCanvas ? DrawingCanvas->find(level_canvas::Menu) : nullptr;
        menu && menu->active_in_hierarchy())
      return;
    // Each key works only while its on-screen button is active in the hierarchy, so the keyboard
    // cannot do what the screen does not offer at that moment.
    if (in.button_went_down("Continue") && touch_area_active(PlayTouchDetect)) _lui->Play();
    if (in.button_went_down("Clear") && touch_area_active(ClearTouchDetect)) ClearDrawing(engine());
    if (in.button_went_down("Undo") && touch_area_active(UndoTouchDetect)) UndoDrawing(engine());
    if (in.button_went_down("Redo") && touch_area_active(RedoTouchDetect)) RedoDrawing(engine());
  } else if (LevelState == level_state::Playing) {
    // On the pause screen Continue goes on with the ride, as its first button does.
    if (in.button_went_down("Continue") && Paused)
      _lui->Resume();
    else if (in.button_went_down("Continue") && touch_area_active(RestartTouchDetect))
      _lui->RestartByContinue();
  } else if (LevelState == level_state::Completed) {
    if (in.button_went_down("Continue") && touch_area_active(ContinueTouchDetect)) _lui->LoadLevel(-1);
  }
}

int GameManager::LevelCount() const {
  // The levels manager's list decides when there is one. Without it, the scenes in the build whose
  // names parse as levels are counted.
  if (_lms) return static_cast<int>(_lms->AllLevels.size());
  int levels = 0;
  const tv::SceneManager& scenes = engine().scenes();
  for (int i = 0; i < scenes.scene_count_in_build(); ++i)
    if (const tv::SceneDefinition* d = scenes.definition(i); d && LevelIndexFromSceneName(d->name) >= 0)
      ++levels;
  return levels;
}

// A level opens when it or the one before it is completed, or when any level in its
// UnlockedByLevels is. Level 5, for example, opens after level 4, or after level 2 if its list
// holds 2. Without a levels manager only level 0 is open.
bool GameManager::LevelIsOpen(int index) const {
  if (index == 0) return true;
  if (!_lms || index < 0 || index >= static_cast<int>(_lms->AllLevels.size())) return false;
  const auto& levels = _lms->AllLevels;
  // Checks its own range, so an index in UnlockedByLevels that no level has counts as not
  // completed instead of reading past the list.
  auto completed = [&](int i) {
    return i >= 0 && i < static_cast<int>(levels.size()) && levels[i].Completed;
  };
  if (completed(index) || completed(index - 1)) return true;
  for (int by : levels[index].UnlockedByLevels)
    if (completed(by)) return true;
  return false;
}

void GameManager::OnSceneLoaded(const std::string& sceneName, int buildIndex) {
  if (gm != this) return;
  // The loading scene is only a stop on the way, so the change stays pending until the scene
  // behind it arrives.
  if (buildIndex != LoadingScreenManager::loadingSceneIndex) SceneChangePending = false;
  int level = LevelIndexFromSceneName(sceneName);
  // Must come before the achievements, which compare against the CurrentLevel set here. A scene
  // that is not a level leaves CurrentLevel as it was.
  if (level >= 0) OnLevelLoaded(level, buildIndex);
  ReportProgressAchievements();
}

void GameManager::ReportProgressAchievements() {
  tv::Engine& e = engine();
  auto* service = e.module<tv::GameService>();
  if (platform != "android" || !service || !service->signed_in()) return;
  struct Milestone {
    int level;
    IntKey key;
    const char* setting;
  };
  // The levels are zero-based and must match exactly: 6 is the scene numbered 7. Reaching a later
  // level does not make up for a milestone that was passed over.
  static const Milestone kMilestones[] = {{6, keys::ach_rookie, "achievement_rookie"},
                                          {12, keys::ach_skilled, "achievement_skilled"},
                                          {18, keys::ach_advanced, "achievement_advanced"},
                                          {24, keys::ach_expert, "achievement_expert"}};
  for (const Milestone& m : kMilestones)
    if (CurrentLevel == m.level && Get(e.prefs(), m.key) == 0) {
      // A build without the achievement's id keeps it for a build that has one.
      std::string id = e.settings().get(m.setting);
      // The key stays 0 here, so the milestone can still be reported later.
      if (id.empty()) continue;
      // Reported once, whatever the service answers.
      service->report_achievement(id, 100);
      Set(e.prefs(), m.key, 1);
    }
}

void GameManager::OnLevelLoaded(int level, int buildIndex) {
  tv::Engine& e = engine();

  if (DrawingCanvas) DrawingCanvas->set_active(true);
  LevelState = level_state::Drawing;
  LevelLoaded = true;
  CurrentLevel = level;
  // The preference holds the scene's build index, not the level index kept in CurrentLevel.
  Set(e.prefs(), keys::LastLevelOpened, buildIndex);
  if (_ppm) _ppm->CheckDailyReward();
  if (_mm) _mm->StartGameplayMusic();

  auto* physics = e.module<tv::PhysicsWorld>();
  // CurrentLevel is zero-based, so with 30 levels the last one is 29.
  bool final_level = LevelCount() == CurrentLevel + 1;
  if (final_level) {
    if (_mm) _mm->StartFinalLevelMusic();
    if (GameplayCanvas)
      if (tv::Node* score = GameplayCanvas->find(level_canvas::Score)) score->set_active(false);
  }
  if (physics) {
    // Written on every level load, with false as well as true, so the collisions switched on for
    // the last level are off again in any other.
    physics->set_layer_collision(kLayerSpikesBall, kLayerCollidable, final_level);
    physics->set_layer_collision(kLayerSpikesBall, kLayerPlayer, final_level);
  }
}

// The first entry with the name wins, and an unknown name gives an empty string.
std::string GameManager::FindHead(std::string_view name) const {
  for (const auto& h : CharacterHeads)
    if (h.Name == name) return h.Sprite;
  return {};
}

std::string GameManager::CurrentHead() const {
  // Without a player manager the male head is used. RemoveHair matters only for the female one.
  if (!_pm || _pm->PlayerGender == PlayerGender::male) return FindHead("Male");
  return FindHead(RemoveHair ? "FemaleNoHair" : "Female");
}

std::string GameManager::GetAccessorySprite(std::string_view accessoryName) const {
  for (const auto& a : AccessoriesToSpawn)
    if (a.Name == accessoryName) return a.Sprite;
  return {};
}

// Clears what is stored and no member of a running hub. Preferences not named here, such as
// Fullscreen and the achievement flags, keep their values, so a milestone already reported is not
// reported again.
void GameManager::ResetProgress(tv::Engine& engine) {
  tv::Preferences& p = engine.prefs();
  for (IntKey k : {keys::mobileAd, keys::Registered, keys::ShowBadge, keys::LastLevelOpened,
                   keys::CharacterCreated, keys::rate, keys::social, keys::DaysInRow, keys::BonusDaysInRow})
    Set(p, k, 0);
  Set(p, keys::LastOpened, "");
  Set(p, keys::TotalAirTime, 0.0f);
  Set(p, keys::TotalScore, 0);
  for (std::string_view file : {kLevelsFile, kAccessoriesFile, kColorsFile, kPlayerFile})
    if (engine.data().exists(file)) engine.data().remove(file);
  // The runs recorded before the reset would still ride as the ghost of a level not yet played.
  std::error_code ec;
  // A replay folder that does not exist is not an error, so the warning below appears only when
  // removing really failed.
  std::filesystem::remove_all(engine.data().root() / kReplaysFolder, ec);
  if (ec) tv::warningf("The replays cannot be removed with the progress: {}", ec.message());
}

}  // namespace tolvane

namespace tolvane {

bool GameManager::AnySaveFileExists(tv::Engine& engine) {
  for (std::string_view file : {kLevelsFile, kAccessoriesFile, kColorsFile, kPlayerFile})
    if (engine.data().exists(file)) return true;
  return false;
}

// Moves the save files into a new folder named after their version and the local time. True means
// no save is left in place, also when there was none to move. False means at least one is still
// there, and ResetProgress would delete it.
bool GameManager::SetAsideSavesOfVersion(tv::Engine& engine, int version) {
  namespace fs = std::filesystem;
  if (!AnySaveFileExists(engine)) return true;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d-%H%M%S", &local);
  fs::path folder = engine.data().root() / fmt::format("saves-of-version-{}-{}", version, date);
  std::error_code ec;
  // If the name is taken, the suffixes -2, -3 and so on are tried until one is free. An error in
  // the check ends the loop, and creating the folder then decides.
  for (int n = 2; fs::exists(folder, ec); ++n)
    folder = engine.data().root() / fmt::format("saves-of-version-{}-{}-{}", version, date, n);
  fs::create_directories(folder, ec);
  if (ec) {
    tv::warningf("The saves of data version {} cannot be set aside ({}): they are kept in place", version,
                 ec.message());
    return false;
  }
  bool all = true;
  for (std::string_view file : {kLevelsFile, kAccessoriesFile, kColorsFile, kPlayerFile}) {
    if (!engine.data().exists(file)) continue;
    fs::path from = engine.data().path_of(file);
    fs::rename(from, folder / from.filename(), ec);
    if (ec) {
      tv::warningf("{} of data version {} cannot be set aside ({}): it is kept in place",
                   from.filename().string(), version, ec.message());
      // One failed move does not stop the others: the remaining files are still tried, and the
      // result tells the caller that something stayed.
      all = false;
    }
  }
  // The recorded runs go with the saves they belong to (a reset follows, which removes them).
  if (fs::path replays = engine.data().root() / kReplaysFolder; fs::exists(replays, ec)) {
    fs::rename(replays, folder / kReplaysFolder, ec);
    // A failure here is only logged and leaves the result alone, which speaks for the save files
    // and not for the replays.
    if (ec) tv::warningf("The replays of data version {} cannot be set aside ({})", version, ec.message());
  }
  tv::warningf(
      "The saves were written by data version {}, this is version {}: they are kept in {} and the game "
      "starts afresh",
      version, kDataVersion, folder.filename().string());
  return all;
}

}  // namespace tolvane
