// Frames of the game headless at 1920 x 1080, drawn in software on 4 threads (bench/riding_level.h),
// each as a ratio against a baseline measured in the same run.
//
//   RidingFrame/vs/Box2DStep   Engine::step_frame() while riding (input, the physics step with its
//                              contact reports, the rider's components, routines, layout, the whole
//                              frame drawn) against b2World::Step(0.02, 8, 3) of the same world.
//                              Goal: frame_ms at most 1.2. frame_cpu_ms is the CPU time of every
//                              thread of the process per frame (less swayed by a loaded machine).
//   IdleLevel, LevelList, Results
//                              a frame where nothing moves (the level before drawing, the level list
//                              open over it, the results after a ride) against the same frame drawn in
//                              full every time (the display told that its pixels were lost):
//                              `ratio` is what an idle frame costs of a drawn one.
// Both sides are measured in alternating turns of 30 frames; the counters are the fastest turn of
// each, per frame, in milliseconds.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

#include "platform/log.h"
#include "riding_level.h"

namespace {

using bench::kDt;
using clock_type = std::chrono::steady_clock;
constexpr int kTurn = 30;

// CPU time of every thread of the process, in milliseconds.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double fastest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double turn_ms(const std::function<void()>& one) {
  const auto t0 = clock_type::now();
  for (int i = 0; i < kTurn; ++i) one();
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count() / kTurn;
}

void BM_Ratio(benchmark::State& state) {
  tv::LogCapture quiet;
  bench::RidingLevel level;
  std::vector<double> frame_ms, frame_cpu_ms, step_ms;
  for (auto _ : state) {
    level.ensure_riding();
    const double cpu0 = process_cpu_ms();
    auto t0 = clock_type::now();
    level.ride_frames(kTurn);
    auto t1 = clock_type::now();
    frame_cpu_ms.push_back((process_cpu_ms() - cpu0) / kTurn);
    frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / kTurn);

    b2World& w = level.world();
    t0 = clock_type::now();
    for (int i = 0; i < kTurn; ++i) w.Step(static_cast<float>(kDt), 8, 3);
    t1 = clock_type::now();
    step_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / kTurn);
  }
  double f = fastest(frame_ms), s = fastest(step_ms);
  state.counters["frame_ms"] = f;
  state.counters["frame_cpu_ms"] = fastest(frame_cpu_ms);
  state.counters["box2d_step_ms"] = s;
  state.counters["ratio"] = s > 0 ? f / s : 0;
  state.counters["threads"] = bench::kDrawThreads;
}
BENCHMARK(BM_Ratio)->Name("RidingFrame/vs/Box2DStep")->Unit(benchmark::kMillisecond)->Iterations(40);

// A still screen's frame against the same frame drawn in full.
void idle_against_drawn(benchmark::State& state, const std::function<void(bench::RidingLevel&)>& set_up) {
  tv::LogCapture quiet;
  bench::RidingLevel level;
  set_up(level);
  tv::Engine& e = level.engine();
  std::vector<double> idle_ms, drawn_ms;
  for (auto _ : state) {
    idle_ms.push_back(turn_ms([&] { e.step_frame(); }));
    drawn_ms.push_back(turn_ms([&] {
      e.display().damage();
      e.step_frame();
    }));
  }
  const double idle = fastest(idle_ms), drawn = fastest(drawn_ms);
  state.counters["idle_ms"] = idle;
  state.counters["drawn_ms"] = drawn;
  state.counters["ratio"] = drawn > 0 ? idle / drawn : 0;
}

void BM_IdleLevel(benchmark::State& state) {
  idle_against_drawn(state, [](bench::RidingLevel& l) { l.frames(120); });
}
BENCHMARK(BM_IdleLevel)->Name("IdleLevel/vs/DrawnFrame")->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LevelList(benchmark::State& state) {
  idle_against_drawn(state, [](bench::RidingLevel& l) {
    tolvane::GameManager::gm->_lui->OpenLevelsMenu();
    l.frames(120);
  });
}
BENCHMARK(BM_LevelList)->Name("LevelList/vs/DrawnFrame")->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Results(benchmark::State& state) {
  idle_against_drawn(state, [](bench::RidingLevel& l) {
    l.ride_to_end();
    l.frames(120);
  });
}
BENCHMARK(BM_Results)->Name("Results/vs/DrawnFrame")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
