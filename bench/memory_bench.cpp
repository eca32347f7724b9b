// Peak memory of a scripted headless ride: the game started on its first level, a bridge drawn, the
// ride to the chest and the results shown (bench/riding_level.h). Read from the kernel's high-water
// mark of resident memory (VmHWM), against the same mark before the game was made: its own program,
// so that no other benchmark raised the mark first.
//
// Counters in MiB: start_mib before the game, peak_mib after the ride, game_mib their difference;
// goal_ratio is peak_mib against the goal of 75 MiB; sprite_mib what the sprite rasters hold at the end.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "platform/log.h"
#include "platform/render/sprites.h"
#include "riding_level.h"

namespace {

constexpr double kGoalMiB = 75;

// The process's peak resident memory in MiB; 0 when /proc cannot tell.
double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void BM_PeakMemory(benchmark::State& state) {
  tv::LogCapture quiet;
  const double start = peak_mib();
  double peak = 0, rasters = 0;
  for (auto _ : state) {
    bench::RidingLevel level;
    level.ride_to_end();
    peak = peak_mib();
    if (auto* g = level.engine().module<tv::Graphics>())
      rasters = double(g->sprites().raster_bytes()) / (1 << 20);
  }
  state.counters["sprite_mib"] = rasters;
  state.counters["start_mib"] = start;
  state.counters["peak_mib"] = peak;
  state.counters["game_mib"] = peak - start;
  state.counters["goal_ratio"] = peak / kGoalMiB;
}
BENCHMARK(BM_PeakMemory)->Name("RidePeakMemory/vs/Start")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
