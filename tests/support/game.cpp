/*
 * Builds the whole game on a headless engine for tests. Both constructors make the engine first
 * and then go through the same boot step, which clears the hub reference, adds the game's modules,
 * registers its scenes and, if asked, loads scene 0. A small module can be added that presses Play
 * once the title's menu is ready, so tests get past the title by stepping frames.
 */
#include "support/game.h"

#include "app/scenes.h"
#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "platform/node.h"
#include "platform/scene.h"
#include "screens/main_menu_manager.h"
#include "screens/popups_manager.h"
#include "support/levels.h"

namespace tvtest {

void take_daily_reward_now(tv::Engine& engine) {
  tv::Preferences& p = engine.prefs();
  tolvane::Set(p, tolvane::keys::DaysInRow, 1);
  tolvane::Set(p, tolvane::keys::LastOpened, std::to_string(tolvane::LocalTicksNow()));
}

namespace {

// Presses Play on the title once per showing, at the end of the frame it was set up in.
class PressPlayOnTitle : public tv::Module {
 public:
  explicit PressPlayOnTitle(tv::Engine& engine) : engine_(engine) {}
  void end_of_frame() override {
    tv::Scene* scene = engine_.scenes().active_scene();
    if (!scene || scene->name() != tolvane::kTitleSceneName) {
      // Leaving the title forgets the press, so a later showing of it is pressed again.
      pressed_ = nullptr;
      return;
    }
    if (pressed_ == scene) return;
    tv::Node* n = scene->root().find("MainMenuManager");
    auto* menu = n ? n->get<tolvane::MainMenuManager>() : nullptr;
    // A menu without its hub is not pressed yet; pressed_ stays unset, so the next frame tries
    // again.
    if (!menu || !menu->_gm) return;
    pressed_ = scene;
    menu->Play();
  }

 private:
  tv::Engine& engine_;
  const tv::Scene* pressed_ = nullptr;
};

HeadlessOptions headless_options(const GameOptions& o) {
  HeadlessOptions h;
  h.platform = o.platform;
  return h;
}
}  // namespace

Game::Game(GameOptions options) : h_(headless_options(options)) {
  boot(options);
}

Game::Game(const std::filesystem::path& data_dir, GameOptions options)
    : h_(data_dir, headless_options(options)) {
  boot(options);
}

void Game::boot(const GameOptions& options) {
  // The hub pointer is static and outlives an engine, so it is cleared before this engine's scenes
  // can look at it.
  reset_hub();
  tolvane::add_modules(engine());
  tolvane::register_scenes(engine(), options.level_count);
  if (options.through_title) engine().add_module<PressPlayOnTitle>(engine());
  if (options.start) engine().scenes().load(0);
}

std::string Game::scene() const {
  tv::Scene* s = const_cast<Game*>(this)->h_.engine().scenes().active_scene();
  return s ? s->name() : "";
}

tolvane::GameManager* Game::hub() const {
  return tolvane::GameManager::gm;
}

}  // namespace tvtest
