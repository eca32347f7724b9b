#include "hub/loading_screen_manager.h"

#include <chrono>
#include <cmath>

#include "game/level_state.h"
#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "online/facebook_manager.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/render/graphics.h"
#include "platform/render/scene_warmup.h"
#include "platform/render/sprites.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"

namespace tolvane {

namespace {
// Seconds the first load of a run waits for the automatic social sign-in.
constexpr float kSignInAllowance = 30;
}  // namespace

int LoadingScreenManager::sceneToLoad = -1;
int LoadingScreenManager::previousScene = -1;

namespace {
// The hub of this engine, which remembers a change under way; none before the hub exists.
GameManager* hub_of(tv::Engine& engine) {
  GameManager* gm = GameManager::gm;
  return gm && &gm->engine() == &engine ? gm : nullptr;
}
}  // namespace

bool LoadingScreenManager::SceneChangeUnderWay(tv::Engine& engine) {
  GameManager* gm = hub_of(engine);
  return gm && gm->SceneChangePending;
}

bool LoadingScreenManager::LoadScene(tv::Engine& engine, int levelNum) {
  GameManager* gm = hub_of(engine);
  if (gm) {
    if (gm->SceneChangePending) return false;
    gm->SceneChangePending = true;
  }
  tv::Scene* shown = engine.scenes().active_scene();
  previousScene = shown ? shown->build_index() : -1;
  sceneToLoad = levelNum;
  engine.scenes().load(loadingSceneIndex);
  return true;
}

void LoadingScreenManager::on_create() {
  _gm = GameManager::gm;
  if (sceneToLoad < 0) return;
  currentScene = node().scene();
  start_routine(LoadAsync(sceneToLoad));
}

void LoadingScreenManager::show_progress(float progress) {
  if (progressBar) progressBar->fill_amount = progress;
}

tv::Routine LoadingScreenManager::LoadAsync(int levelNum) {
  tv::Engine& e = engine();
  if (_gm) _gm->LevelState = level_state::Loading;
  if (loadingIcon) loadingIcon->set_active(true);
  if (loadingDoneIcon) loadingDoneIcon->set_active(false);
  show_progress(0);
  if (loadingText) loadingText->text = "LOADING...";

  // Until the load is complete the frames only carry it along: nothing to wait for between them.
  e.hurry_next_frame();
  co_await tv::next_frame();

  operation = e.scenes().load_async(levelNum, loadSceneMode);
  if (!operation) co_return;  // out of range: the warning is written; stay here
  if (loadSceneMode == tv::LoadMode::Single) operation->set_allow_activation(false);
  float shown = 0;
  auto finished = [this] {
    return loadSceneMode == tv::LoadMode::Single ? operation->progress() >= 0.9f : operation->done();
  };
  while (!finished()) {
    e.hurry_next_frame();
    co_await tv::next_frame();
    if (std::fabs(operation->progress() - shown) > 1e-6f) {
      shown = operation->progress();
      show_progress(shown);
    }
  }

  // The automatic social sign-in, once per run, before the first level.
  if (_gm && (_gm->platform == "android" || _gm->platform == "ios") && !_gm->LevelLoaded &&
      Get(e.prefs(), keys::FacebookAutoLogin) == 1 && !_gm->FacebookConnected && !_gm->FacebookCanceled &&
      _gm->_fbm) {
    FacebookManager* fbm = _gm->_fbm;
    fbm->Login();
    // Real time: the network's screens stop game time while they are open. A sign-in that has
    // failed ends the wait too, rather than holding the load for the whole allowance.
    float allowance = kSignInAllowance;
    GameManager* gm = _gm;
    while (GameManager::gm == gm && !gm->FacebookConnected && !gm->FacebookCanceled && fbm->SigningIn() &&
           allowance > 0) {
      co_await tv::next_frame();
      allowance -= e.clock().unscaled_delta();
    }
    if (GameManager::gm == gm && !gm->FacebookConnected) gm->FacebookCanceled = true;
  }

  if (_gm && _gm->_lui) _gm->_lui->ResetUI();
  e.clock().set_time_scale(1);
  if (loadingIcon) loadingIcon->set_active(false);
  if (loadingDoneIcon) loadingDoneIcon->set_active(true);
  show_progress(1);
  if (loadingText) loadingText->text = "COMPLETED";

  if (loadSceneMode == tv::LoadMode::Single) start_routine(PrepareScene());
  co_await tv::wait_seconds(waitOnLoadEnd);
  co_await tv::wait_seconds(fadeDuration);

  if (loadSceneMode == tv::LoadMode::Additive) {
    if (currentScene) e.scenes().unload(currentScene->name());
  } else {
    operation->set_allow_activation(true);
  }
}

tv::Routine LoadingScreenManager::PrepareScene() {
  tv::Engine& e = engine();
  tv::Scene* scene = operation ? e.scenes().prepare(*operation) : nullptr;
  tv::Graphics* graphics = e.module<tv::Graphics>();
  if (!scene || !graphics || !e.display().renderer()) co_return;
  std::vector<tv::SpriteToPrepare> wanted = tv::sprites_to_prepare(*graphics, *scene);
  // A level opens on the drawing screen.
  if (_gm && _gm->DrawingCanvas && LevelIndexFromSceneName(scene->name()) >= 0)
    for (tv::SpriteToPrepare& s : tv::screen_sprites_to_prepare(*graphics, *_gm->DrawingCanvas))
      wanted.push_back(std::move(s));
  // A few milliseconds of each frame, the big pictures one a frame: frames of the completion stay
  // the same picture, so a long one is not seen, but the wait is counted in frames' times.
  constexpr auto kSlice = std::chrono::milliseconds(4);
  for (size_t i = 0; i < wanted.size();) {
    co_await tv::next_frame();
    const auto start = std::chrono::steady_clock::now();
    do {
      graphics->sprites().prepare(wanted[i].name, wanted[i].width, wanted[i].height, wanted[i].tint);
    } while (++i < wanted.size() && std::chrono::steady_clock::now() - start < kSlice);
  }
}

}  // namespace tolvane
