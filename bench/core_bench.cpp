// The engine core's per-frame costs: hook dispatch and routine resumption, each against a baseline
// measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace {

constexpr int kCount = 10000;

// Seconds per component (or routine) and iteration, printed with an SI prefix (n = nanoseconds).
benchmark::Counter per_item() {
  return benchmark::Counter(kCount,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

class Counter : public tv::Component {
 public:
  void on_update() override { ++ticks; }
  tv::Routine EveryFrame() {
    while (true) {
      ++ticks;
      co_await tv::next_frame();
    }
  }
  long ticks = 0;
};

std::unique_ptr<tv::Engine> make_engine() {
  tv::EngineConfig config;
  config.headless = true;
  config.open_display = false;
  config.fixed_dt = 1.0 / 60.0;
  config.data_dir = std::filesystem::temp_directory_path() / "tolvane-bench";
  auto engine = std::make_unique<tv::Engine>(config);
  engine->init();
  engine->scenes().set_build_list({{"Bench", nullptr, 1}});
  engine->scenes().load(0);
  engine->step_frame();
  return engine;
}

std::vector<Counter*> add_counters(tv::Engine& engine) {
  std::vector<Counter*> counters;
  for (int i = 0; i < kCount; ++i) counters.push_back(&engine.create_node("n").add<Counter>());
  engine.step_frame();  // starts them
  return counters;
}

// Baseline: the same virtual calls over the same objects in a plain loop.
void BM_PlainVirtualLoop(benchmark::State& state) {
  auto engine = make_engine();
  std::vector<tv::Component*> components;
  for (Counter* c : add_counters(*engine)) components.push_back(c);
  for (auto _ : state) {
    for (tv::Component* c : components) c->on_update();
    benchmark::ClobberMemory();
  }
  state.counters["per_component_ns"] = per_item();
}
BENCHMARK(BM_PlainVirtualLoop);

void BM_EngineUpdateDispatch(benchmark::State& state) {
  auto engine = make_engine();
  add_counters(*engine);
  for (auto _ : state) {
    engine->run_hooks(tv::Engine::Hook::Update);
    benchmark::ClobberMemory();
  }
  state.counters["per_component_ns"] = per_item();
}
BENCHMARK(BM_EngineUpdateDispatch);

void BM_ResumeRoutinesNextFrame(benchmark::State& state) {
  auto engine = make_engine();
  auto counters = add_counters(*engine);
  for (Counter* c : counters) c->start_routine(c->EveryFrame());
  for (auto _ : state) {
    engine->clock().begin_frame(1.0 / 60.0);
    engine->routines().resume_due();
  }
  state.counters["per_routine_ns"] = per_item();
}
BENCHMARK(BM_ResumeRoutinesNextFrame);

// Both loops in one run, alternating, so that the ratio is measured under the same conditions.
void BM_DispatchAgainstPlainLoop(benchmark::State& state) {
  auto engine = make_engine();
  std::vector<tv::Component*> components;
  for (Counter* c : add_counters(*engine)) components.push_back(c);
  using clock = std::chrono::steady_clock;
  clock::duration plain{}, dispatched{};
  for (auto _ : state) {
    auto t0 = clock::now();
    for (tv::Component* c : components) c->on_update();
    benchmark::ClobberMemory();
    auto t1 = clock::now();
    engine->run_hooks(tv::Engine::Hook::Update);
    benchmark::ClobberMemory();
    auto t2 = clock::now();
    plain += t1 - t0;
    dispatched += t2 - t1;
  }
  state.counters["ratio"] = static_cast<double>(dispatched.count()) / static_cast<double>(plain.count());
}
BENCHMARK(BM_DispatchAgainstPlainLoop);

}  // namespace
