#pragma once
// The whole game on a phone platform with the test stand-ins for its services in place.
#include <functional>
#include <memory>
#include <string>

#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "support/fake_services.h"
#include "support/game.h"

namespace tvtest {

struct PhoneGameOptions {
  std::string platform = "android";
  bool returning_player = true;    // creator done, today's reward taken: the first level opens
  std::filesystem::path data_dir;  // empty: a fresh one
  std::function<void(tv::Engine&)> before_start;
};

class PhoneGame {
 public:
  explicit PhoneGame(PhoneGameOptions o = {})
      : game_(o.data_dir.empty() ? std::make_unique<Game>(options(o))
                                 : std::make_unique<Game>(o.data_dir, options(o))) {
    tv::Engine& e = engine();
    net = &e.add_module<FakeSocialNetwork>(e);
    games = &e.add_module<FakeGameService>();
    games->signed_in_ = false;
    games->sign_in_succeeds = true;
    adverts = &e.add_module<FakeAdverts>();
    e.settings().set("advert_game_id", "test-game");
    if (o.returning_player) {
      tolvane::Set(e.prefs(), tolvane::keys::NewVersion, tolvane::kDataVersion);
      tolvane::Set(e.prefs(), tolvane::keys::CharacterCreated, 1);
      take_daily_reward_now(e);
    }
    if (o.before_start) o.before_start(e);
    e.scenes().load(0);
  }
  tv::Engine& engine() { return game_->engine(); }
  Game& game() { return *game_; }
  tolvane::GameManager* gm() { return tolvane::GameManager::gm; }
  bool frames_until(const std::function<bool()>& done, int limit = 600) {
    return game_->frames_until(done, limit);
  }
  void frames(int n = 1) { game_->frames(n); }
  // Until the scene named is shown and its set-up is done.
  bool reach(const std::string& scene, int limit = 900) {
    return frames_until(
        [&] {
          return game_->scene() == scene && gm() &&
                 (scene.rfind("level", 0) != 0 || gm()->LevelState == "drawing");
        },
        limit);
  }

  FakeSocialNetwork* net = nullptr;
  FakeGameService* games = nullptr;
  FakeAdverts* adverts = nullptr;

 private:
  static GameOptions options(const PhoneGameOptions& o) {
    GameOptions g;
    g.platform = o.platform;
    g.start = false;
    return g;
  }
  std::unique_ptr<Game> game_;
};

}  // namespace tvtest
