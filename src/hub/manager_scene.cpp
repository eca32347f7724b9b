#include "hub/manager_scene.h"

#include "game/preference_keys.h"
#include "game/save_files.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace tolvane {

int ManagerScene::StartLevel = 0;

void ManagerScene::on_create() {
  // The desktop counterparts of the device settings: 60 frames per second without vertical sync and
  // a screen that never dims are the engine's defaults for a windowed run.
}

void ManagerScene::on_start() {
  tv::Preferences& p = engine().prefs();
  CheckPreferenceValues(p);
  if (Get(p, keys::FirstGoogleAutoLogin) == 0) {
    Set(p, keys::FirstGoogleAutoLogin, 1);
    Set(p, keys::GoogleAutoLogin, 1);
  }
  // The version rule is for progress saved by another version: only a version read from a sound
  // preferences file counts. A lost or damaged preferences file is no such thing, and the saves stay.
  std::optional<int> version =
      p.source() == tv::Preferences::Source::Read ? p.find_int(keys::NewVersion.name) : std::nullopt;
  if (version && *version != kDataVersion) {
    if (GameManager::SetAsideSavesOfVersion(engine(), *version)) {
      GameManager::ResetProgress(engine());
      Set(p, keys::NewVersion, kDataVersion);
    }
  } else if (!version) {
    if (GameManager::AnySaveFileExists(engine())) {
      tv::warningf("The preferences hold no data version; the saves present are kept as version {}",
                   kDataVersion);
      // The character was made when there is a player save: the creator would overwrite it.
      if (Get(p, keys::CharacterCreated) == 0 && engine().data().exists(kPlayerFile))
        Set(p, keys::CharacterCreated, 1);
    }
    Set(p, keys::NewVersion, kDataVersion);
  }
  start_routine(StartUp());
}

tv::Routine ManagerScene::StartUp() {
  co_await tv::end_of_frame();
  tv::Engine& e = engine();
  if (!e.find_by_tag(tags::GameManager)) {
    tv::Node& hub = e.instantiate(HubTemplate, nullptr, {}, 0, "GameManager");
    _gm = hub.get<GameManager>();
    if (_gm && _gm->DrawingCanvas) _gm->DrawingCanvas->set_active(false);
  } else {
    _gm = GameManager::gm;
  }
  int scene = 0;
  if (StartLevel > 0) {
    // Straight into a level for playing or designing it: the title and the creator can wait for a
    // normal start.
    scene = StartLevel + (_gm ? _gm->OtherScenes : 3) - 1;
    if (_gm) _gm->CurrentLevel = StartLevel - 1;
    StartLevel = 0;
  } else {
    int title = TitleScene.empty() ? -1 : e.scenes().build_index_of(TitleScene);
    scene = title >= 0 ? title : ChooseScene(e, _gm);
  }
  LoadingScreenManager::LoadScene(e, scene);
}

int ManagerScene::ChooseScene(tv::Engine& e, GameManager* gm) {
  tv::Preferences& p = e.prefs();
  int scene = 3;
  int last = Get(p, keys::LastLevelOpened);
  // The key names a level scene; any other scene (beyond the levels, the title itself) would never
  // be a level to go on with. Low values already mean "no level yet".
  const tv::SceneDefinition* named = last >= 3 ? e.scenes().definition(last) : nullptr;
  const int index = named ? LevelIndexFromSceneName(named->name) : -1;
  // A level that is locked now (its save was damaged and started afresh) is not one to go on with
  // either: the level list would show it closed.
  const bool locked = index >= 0 && gm && gm->_lms && !gm->LevelIsOpen(index);
  if (last >= 3 && (index < 0 || locked)) {
    int open = 0;
    const int first = gm ? gm->OtherScenes : 3;
    for (int i = gm ? gm->LevelCount() - 1 : 0; i > 0 && !open; --i)
      if (gm->LevelIsOpen(i)) open = i;
    if (locked)
      tv::warningf("The stored LastLevelOpened is level {}, which is not open; going on with level {}",
                   index + 1, open + 1);
    else
      tv::warningf("The stored LastLevelOpened {} is not a level scene; going on with level {}", last,
                   open + 1);
    last = first + open;
  }
  if (Get(p, keys::CharacterCreated) == 0) {
    scene = 1;
  } else if (last >= 3) {
    scene = last;
    if (gm) gm->CurrentLevel = last - gm->OtherScenes;
  }
  return scene;
}

}  // namespace tolvane
