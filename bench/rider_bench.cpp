// One frame of a riding level against the bare Box2D step of the same bodies, in the same run.
//
// The scene: the first level of the game with a drawn bridge over its gap, the hub and every
// screen, the rider released by Play. Headless at 1920 x 1080 with the software drawing (what a
// machine without a GPU does), one physics step per frame.
//
//   RidingFrame   Engine::step_frame(): input, the physics step with its contact reports, the
//                 rider's components (rays, tricks, joint tests), routines, interface layout and
//                 the whole frame drawn offscreen.
//   Box2DStep     b2World::Step(0.02, 8, 3) on the same Box2D world: the baseline.
//   Ratio         both measured in turns of 30 frames / 30 steps within one benchmark (the ride
//                 restarts from the drawing when it ends); counters: the fastest turn of each per
//                 frame or step in milliseconds and their ratio.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "hub/game_manager.h"
#include "hub/hub_template.h"
#include "hub/preference_keys.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr double kDt = 0.02;

class RidingLevel {
 public:
  RidingLevel() : dir_(std::filesystem::temp_directory_path() / ("tolvane-bench-" + std::to_string(::getpid()))) {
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
    tv::Engine& e = *engine_;
    tolvane::add_modules(e);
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
  b2World& world() { return engine_->module<tv::PhysicsWorld>()->box2d(); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<tv::Engine> engine_;
  int ridden_ = 1000;
};

double fastest(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

void BM_Ratio(benchmark::State& state) {
  tv::LogCapture quiet;
  RidingLevel level;
  std::vector<double> frame_ms, step_ms;
  constexpr int kTurn = 30;
  for (auto _ : state) {
    level.ensure_riding();
    auto t0 = clock_type::now();
    level.ride_frames(kTurn);
    auto t1 = clock_type::now();
    frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / kTurn);

    b2World& w = level.world();
    t0 = clock_type::now();
    for (int i = 0; i < kTurn; ++i) w.Step(static_cast<float>(kDt), 8, 3);
    t1 = clock_type::now();
    step_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / kTurn);
  }
  double f = fastest(frame_ms), s = fastest(step_ms);
  state.counters["frame_ms"] = f;
  state.counters["box2d_step_ms"] = s;
  state.counters["ratio"] = s > 0 ? f / s : 0;
}
BENCHMARK(BM_Ratio)->Name("RidingFrame/vs/Box2DStep")->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
