// Drawing a busy level frame offscreen at 1920 x 1080 in software: 300 sprites (a tenth of them
// turned), 50 line strips of 200 points with round corners and ends, 3 particle bursts, a ground
// polygon, and an interface overlay of 40 filled rectangles and sprites with 20 lines of text (10 of
// them counters that change every frame).
//
// BM_BusyLevelFrame reports the whole engine frame (frame_ms) and, measured in the same run on
// alternate frames, the same frame without its text (text_ms is the difference, text_share its
// part of the frame). BM_TurnedSprites is the worst case for sprites: all 300 turned. The argument
// is the number of threads the software canvas rasterises with (the module's default is half the
// cores, at most 8); BM_EmptyFrame is the floor: clearing and handing the frame to SDL.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "game/layers.h"
#include "platform/engine.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_burst.h"
#include "platform/render/polygon_renderer.h"
#include "platform/render/sprite_renderer.h"

namespace {

tv::Color hue(int i) {
  static const tv::Color palette[] = {{0.89f, 0.34f, 0.18f, 1}, {0.09f, 0.75f, 0.73f, 1},
                                      {1.0f, 0.82f, 0.25f, 1},  {0.61f, 0.36f, 0.9f, 1},
                                      {0.3f, 0.69f, 0.31f, 1},  {1, 1, 1, 1}};
  return palette[i % 6];
}

struct Scene {
  std::filesystem::path data;
  std::unique_ptr<tv::Engine> engine;
  tv::Graphics* graphics = nullptr;
  bool text = true;
  long counter = 0;

  Scene(int threads, bool all_turned, bool lines, bool interface) {
    data = std::filesystem::temp_directory_path() / ("tolvane-render-bench-" + std::to_string(::getpid()));
    tv::EngineConfig c;
    c.headless = true;
    c.width = 1920;
    c.height = 1080;
    c.fixed_dt = 1.0 / 60.0;
    c.data_dir = data;
    engine = std::make_unique<tv::Engine>(c);
    engine->init();
    graphics = &engine->add_module<tv::Graphics>(*engine);
    tolvane::UseGameLayers(*engine);  // drawn in the game's sorting layers
    graphics->set_draw_threads(threads);
    engine->scenes().set_build_list({{"Busy", [=](tv::Scene& s) { build(s.root(), all_turned, lines); }, 1}});
    engine->scenes().load(0);
    if (interface) graphics->add_overlay([this](tv::Graphics& g) { draw_interface(g); });
    for (int i = 0; i < 5; ++i) engine->step_frame();  // rasters and glyphs made
  }
  ~Scene() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
  }

