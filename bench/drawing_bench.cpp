// The drawing's costs on a long line.
//
//   Drawing/AddCollider2000      the 4,000-vertex outline of a 2,000-point line and its collider
//                                (split into convex pieces, fixtures made)
//   Drawing/FrameWhileDrawing    one whole frame (input, drawing, physics, offscreen rendering) of
//                                the first level while a stroke grows by one gap per frame up to
//                                2,000 points; the budget is 1 ms
//   Drawing/InputWhileDrawing    the drawing's own share of such a frame: the input step and the
//                                drawing's per-frame handling, without physics and rendering
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/scenes.h"
#include "drawing/drawing.h"
#include "levels/level_scene.h"
#include "platform/engine.h"
#include "platform/engine_internal.h"
#include "platform/physics/polygon_collider.h"
#include "platform/render/camera.h"
#include "platform/render/line_renderer.h"

namespace {

struct Level {
  std::filesystem::path data;
  std::unique_ptr<tv::Engine> engine;
  tolvane::Drawing* drawing = nullptr;

  Level() {
    data = std::filesystem::temp_directory_path() / ("tolvane-drawing-bench-" + std::to_string(::getpid()));
    tv::EngineConfig c;
    c.headless = true;
    c.width = 1920;
    c.height = 1080;
    c.fixed_dt = 1.0 / 60.0;
    c.data_dir = data;
    engine = std::make_unique<tv::Engine>(c);
    engine->init();
    tolvane::add_modules(*engine);
    engine->scenes().set_build_list({{"level 1", [](tv::Scene& s) { tolvane::BuildLevelScene(s, 1); }, 1}});
    engine->scenes().load(0);
    for (int i = 0; i < 5; ++i) engine->step_frame();
    drawing = engine->find_by_tag("Drawing")->get<tolvane::Drawing>();
    drawing->DistanceLimit = 1 << 30;
  }
  ~Level() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
  }
};

// A wavy line across the screen, one gap between points.
std::vector<tv::Vec2> Wave(int n, float gap) {
  std::vector<tv::Vec2> p;
  tv::Vec2 at{-8, 0};
  for (int i = 0; i < n; ++i) {
    p.push_back(at);
    float a = std::sin(static_cast<float>(i) * 0.05f) * 0.9f;
    at += tv::Vec2{std::cos(a), std::sin(a)} * gap;
  }
  return p;
}

void BM_AddCollider2000(benchmark::State& state) {
  Level level;
  tolvane::Drawing& d = *level.drawing;
  std::vector<tv::Vec2> points = Wave(2000, d.Gap);
  d.line->set_positions(points);
  for (auto _ : state) {
    d.AddCollider();
    state.PauseTiming();
    auto* c = d.CurrentLine->get<tv::PolygonCollider>();
    benchmark::DoNotOptimize(c->pieces().size());
    tv::EngineInternals::destroy_now(*level.engine, *c);
    level.engine->step_frame();  // the broad phase settles, as between strokes
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddCollider2000)->Name("Drawing/AddCollider2000")->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_FrameWhileDrawing(benchmark::State& state) {
  Level level;
  tv::Engine& e = *level.engine;
  tolvane::Drawing& d = *level.drawing;
  std::vector<tv::Vec2> path = Wave(2100, d.Gap);
  tv::Camera* cam = tv::Camera::main(e);
  size_t next = 0;
  for (auto _ : state) {
    if (next == 0 || next >= path.size()) {
      state.PauseTiming();
      if (next) {
        e.input().pointer_up(cam->world_to_screen(path.back()));
        e.step_frame();
        d.ClearAll();
        e.step_frame();
      }
      e.input().pointer_down(cam->world_to_screen(path[0]));
      e.step_frame();
      next = 1;
      state.ResumeTiming();
    }
    // The camera's view stays put while drawing, so world points keep their pixels.
    e.input().pointer_move(cam->world_to_screen(path[next++]));
    e.step_frame();
  }
  state.counters["points"] = static_cast<double>(d.pointsList.size());
}
BENCHMARK(BM_FrameWhileDrawing)
    ->Name("Drawing/FrameWhileDrawing")
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

void BM_InputWhileDrawing(benchmark::State& state) {
  Level level;
  tv::Engine& e = *level.engine;
  tolvane::Drawing& d = *level.drawing;
  std::vector<tv::Vec2> path = Wave(2100, d.Gap);
  tv::Camera* cam = tv::Camera::main(e);
  size_t next = 0;
  auto feed = [&](auto queue, tv::Vec2 world) {
    queue(cam->world_to_screen(world));
    e.input().begin_frame();
    d.on_update();
  };
  for (auto _ : state) {
    if (next == 0 || next >= path.size()) {
      state.PauseTiming();
      if (next) {
        feed([&](tv::Vec2 p) { e.input().pointer_up(p); }, path.back());
        d.ClearAll();
        e.step_frame();
      }
      feed([&](tv::Vec2 p) { e.input().pointer_down(p); }, path[0]);
      next = 1;
      state.ResumeTiming();
    }
    feed([&](tv::Vec2 p) { e.input().pointer_move(p); }, path[next++]);
  }
}
BENCHMARK(BM_InputWhileDrawing)
    ->Name("Drawing/InputWhileDrawing")
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
