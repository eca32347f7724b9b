// The first frame of a level shown by the loading screen, which builds the scene and makes its
// pictures during its half-second wait, against the same frame of the level loaded straight, with
// nothing made ahead. A fresh game each time (no picture made yet, as at a launch), headless at
// 1920 x 1080 with the software drawing on 4 threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "levels/level_scene.h"
#include "platform/engine.h"
#include "platform/render/graphics.h"
#include "riding_level.h"
#include "screens/popups_manager.h"

namespace {

// Milliseconds of the frame that first draws level 1 in a fresh game.
double first_level_frame(bool through_loading_screen) {
  static int run = 0;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("tolvane-launch-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++run));
  std::filesystem::create_directories(dir);
  double ms = 0;
  {
    tv::EngineConfig c;
    c.headless = true;
    c.open_display = true;
    c.fixed_dt = 1.0 / 60;
    c.width = 1920;
    c.height = 1080;
    c.data_dir = dir;
    tv::Engine e(c);
    e.init();
    bench::StartGameWithLevelOne(e);
    e.step_frame();
    const long shown = e.scenes().activations();
    if (through_loading_screen)
      tolvane::LoadingScreenManager::LoadScene(e, 3);
    else
      e.scenes().load(3);
    // The loading screen, then the level made at the end of a frame.
    for (int i = 0; i < 600; ++i) {
      e.step_frame();
      const tv::Scene* s = e.scenes().active_scene();
      if (e.scenes().activations() > shown + (through_loading_screen ? 1 : 0) && s && s->build_index() == 3)
        break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    e.step_frame();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ms;
}

void BM_LevelFirstFrame(benchmark::State& state) {
  double prepared = 0, straight = 0;
  int n = 0;
  for (auto _ : state) {
    prepared += first_level_frame(true);
    straight += first_level_frame(false);
    ++n;
  }
  state.counters["prepared_ms"] = prepared / n;
  state.counters["straight_ms"] = straight / n;
  // The goal: the wait does the first frame's work, leaving it a fraction of the cold one.
  state.counters["ratio"] = prepared / straight;
}
BENCHMARK(BM_LevelFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
