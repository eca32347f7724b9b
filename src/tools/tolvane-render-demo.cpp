// Draws a small starter scene headless and saves one frame as PNG: ground, a drawn line, sprites,
// particles, and an interface overlay with a button, a sliced panel with rich text, and meters.
//
//   tolvane-render-demo OUTPUT.png [--size WxH] [--frame N] [--renderer] [--window]
//
// --renderer draws through SDL_RenderGeometry batches instead of the software canvas; --window
// opens a window (and the renderer SDL picks for it) instead of drawing offscreen.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/layers.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_burst.h"
#include "platform/render/polygon_renderer.h"
#include "platform/render/sprite_renderer.h"

namespace {

// Splits a 0xRRGGBB number into channels from 0 to 1: 0xffd23f gives 255, 210 and 63, so about
// 1.0, 0.82 and 0.25. Alpha is not part of the number and comes separately.
tv::Color rgb(unsigned hex, float a = 1) {
  return {float((hex >> 16) & 255) / 255.0f, float((hex >> 8) & 255) / 255.0f, float(hex & 255) / 255.0f, a};
}

// Adds a child node with a square sprite and returns the component, so that a caller can still
// change what the arguments do not cover, such as a turn, a flip or a pivot.
tv::SpriteRenderer& sprite(tv::Node& parent, const char* name, const char* sprite, tv::Vec2 at,
                           tv::Color color, float size, std::string_view layer = tolvane::sorting::Default,
                           int order = 0) {
  tv::Node& n = parent.add_child(name);
  n.set_local_position(at);
  auto& s = n.add<tv::SpriteRenderer>();
  s.sprite = sprite;
  s.color = color;
  s.size = {size, size};
  s.sorting_layer = layer;
  s.order_in_layer = order;
  return s;
}

// Runs as the build function of the "Demo" scene, so it is called when that scene loads and not
// when the list is set.
void build_scene(tv::Node& root) {
  tv::Node& cam_node = root.add_child("Main Camera");
  cam_node.set_tag("MainCamera");
  cam_node.set_z(-10);
  auto& cam = cam_node.add<tv::Camera>();
  // Half the height of the view in world units: y runs from -5 to 5, and at 1920 x 1080 x runs to
  // about 8.9 on either side. The ground reaches out to 10 and down to -6, so its ends stay out of
  // the picture.
  cam.orthographic_size = 5;
  cam.background = rgb(0x8fd3f4);

  // Hills: a concave ground polygon with an outline.
  tv::Node& ground = root.add_child("Ground");
  auto& poly = ground.add<tv::PolygonRenderer>();
  // The points go round the outline in order, along the bottom from left to right and then back
  // over the hills from right to left. Swapping two of them would make the edges cross.
  poly.set_points({{-10, -6},
                   {10, -6},
                   {10, -2.2f},
                   {7, -1.6f},
                   {5, -2.6f},
                   {2.5f, -1.2f},
                   {0, -3.0f},
                   {-2.5f, -2.4f},
                   {-5, -3.2f},
                   {-7.5f, -1.8f},
                   {-10, -2.6f}});
  poly.fill_color = rgb(0x6dbb4a);
  poly.outline_color = rgb(0x3f7a2a);
  poly.outline_width = 0.12f;
  poly.sorting_layer = tolvane::sorting::Ground;

  // A drawn line with round corners and ends, dark to blue along its length.
  tv::Node& line_node = root.add_child("Line1/");
  auto& line = line_node.add<tv::LineRenderer>();
  // 41 points from x -7.5 to 4.5 in steps of 0.3. The sine covers 10 radians, about one and a half
  // waves, and the last term lowers the line by 0.8 over its whole length.
  for (int i = 0; i <= 40; ++i) {
    const float x = -7.5f + float(i) * 0.3f;
    line.add_position({x, 0.6f + 0.9f * std::sin(float(i) * 0.25f) - 0.02f * float(i)});
  }
  line.start_width = line.end_width = 0.18f;
  line.start_color = rgb(0x333333);
  line.end_color = rgb(0x1f5fbf);
  line.corner_vertices = 3;
  line.cap_vertices = 3;
  line.sorting_layer = tolvane::sorting::Lines;

  sprite(root, "Star", "Star", {-1, 3.2f}, rgb(0xffd23f), 1.0f);
  sprite(root, "Ball", "Circle", {0.6f, 3.3f}, rgb(0xe4572e), 0.8f);
  sprite(root, "Ball2", "Circle", {1.4f, 3.1f}, rgb(0x17bebb, 0.7f), 0.8f);
  auto& box = sprite(root, "Crate", "Square", {3, 2.8f}, rgb(0x9b5de5), 0.9f);
  box.node().set_local_rotation(25);
  auto& arrow = sprite(root, "Arrow", "Arrow", {5, 3.3f}, rgb(0xffffff), 1.0f);
  arrow.flip_x = true;
  auto& chest = sprite(root, "Chest", "Chest", {7, -1.1f}, rgb(0xffffff), 1.4f, tolvane::sorting::Player);
  chest.size = {1.68f, 1.4f};
  // With the pivot at the bottom middle, the position set next is where the chest stands and
  // replaces the one passed above. At -1.85 its foot sinks a little into the hill, whose top is at
  // -1.6 for x 7.
  chest.pivot = {0.5f, 0.0f};
  chest.node().set_local_position({7, -1.85f});

  tv::Node& burst_node = root.add_child("FinishParticles");
  // The chest's top edge is at -1.85 + 1.4 = -0.45, so the burst starts just inside it and seems
  // to come out of the chest.
  burst_node.set_local_position({7, -0.6f});
  auto& burst = burst_node.add<tv::ParticleBurst>();
  burst.count = 40;
  burst.speed = 3;
  burst.spread = 120;
  burst.gravity = 4;
  // The default frame 30 falls about half a second into the run, well within these two seconds, so
  // the picture catches particles in flight.
  burst.lifetime = 2;
  burst.start_color = rgb(0xfff275);
  burst.end_color = rgb(0xff8c42, 0.2f);
  burst.start_size = 0.18f;
  burst.end_size = 0.06f;
  burst.sprite = "Particle";
  burst.sorting_layer = tolvane::sorting::Effects;
}

// Works in output pixels with the origin at the top left, unlike the scene's world units. Later
// calls paint over earlier ones, so each background comes before what lies on it.
void draw_interface(tv::Graphics& g) {
  const SDL_Rect out = g.output_rect();
  // Only the height sets the scale: an output 720 high gives 0.667, and the 620 wide panel becomes
  // about 413 pixels.
  const float s = float(out.h) / 1080.0f;  // drawn for a 1920 x 1080 reference

  // A results panel with rich text.
  const SDL_FRect panel{40 * s, 40 * s, 620 * s, 230 * s};
  // The 28 wide borders keep their shape while the middle stretches; passing s shrinks them along
  // with the panel.
  g.draw_sprite_sliced("Panel", panel, {1, 1, 1, 0.92f}, {28, 28, 28, 28}, s);
  tv::TextStyle title;
  title.size = 44 * s;
  title.color = rgb(0x222222);
  title.bold = true;
  g.draw_text("Level 1", title, {panel.x + 30 * s, panel.y + 24 * s, panel.w - 60 * s, 60 * s});
  tv::TextStyle body;
  body.size = 34 * s;
  body.color = rgb(0x333333);
  g.draw_text("Score: <color=#FAC710><b>1234</b></color>\n24 - Wheelie(<color=#FAC710>2 sec</color>) <x>",
              body, {panel.x + 30 * s, panel.y + 90 * s, panel.w - 60 * s, 120 * s});

  // A button: tinted sprite, a pressed-looking shadow and a centred label.
  const SDL_FRect button{float(out.w) - 420 * s, float(out.h) - 170 * s, 360 * s, 120 * s};
  g.draw_sprite("Button", button, rgb(0x4caf50));
  tv::TextStyle label;
  label.size = 56 * s;
  label.color = rgb(0xffffff);
  label.bold = true;
  label.align = tv::TextStyle::Align::Center;
  label.vertical = tv::TextStyle::VerticalAlign::Middle;
  // The label's box is lifted by 4 reference pixels, so the text sits slightly above the button's
  // exact middle.
  g.draw_text("Play", label, {button.x, button.y - 4 * s, button.w, button.h});

  // Material meter: a radial fill over a dim ring, and a bar.
  g.draw_sprite("Circle", {80 * s, float(out.h) - 170 * s, 120 * s, 120 * s}, {0, 0, 0, 0.25f});
  // The same rectangle as the dim disc before it, so the fill lies exactly on top. 0.7 of the full
  // circle is 252 degrees, and the dim disc shows in the rest.
  g.draw_sprite_filled("Circle", {80 * s, float(out.h) - 170 * s, 120 * s, 120 * s}, rgb(0xffd23f),
                       tv::FillMethod::Radial360, 0.7f);
  g.fill_rect({240 * s, float(out.h) - 130 * s, 400 * s, 40 * s}, {0, 0, 0, 0.35f});
  // 260 of the 400 wide track, so the bar reads 65%.
  g.fill_rect({240 * s, float(out.h) - 130 * s, 260 * s, 40 * s}, rgb(0x1f5fbf));
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  int width = 1920, height = 1080;
  long frame = 30;
  bool renderer_path = false;
  bool window = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      // Both numbers have to be read and reach at least 160 x 90; otherwise the program stops with
      // status 2 before an engine is made.
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 160 || height < 90) {
        std::fprintf(stderr, "tolvane-render-demo: --size needs WIDTHxHEIGHT\n");
        return 2;
      }
    } else if (a == "--frame" && i + 1 < argc) {
      // atol gives 0 for text that is not a number, and the lower bound turns that, like zero or a
      // negative value, into frame 1.
      frame = std::max(1L, std::atol(argv[++i]));
    } else if (a == "--renderer") {
      renderer_path = true;
    } else if (a == "--window") {
      window = true;
    } else if (output.empty() && !a.empty() && a[0] != '-') {
      // Only the first plain word is taken as the output. A second one, an unknown option, or
      // --size or --frame without a value ends in the usage text.
      output = a;
    } else {
      std::fprintf(
          stderr, "usage: tolvane-render-demo OUTPUT.png [--size WxH] [--frame N] [--renderer] [--window]\n");
      return 2;
    }
  }
  if (output.empty()) {
    std::fprintf(stderr,
                 "usage: tolvane-render-demo OUTPUT.png [--size WxH] [--frame N] [--renderer] [--window]\n");
    return 2;
  }

  // With ec passed in, a missing temporary folder does not throw: the path comes back empty and
  // the data folder is then made relative to the working directory. The process id keeps runs at
  // the same time apart.
  std::error_code ec;
  const auto data =
      std::filesystem::temp_directory_path(ec) / ("tolvane-render-demo-" + std::to_string(::getpid()));
  tv::EngineConfig config;
  config.headless = !window;
  config.width = width;
  config.height = height;
  config.fixed_dt = 1.0 / 60.0;
  // One frame more than the one to capture, so that the run does not stop before it: frame 30
  // needs a run of 31.
  config.frames = frame + 1;
  config.data_dir = data;
  config.screenshots.push_back({frame, output});
  int status = 0;
  {
    // The inner scope destroys the engine before its data folder is removed below, so nothing in
    // it is still in use by then.
    tv::Engine engine(config);
    if (!engine.init()) return 1;
    auto& graphics = engine.add_module<tv::Graphics>(engine);
    tolvane::UseGameLayers(engine);  // the demo draws with the game's sorting layers
    // SDL returns 0 on success, so the name is printed only when info has really been filled in.
    if (SDL_RendererInfo info{}; SDL_GetRendererInfo(engine.display().renderer(), &info) == 0)
      std::printf("renderer: %s\n", info.name);
    if (renderer_path) graphics.set_draw_path(tv::DrawPath::Renderer);
    graphics.add_overlay(draw_interface);
    engine.scenes().set_build_list({{"Demo", [](tv::Scene& s) { build_scene(s.root()); }, 1}});
    // Index 0 is the single entry of the list set just above, so the list has to be in place
    // first.
    engine.scenes().load(0);
    status = engine.run();
  }
  std::filesystem::remove_all(data, ec);
  // Looked at apart from the engine's status, so a run that ends normally but leaves no picture
  // still returns 1.
  if (!std::filesystem::exists(output)) {
    std::fprintf(stderr, "tolvane-render-demo: no screenshot was written\n");
    return 1;
  }
  return status;
}
