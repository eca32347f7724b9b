// Rendering the sound bank: the effects (made when the bank is made, on the main thread), each song
// (on a worker thread each), and the whole bank as the game makes it. Memory is the PCM the bank
// holds. The baseline is a bare sine written into as many samples as the bank holds, so the ratio
// shows what the synthesiser costs per sample beyond filling memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "audio/sound_bank.h"

namespace {

using tolvane::SoundBank;

std::size_t bank_samples() {
  static const std::size_t samples = [] {
    SoundBank bank;
    for (const auto& name : SoundBank::song_names()) bank.song(name);
    return bank.pcm_bytes() / sizeof(float);
  }();
  return samples;
}

double bare_sine_seconds(std::size_t samples) {
  std::vector<float> out(samples);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < samples; ++i) out[i] = std::sin(static_cast<float>(i) * 0.0627f);
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BareSineBaseline(benchmark::State& state) {
  const std::size_t samples = bank_samples();
  for (auto _ : state) benchmark::DoNotOptimize(bare_sine_seconds(samples));
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_BareSineBaseline)->Unit(benchmark::kMillisecond);

void BM_Effects(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& name : SoundBank::effect_names()) {
      auto clip = tolvane::render_effect(name);
      bytes += clip->bytes();
      benchmark::DoNotOptimize(clip);
    }
  }
  state.counters["pcm_bytes"] = static_cast<double>(bytes);
  state.counters["effects"] = static_cast<double>(SoundBank::effect_names().size());
}
BENCHMARK(BM_Effects)->Unit(benchmark::kMillisecond);

void BM_Song(benchmark::State& state) {
  const std::string& name = SoundBank::song_names()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  tv::ClipPtr clip;
  for (auto _ : state) {
    clip = tolvane::render_song(name);
    benchmark::DoNotOptimize(clip);
  }
  state.counters["seconds_of_music"] = clip->length();
  state.counters["pcm_bytes"] = static_cast<double>(clip->bytes());
}
BENCHMARK(BM_Song)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// The whole bank as the game makes it: effects now, songs on worker threads; timed until the last
// song is done. Also reports the time until the bank is usable (effects ready, songs under way).
void BM_WholeBank(benchmark::State& state) {
  std::size_t bytes = 0;
  double until_usable = 0, total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    SoundBank bank;
    until_usable =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (const auto& name : SoundBank::song_names()) benchmark::DoNotOptimize(bank.song(name));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes = bank.pcm_bytes();
  }
  state.counters["pcm_bytes"] = static_cast<double>(bytes);
  state.counters["pcm_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["usable_ms"] = until_usable;
  state.counters["x_bare_sine"] =
      total / static_cast<double>(state.iterations()) / bare_sine_seconds(bytes / sizeof(float));
}
BENCHMARK(BM_WholeBank)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
