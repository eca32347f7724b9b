#include "levels/level_scene.h"

#include "game/layers.h"
#include "game/tags.h"
#include "hub/loading_screen_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "drawing/drawing.h"
#include "game/ui_kit.h"
#include "levels/area_bounds.h"
#include "levels/camera_follow.h"
#include "levels/chest_hint.h"
#include "levels/finish.h"
#include "levels/ground_look.h"
#include "levels/level_manager.h"
#include "levels/level_object_kinds.h"
#include "levels/target_arrow.h"
#include "levels/zone_look.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/polygon_collider.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/particle_burst.h"
#include "platform/render/polygon_renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/animator.h"

namespace tolvane {

namespace {

// Shows why a level could not be opened, then goes back.
class LevelErrorScreen : public tv::Component {
 public:
  float Seconds = 4;
  int ReturnTo = 0;
  void on_start() override { start_routine(GoBack()); }

 private:
  tv::Routine GoBack() {
    co_await tv::wait_real_seconds(Seconds);
    LoadingScreenManager::LoadScene(engine(), ReturnTo);
  }
};

void BuildError(tv::Scene& scene, const std::string& error,
                const std::string& title = "THIS LEVEL CANNOT BE OPENED",
                tv::Color title_color = ui::palette::kRed) {
  using namespace ui;
  tv::Node& canvas = Screen(scene.root(), "LevelError", 300);
  AddImage(Fill(canvas, "Background"), "", {0.36f, 0.62f, 0.93f, 1});
  tv::Node& panel = Panel(canvas, "Panel", {{0.5f, 0.5f}, {0, 0}, {1500, 520}});
  Label(panel, "Title", {{0.5f, 1}, {0, -90}, {1400, 110}}, title, 64, title_color);
  Label(panel, "Reason", {{0.5f, 0.5f}, {0, -10}, {1400, 180}}, error, 40);
  Label(panel, "Back", {{0.5f, 0}, {0, 80}, {1400, 70}}, "Going back...", 36, palette::kMuted);
  // Back to the scene the player came from; from the start-up or loading scene (which would only
  // come back here) to the first level, or, when that is the broken one, to the character creator.
  int back = LoadingScreenManager::previousScene;
  if (back <= 0 || back == LoadingScreenManager::loadingSceneIndex || back == scene.build_index())
    back = scene.build_index() == 3 ? 1 : 3;
  canvas.add<LevelErrorScreen>().ReturnTo = back;
}

tv::Node& AddSprite(tv::Node& parent, std::string name, std::string sprite, tv::Vec2 position, float scale,
                    std::string_view layer, int order, tv::Color color = {1, 1, 1, 1}) {
  tv::Node& n = parent.add_child(std::move(name));
  n.set_local_position(position);
  n.set_local_scale({scale, scale});
  auto& r = n.add<tv::SpriteRenderer>();
  r.sprite = std::move(sprite);
  r.sorting_layer = layer;
  r.order_in_layer = order;
  r.color = color;
  return n;
}

// The colour along the bottom edge of each backdrop picture (hills, dunes), which stand on it: the
// fill of the picture's first path in its SVG, to be kept in step with it.
std::optional<tv::Color> BackdropFloorColor(std::string_view sprite) {
  struct Floor {
    std::string_view sprite;
    tv::Color color;
  };
  static constexpr Floor kFloors[] = {
      {"Hill", {0xa9 / 255.0f, 0xdb / 255.0f, 0xa0 / 255.0f, 1}},
      {"Dune", {0xf4 / 255.0f, 0xdc / 255.0f, 0xaa / 255.0f, 1}},
      {"SnowHill", {0xe6 / 255.0f, 0xee / 255.0f, 0xf7 / 255.0f, 1}},
  };
  for (const Floor& f : kFloors)
    if (f.sprite == sprite) return f.color;
  return std::nullopt;
}

// A backdrop picture ends at its bottom edge; a tall window, or a deep pit, would show the sky
// below it. Its floor colour goes on down under it, drawn just behind the picture.
void AddBackdropFloor(tv::Node& piece, const SceneryPiece& s, int order) {
  std::optional<tv::Color> floor = BackdropFloorColor(s.sprite);
  if (!floor) return;
  const auto* look = piece.get<tv::SpriteRenderer>();
  tv::Graphics* graphics = piece.engine().module<tv::Graphics>();
  if (!look || !graphics) return;
  const tv::Vec2 size = look->local_size(*graphics);  // in the piece's local units
  if (size.x <= 0 || size.y <= 0) return;
  const float left = -size.x * look->pivot.x, right = left + size.x;
  const float bottom = -size.y * look->pivot.y + 0.002f * size.y;  // a hair under the edge: no seam
  const float depth = 200.0f / std::max(s.scale, 0.01f);           // far below any view
  tv::Node& n = piece.add_child("Floor");
  auto& fill = n.add<tv::PolygonRenderer>();
  fill.set_points({{left, bottom}, {right, bottom}, {right, bottom - depth}, {left, bottom - depth}});
  fill.fill_color = {floor->r * s.color.r, floor->g * s.color.g, floor->b * s.color.b, s.color.a};
  fill.sorting_layer = sorting::Background;
  fill.order_in_layer = order - 1;
}

tv::ParticleBurst& AddBurst(tv::Node& parent, std::string name, tv::Color color, int count, float speed,
                            float spread, float size, std::string sprite) {
  auto& b = parent.add_child(std::move(name)).add<tv::ParticleBurst>();
  b.count = count;
  b.speed = speed;
  b.speed_spread = 0.6f;
  b.direction = 90;
  b.spread = spread;
  b.gravity = 7;
  b.lifetime = 1.8f;
  b.lifetime_spread = 0.4f;
  b.start_size = size;
  b.end_size = size * 0.4f;
  b.start_color = color;
  b.end_color = {color.r, color.g, color.b, 0};
  b.sprite = std::move(sprite);
  b.sorting_layer = sorting::Effects;
  return b;
}

// The chest's burst: gold sparks and confetti thrown up out of the open chest.
void FinishParticlesTemplate(tv::Node& n) {
  AddBurst(n, "Sparks", {1.0f, 0.86f, 0.35f, 1}, 30, 8.5f, 70, 0.36f, "Particle");
  AddBurst(n, "ConfettiPink", {0.96f, 0.40f, 0.62f, 1}, 16, 8, 100, 0.2f, "Square");
  AddBurst(n, "ConfettiBlue", {0.30f, 0.66f, 0.98f, 1}, 16, 8, 100, 0.2f, "Square");
  AddBurst(n, "ConfettiGreen", {0.36f, 0.82f, 0.45f, 1}, 16, 8, 100, 0.2f, "Square");
  // Out of the chest's mouth, not its middle.
  for (const auto& child : n.children()) child->set_local_position({0, 0.35f});
}

// The last level's celebration: a ring of stars at each point.
void EndingParticlesTemplate(tv::Node& n) {
  auto& stars = AddBurst(n, "Stars", {1.0f, 0.84f, 0.25f, 1}, 36, 7, 360, 0.45f, "Star");
  stars.gravity = 3;
  stars.lifetime = 2.4f;
  AddBurst(n, "Glow", {1, 1, 1, 0.9f}, 24, 4, 360, 0.6f, "Particle").gravity = 1;
}

// Opens the chest: the closed picture gives way to the open one with a small pop.
std::shared_ptr<tv::AnimatorController> ChestController() {
  auto c = std::make_shared<tv::AnimatorController>();
  c->add_bool("OpenChest");
  auto& base = c->add_layer("Base");
  base.add_state("Closed", tv::AnimationClip{0.01f}
                               .active(level_nodes::ChestClosed, 0, true)
                               .active(level_nodes::ChestOpened, 0, false));
  base.add_state("Open", tv::AnimationClip{0.45f}
                             .active(level_nodes::ChestClosed, 0, false)
                             .active(level_nodes::ChestOpened, 0, true)
                             .scale(level_nodes::ChestOpened, 0, {1.25f, 0.75f})
                             .scale(level_nodes::ChestOpened, 0.12f, {0.85f, 1.25f}, tv::Ease::Out)
                             .scale(level_nodes::ChestOpened, 0.28f, {1.08f, 0.94f}, tv::Ease::InOut)
                             .scale(level_nodes::ChestOpened, 0.45f, {1, 1}, tv::Ease::InOut));
  base.add_transition("Closed", "Open").when("OpenChest");
  return c;
}

}  // namespace

void BuildLevelNodes(tv::Scene& scene, const LevelFile& level) {
  tv::Node& root = scene.root();

  // The camera first: everything else may ask for the main camera at creation.
  tv::Node& camera_node = root.add_child("Main Camera");
  camera_node.set_tag(tags::MainCamera);
  camera_node.set_position(level.camera_position);
  camera_node.set_z(-10);
  auto& camera = camera_node.add<tv::Camera>();
  camera.orthographic_size = level.camera_size;
  camera.background = level.sky;
  camera_node.add<CameraFollow>();

  tv::Node& background = root.add_child("Background");
  int order = 0;
  for (const SceneryPiece& s : level.scenery) {
    tv::Node& piece =
        AddSprite(background, s.sprite, s.sprite, s.position, s.scale, sorting::Background, order, s.color);
    AddBackdropFloor(piece, s, order);
    order += 2;
  }

  tv::Node& start = root.add_child("Start");
  start.set_tag(tags::Start);
  auto& zone = start.add<AreaBounds>();
  zone.X1Y1 = level.no_draw_zone.min;
  zone.X2Y2 = level.no_draw_zone.max;
  // The zone is shown so that the player sees where drawing is refused.
  AddZoneLook(start, (level.no_draw_zone.min + level.no_draw_zone.max) * 0.5f,
              level.no_draw_zone.max - level.no_draw_zone.min,
              {.tint = {1, 1, 1, 0.45f},
               .rim = {1, 1, 1, 0.6f},
               .badge = "NoDraw",
               .badge_side = 0.8f,
               .badge_centred = false,
               .sorting_layer = sorting::Default,
               .order = 0});

  tv::Node& spawn = root.add_child("SpawnPoint");
  spawn.set_position(level.spawn);

  tv::Node& finish = root.add_child("Finish");
  finish.set_tag(tags::Finish);
  finish.set_position(level.finish);
  auto& trigger = finish.add<tv::BoxCollider>(tv::Vec2{1.4f, 1.4f});
  trigger.set_trigger(true);
  tv::Node& closed = AddSprite(finish, level_nodes::ChestClosed, fmt::format("ChestClosed_{}", level.chest),
                               {0, 0}, 1, sorting::Default, 10);
  closed.get<tv::SpriteRenderer>()->size = {1.4f, 1.2f};
  tv::Node& opened = AddSprite(finish, level_nodes::ChestOpened, fmt::format("ChestOpened_{}", level.chest),
                               {0, 0}, 1, sorting::Default, 10);
  opened.get<tv::SpriteRenderer>()->size = {1.4f, 1.2f};
  opened.set_active(false);
  finish.add<tv::Animator>(ChestController());
  auto& finish_rules = finish.add<Finish>();
  finish_rules.FinishParticles = FinishParticlesTemplate;
  finish_rules.TheEndingParticles = EndingParticlesTemplate;
  finish_rules.TheEndingParticlesPos = level.ending_particles;

  // Shown only while riding with the chest off screen.
  tv::Node& arrow = AddSprite(root, "TargetArrow", "Arrow", {}, 1, sorting::Effects, 0);
  arrow.get<tv::SpriteRenderer>()->size = {0.8f, 0.8f};
  arrow.get<tv::SpriteRenderer>()->set_enabled(false);
  arrow.add<TargetArrow>();

  // Shown only while drawing with the chest off screen.
  tv::Node& hint = root.add_child("ChestHint");
  auto& chest_hint = hint.add<ChestHint>();
  tv::Node& hint_arrow = AddSprite(hint, "Arrow", "Arrow", {}, 1, sorting::Effects, 0, {1, 0.78f, 0.2f, 1});
  hint_arrow.get<tv::SpriteRenderer>()->size = {1.2f, 1.2f};
  tv::Node& hint_chest = AddSprite(hint, "Badge", "Circle", {}, 1, sorting::Effects, 0, {1, 1, 1, 0.85f});
  hint_chest.get<tv::SpriteRenderer>()->size = {1.5f, 1.5f};
  AddSprite(hint_chest, "Chest", fmt::format("ChestClosed_{}", level.chest), {}, 1, sorting::Effects, 1)
      .get<tv::SpriteRenderer>()
      ->size = {1.05f, 0.9f};
  chest_hint.Arrow = tv::Weak<tv::Node>(&hint_arrow);
  chest_hint.Icon = tv::Weak<tv::Node>(&hint_chest);

  tv::Node& ground = root.add_child("Ground");
  for (size_t i = 0; i < level.ground.size(); ++i) {
    const GroundPiece& g = level.ground[i];
    tv::Node& n = ground.add_child(fmt::format("Ground{}", i));
    n.set_layer(kLayerCollidable);
    DressGroundPiece(n, g, i, level.play_area);
    n.add<tv::PolygonCollider>().set_path(0, g.points);
  }

  BuildLevelObjects(root, level);

  tv::Node& drawing_node = root.add_child("Drawing");
  drawing_node.set_tag(tags::Drawing);
  auto& drawing = drawing_node.add<Drawing>();
  drawing.Gap = level.drawing.gap;
  drawing.Width = level.drawing.width;
  drawing.ENABLE_DRAWING = level.drawing.enabled;
  drawing.StartColor = level.drawing.start_color;
  drawing.EndColor = level.drawing.end_color;

  // Last: at creation it looks up the drawing, the camera and the pickups, which must be live.
  tv::Node& manager = root.add_child("LevelManager");
  manager.set_tag(tags::LevelManager);
  auto& play_area = manager.add<AreaBounds>();
  play_area.X1Y1 = level.play_area.min;
  play_area.X2Y2 = level.play_area.max;
  manager.add<LevelManager>();

  ui::Screen(root, "OverlayCanvas", 5);
}

void BuildLevelSceneFromFile(tv::Scene& scene, const std::filesystem::path& file) {
  std::string error;
  std::optional<LevelFile> level = LoadLevelFile(file, error);
  if (!level) {
    tv::warning(error);
    BuildError(scene, error);
    return;
  }
  BuildLevelNodes(scene, *level);
}

void BuildLevelScene(tv::Scene& scene, int level_number) {
  std::filesystem::path file = LevelFilePath(level_number);
  if (std::error_code ec; !std::filesystem::exists(file, ec)) {
    // A level of the list that is not made yet: say so and go back, never a black scene.
    tv::infof("Level {} is not in this version of the game ({} is missing)", level_number,
              file.filename().string());
    BuildError(scene,
               "Level " + std::to_string(level_number) +
                   " is still being made: it comes with a later version of the game.",
               "COMING SOON", ui::palette::kBlue);
    return;
  }
  BuildLevelSceneFromFile(scene, file);
}

std::vector<tv::SceneDefinition> LevelSceneDefinitions(int count) {
  std::vector<tv::SceneDefinition> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({"level " + std::to_string(i), [i](tv::Scene& s) { BuildLevelScene(s, i); }, 1});
  return out;
}

}  // namespace tolvane
