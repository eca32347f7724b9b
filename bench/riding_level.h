#pragma once
// The first level of the game, headless at 1920 x 1080 with the software drawing on 4 threads (what
// a machine without a GPU does): the hub and every screen, a drawn bridge over the gap, and the
// rider released by Play on demand. Shared by the frame and the memory benchmarks.
#include <box2d/box2d.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_internal.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"

namespace bench {

constexpr double kDt = 0.02;
// The riding frame's goal is for this many drawing threads.
constexpr int kDrawThreads = 4;

// The game's modules and hub on an initialised engine, drawing on `kDrawThreads`, with the start-up
// scenes, level 1 as scene 3 and an empty scene 4 (shown while the hub is made). Today's daily
// reward is taken, so no popup covers the level.
inline void StartGameWithLevelOne(tv::Engine& e) {
  tolvane::add_modules(e);
  if (auto* g = e.module<tv::Graphics>()) g->set_draw_threads(kDrawThreads);
  tolvane::register_scenes(e, 3);
  std::vector<tv::SceneDefinition> list;
  for (int i = 0; i < 3; ++i) list.push_back(*e.scenes().definition(i));
  for (auto& d : tolvane::LevelSceneDefinitions(1)) list.push_back(std::move(d));
  list.push_back({"empty", [](tv::Scene&) {}, 1});
  e.scenes().set_build_list(std::move(list));
  e.scenes().load(4);
  e.step_frame();
  tolvane::Set(e.prefs(), tolvane::keys::DaysInRow, 1);
  tolvane::Set(e.prefs(), tolvane::keys::LastOpened, std::to_string(tolvane::LocalTicksNow()));
  e.instantiate(tolvane::BuildHub, nullptr, {}, 0, "GameManager");
}

class RidingLevel {
 public:
  RidingLevel()
      : dir_(std::filesystem::temp_directory_path() / ("tolvane-bench-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    tv::EngineConfig c;
    c.headless = true;
    c.open_display = true;
    c.fixed_dt = kDt;
    c.width = 1920;
    c.height = 1080;
    c.data_dir = dir_;
    engine_ = std::make_unique<tv::Engine>(c);
    engine_->init();
    StartGameWithLevelOne(*engine_);
    open();
    // A bridge over the gap, drawn through the input layer.
    stroke({-2.6f, -0.98f}, {2.8f, -0.98f});
    frames(10);
  }
  ~RidingLevel() {
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  tv::Engine& engine() { return *engine_; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_->step_frame();
  }
  void open() {
    engine_->scenes().load_async(3);
    for (int i = 0; i < 600; ++i) {
      tv::Scene* s = engine_->scenes().active_scene();
      if (s && s->build_index() == 3 && engine_->find_by_tag("LevelManager") &&
          tolvane::GameManager::gm->LevelState == "drawing")
        break;
      engine_->step_frame();
    }
    frames(2);
  }
  void stroke(tv::Vec2 a, tv::Vec2 b) {
    tv::Camera* cam = tv::Camera::main(*engine_);
    auto& in = engine_->input();
    in.pointer_down(cam->world_to_screen(a));
    frames(1);
    for (int i = 1; i <= 30; ++i) {
      in.pointer_move(cam->world_to_screen(a + (b - a) * (i / 30.0f)));
      frames(1);
    }
    in.pointer_up(cam->world_to_screen(b));
    frames(1);
  }
  // Riding, or back to riding: a level that ended (finished or fell) is opened again and played.
  void ensure_riding() {
    tolvane::GameManager* gm = tolvane::GameManager::gm;
    if (gm->LevelState == "playing" && ridden_ < 150) return;
    if (gm->LevelState != "drawing") open();
    gm->_lui->Play();
    ridden_ = 0;
  }
  void ride_frames(int n) {
    for (int i = 0; i < n; ++i, ++ridden_) engine_->step_frame();
  }
  b2World& world() { return tv::internals(*engine_->module<tv::PhysicsWorld>()).box2d(); }
  // Rides until the level ends (the chest reached, the results shown) or `limit` frames pass.
  void ride_to_end(int limit = 900) {
    ensure_riding();
    for (int i = 0; i < limit && tolvane::GameManager::gm->LevelState == "playing"; ++i)
      engine_->step_frame();
    frames(120);  // the results come in
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<tv::Engine> engine_;
  int ridden_ = 1000;
};

}  // namespace bench
