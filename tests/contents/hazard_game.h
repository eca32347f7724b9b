#pragma once
// The hub and a level scene built from a level file of the tests' own, on the real engine, with
// the rest of the game's scene list around it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "drawing/level_game.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "levels/levels_manager.h"
#include "platform/audio/audio.h"
#include "platform/scene.h"
#include "support/game.h"
#include "support/headless.h"

namespace tolvane::test {

inline std::filesystem::path HazardFixture(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
}

class HazardGame {
 public:
  // `file` stands in for the level of catalogue index `index` (0 the first level, 29 the last).
  explicit HazardGame(std::filesystem::path file, int index = 0) : index_(index) {
    GameManager::gm = nullptr;
    headless_ = std::make_unique<tvtest::Headless>();
    tv::Engine& e = engine();
    add_modules(e);
    register_scenes(e, kLevels);
    std::vector<tv::SceneDefinition> list;
    for (int i = 0; i < 3; ++i) list.push_back(*e.scenes().definition(i));
    std::vector<tv::SceneDefinition> levels = LevelSceneDefinitions(kLevels);
    levels[static_cast<size_t>(index)].build = [file](tv::Scene& s) { BuildLevelSceneFromFile(s, file); };
    for (auto& d : levels) list.push_back(std::move(d));
    list.push_back({"empty", [](tv::Scene&) {}, 1});
    e.scenes().set_build_list(std::move(list));
    e.scenes().load(3 + kLevels);
    frames(1);
    tvtest::take_daily_reward_now(e);
    e.instantiate(BuildHub, nullptr, {}, 0, "GameManager");
    gm = GameManager::gm;
  }

  tv::Engine& engine() { return headless_->engine(); }
  void frames(int n = 1) { headless_->frames(n); }
  bool frames_until(const std::function<bool()>& done, int limit = 600) {
    return headless_->frames_until(done, limit);
  }
  // Opens the test's level and lets its set-up finish.
  void open() {
    int build = 3 + index_;
    engine().scenes().load_async(build);
    headless_->frames_until([&] {
      tv::Scene* s = engine().scenes().active_scene();
      return s && s->build_index() == build &&
             (engine().find_by_tag("LevelManager") || engine().find_by_name("LevelError"));
    });
    frames(2);
  }
  LevelManager& lm() { return *engine().find_by_tag("LevelManager")->get<LevelManager>(); }
  int played(const std::string& clip) {
    int n = 0;
    for (const tv::AudioCall& c : engine().module<tv::Audio>()->calls())
      n += c.kind == tv::AudioCall::Kind::EffectPlay && c.clip == clip;
    return n;
  }
  double now() { return engine().clock().game_time(); }

  static constexpr int kLevels = 30;
  GameManager* gm = nullptr;

 private:
  std::unique_ptr<tvtest::Headless> headless_;
  int index_;
};

}  // namespace tolvane::test
