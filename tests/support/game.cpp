#include "support/game.h"

#include "app/scenes.h"
#include "hub/game_manager.h"
#include "game/preference_keys.h"
#include "screens/popups_manager.h"
#include "support/levels.h"

namespace tvtest {

void take_daily_reward_now(tv::Engine& engine) {
  tv::Preferences& p = engine.prefs();
  tolvane::Set(p, tolvane::keys::DaysInRow, 1);
  tolvane::Set(p, tolvane::keys::LastOpened, std::to_string(tolvane::LocalTicksNow()));
}

namespace {
HeadlessOptions headless_options(const GameOptions& o) {
  HeadlessOptions h;
  h.platform = o.platform;
  return h;
}
}  // namespace

Game::Game(GameOptions options) : h_(headless_options(options)) { boot(options); }

Game::Game(const std::filesystem::path& data_dir, GameOptions options) : h_(data_dir, headless_options(options)) {
  boot(options);
}

void Game::boot(const GameOptions& options) {
  reset_hub();
  tolvane::add_modules(engine());
  tolvane::register_scenes(engine(), options.level_count);
  if (options.start) engine().scenes().load(0);
}

std::string Game::scene() const {
  tv::Scene* s = const_cast<Game*>(this)->h_.engine().scenes().active_scene();
  return s ? s->name() : "";
}

tolvane::GameManager* Game::hub() const { return tolvane::GameManager::gm; }

}  // namespace tvtest
