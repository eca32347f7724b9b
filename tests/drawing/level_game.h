#pragma once
// The hub and the shipped level scenes on the real engine, with helpers that draw through the
// real input layer in world coordinates.
#include <filesystem>
#include <memory>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "drawing/drawing.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "levels/levels_manager.h"
#include "platform/render/camera.h"
#include "support/game.h"
#include "support/headless.h"
#include "support/levels.h"

namespace tolvane::test {

class LevelGame {
 public:
  // A fresh data folder, or `data_dir` to see what an earlier run saved.
  explicit LevelGame(const std::filesystem::path& data_dir = {}, tvtest::HeadlessOptions options = {}) {
    tvtest::reset_hub();
    headless_ = data_dir.empty() ? std::make_unique<tvtest::Headless>(options)
                                 : std::make_unique<tvtest::Headless>(data_dir, options);
    add_modules(engine());
    gm = tvtest::start_with_levels(*headless_, 3);
  }

  tv::Engine& engine() { return headless_->engine(); }
  tvtest::Headless& headless() { return *headless_; }
  void frames(int n = 1) { headless_->frames(n); }

  // Opens level `number` (1 is the first) and lets its set-up finish.
  void open(int number) { tvtest::open_level(*headless_, number); }
  LevelManager& lm() { return *tvtest::level_manager(engine()); }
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