  static void build(tv::Node& root, bool all_turned, bool lines) {
    tv::Node& cam_node = root.add_child("Main Camera");
    cam_node.set_tag("MainCamera");
    cam_node.add<tv::Camera>().orthographic_size = 5;

    auto& ground = root.add_child("Ground").add<tv::PolygonRenderer>();
    std::vector<tv::Vec2> hills{{9, -6}, {-9, -6}};
    for (int i = 0; i <= 60; ++i) hills.push_back({-9 + i * 0.3f, -3 + 0.6f * std::sin(i * 0.4f)});
    ground.set_points(hills);
    ground.fill_color = {0.43f, 0.73f, 0.29f, 1};
    ground.outline_width = 0.1f;
    ground.sorting_layer = tolvane::sorting::Ground;

    static const char* names[] = {"Circle", "Square", "Star", "Chest", "Arrow", "Button"};
    for (int i = 0; i < 300; ++i) {
      tv::Node& n = root.add_child("Sprite");
      n.set_local_position({-8.5f + float(i % 30) * 0.59f, -4.5f + float(i / 30) * 1.0f});
      const bool turned = all_turned || i % 10 == 0;
      if (turned) n.set_local_rotation(float(i * 37 % 360));
      auto& s = n.add<tv::SpriteRenderer>();
      s.sprite = names[i % 6];
      s.color = hue(i);
      s.size = {0.6f, 0.6f};  // about 64 pixels
      s.order_in_layer = i % 3;
    }

    if (lines)
      for (int l = 0; l < 50; ++l) {
        auto& line = root.add_child("Line").add<tv::LineRenderer>();
        for (int i = 0; i < 200; ++i)
          line.add_position(
              {-8.8f + float(i) * 0.088f, -4.8f + float(l) * 0.19f + 0.25f * std::sin(float(i + l) * 0.2f)});
        line.start_width = line.end_width = 0.1f;
        line.start_color = {0.2f, 0.2f, 0.2f, 1};
        line.end_color = {0.12f, 0.37f, 0.75f, 1};
        line.corner_vertices = 3;
        line.cap_vertices = 3;
        line.sorting_layer = tolvane::sorting::Lines;
        line.order_in_layer = l;
      }

    for (int b = 0; b < 3; ++b) {
      tv::Node& n = root.add_child("Burst");
      n.set_local_position({-4.0f + float(b) * 4.0f, 0});
      auto& p = n.add<tv::ParticleBurst>();
      p.count = 40;
      p.lifetime = 1000;  // alive for the whole run
      p.lifetime_spread = 0;
      p.speed = 0.4f;
      p.sprite = "Particle";
      p.start_size = p.end_size = 0.2f;
      p.start_color = p.end_color = {1, 0.9f, 0.4f, 1};
      p.sorting_layer = tolvane::sorting::Effects;
    }
  }

  void draw_interface(tv::Graphics& g) {
    ++counter;
    for (int i = 0; i < 40; ++i) {
      const SDL_FRect r{20.0f + float(i % 8) * 235.0f, 20.0f + float(i / 8) * 120.0f, 200, 80};
      if (i % 4 == 0)
        g.fill_rect(r, {0, 0, 0, 0.3f});
      else
        g.draw_sprite(i % 4 == 1 ? "Button" : i % 4 == 2 ? "Panel" : "Star", r, hue(i));
    }
    if (!text) return;
    tv::TextStyle style;
    style.size = 36;
    style.color = {1, 1, 1, 1};
    for (int i = 0; i < 20; ++i) {
      const SDL_FRect box{40.0f + float(i % 2) * 900.0f, 620.0f + float(i / 2) * 44.0f, 860, 44};
      if (i % 2 == 0)
        g.draw_text("Score: <color=#FAC710>" + std::to_string(counter * 7 + i) + "</color>", style, box);
      else
        g.draw_text("Front flip <b>x2</b> - the rider lands on both wheels", style, box);
    }
  }
};

double step(Scene& s) {
  const auto t0 = std::chrono::steady_clock::now();
  s.engine->step_frame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BusyLevelFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), false, true, true);
  double with_text = 0, without_text = 0;
  long n = 0;
  for (auto _ : state) {
    scene.text = true;
    with_text += step(scene);
    scene.text = false;
    without_text += step(scene);
    ++n;
  }
  const double frame = with_text / double(n), bare = without_text / double(n);
  state.counters["frame_ms"] = frame;
  state.counters["text_ms"] = frame - bare;
  state.counters["text_share"] = (frame - bare) / frame;
  state.counters["threads"] = double(state.range(0));
}
BENCHMARK(BM_BusyLevelFrame)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TurnedSprites(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), true, false, false);
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    total += step(scene);
    ++n;
  }
  state.counters["frame_ms"] = total / double(n);
}
BENCHMARK(BM_TurnedSprites)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// An empty world: what the frame costs before anything is drawn (clear, copy to the output).
void BM_EmptyFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), false, false, false);
  scene.engine->scenes().set_build_list(
      {{"Empty", [](tv::Scene& s) { s.root().add_child("Cam").add<tv::Camera>(); }, 1}});
  scene.engine->scenes().load(0);
  for (int i = 0; i < 3; ++i) scene.engine->step_frame();
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    total += step(scene);
    ++n;
  }
  state.counters["frame_ms"] = total / double(n);
}
BENCHMARK(BM_EmptyFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
