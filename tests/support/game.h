#pragma once
// The whole game headless: the real engine with every module and the game's scene list.
#include <string>

#include "support/headless.h"

namespace tolvane {
class GameManager;
}

namespace tvtest {

// Marks today's daily reward as taken, so that no reward popup covers a level in tests that are
// about something else.
void take_daily_reward_now(tv::Engine& engine);

struct GameOptions {
  std::string platform = "linux";
  int level_count = 30;
  bool start = true;  // load the start-up scene
  // A desktop game starts on its title: press its Play as soon as it is shown, as a player going
  // straight on would (tests about the title itself switch this off).
  bool through_title = true;
};

class Game {
 public:
  explicit Game(GameOptions options = {});
  Game(const std::filesystem::path& data_dir, GameOptions options);
  tv::Engine& engine() { return h_.engine(); }
  Headless& headless() { return h_; }
  void frames(int n = 1) { h_.frames(n); }
  bool frames_until(const std::function<bool()>& done, int limit = 600) {
    return h_.frames_until(done, limit);
  }
  // The name of the active scene, or "" when none.
  std::string scene() const;
  tolvane::GameManager* hub() const;

 private:
  void boot(const GameOptions& options);
  Headless h_;
};

}  // namespace tvtest
