#pragma once
// The hub and the shipped level scenes on the real engine, with helpers that draw through the
// real input layer in world coordinates.
#include <filesystem>
#include <memory>
#include <vector>

#include "app/scenes.h"
#include "drawing/drawing.h"
#include "hub/game_manager.h"
#include "hub/hub_template.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "levels/levels_manager.h"
#include "platform/render/camera.h"
#include "support/game.h"
#include "support/headless.h"

namespace tolvane::test {

// The game's scenes with the shipped levels 1 to `levels`, an empty scene to start from, the daily
// reward already taken, and the hub. The engine's modules are added by the caller.
inline GameManager* StartWithLevels(tvtest::Headless& h, int levels) {
  tv::Engine& e = h.engine();
  register_scenes(e, levels);
  std::vector<tv::SceneDefinition> list;
  for (int i = 0; i < 3; ++i) list.push_back(*e.scenes().definition(i));
  for (auto& d : LevelSceneDefinitions(levels)) list.push_back(std::move(d));
  list.push_back({"empty", [](tv::Scene&) {}, 1});
  e.scenes().set_build_list(std::move(list));
  e.scenes().load(3 + levels);
  h.frames(1);
  tvtest::take_daily_reward_now(e);
  e.instantiate(BuildHub, nullptr, {}, 0, "GameManager");
  return GameManager::gm;
}

class LevelGame {
 public:
  // A fresh data folder, or `data_dir` to see what an earlier run saved.
  explicit LevelGame(const std::filesystem::path& data_dir = {}, tvtest::HeadlessOptions options = {}) {
    GameManager::gm = nullptr;
    headless_ = data_dir.empty() ? std::make_unique<tvtest::Headless>(options)
                                 : std::make_unique<tvtest::Headless>(data_dir, options);
    add_modules(engine());
    gm = StartWithLevels(*headless_, 3);
  }

  tv::Engine& engine() { return headless_->engine(); }
  tvtest::Headless& headless() { return *headless_; }
  void frames(int n = 1) { headless_->frames(n); }

  // Opens level `number` (1 is the first) and lets its set-up finish.
  void open(int number) {
    int index = 2 + number;
    engine().scenes().load_async(index);
    headless_->frames_until([&] {
      tv::Scene* s = engine().scenes().active_scene();
      return s && s->build_index() == index && engine().find_by_tag("LevelManager");
    });
    frames(2);  // past the end of the first frame: the saved drawing is back
  }
  LevelManager& lm() { return *engine().find_by_tag("LevelManager")->get<LevelManager>(); }
  Drawing& drawing() { return *lm().Drawing; }
  float gap() { return drawing().Gap; }

  tv::Vec2 screen(tv::Vec2 world) { return tv::Camera::main(engine())->world_to_screen(world); }
  void down(tv::Vec2 world) {
    engine().input().pointer_down(screen(world));
    frames(1);
  }
  void move(tv::Vec2 world) {
    engine().input().pointer_move(screen(world));
    frames(1);
  }
  void up(tv::Vec2 world) {
    engine().input().pointer_up(screen(world));
    frames(1);
  }
  // One stroke from `from` by `steps` moves of `step` each.
  void stroke(tv::Vec2 from, tv::Vec2 step, int steps) {
    down(from);
    tv::Vec2 p = from;
    for (int i = 0; i < steps; ++i) move(p += step);
    up(p);
  }

  GameManager* gm = nullptr;

 private:
  std::unique_ptr<tvtest::Headless> headless_;
};

}  // namespace tolvane::test
