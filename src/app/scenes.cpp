#include "app/scenes.h"

#include <filesystem>
#include <string>

#include "app/hub_template.h"
#include "audio/sound_bank.h"
#include "game/layers.h"
#include "game/ui_kit.h"
#include "hub/loading_screen_manager.h"
#include "hub/manager_scene.h"
#include "levels/level_file.h"
#include "levels/level_scene.h"
#include "platform/audio/audio.h"
#include "platform/net/http_client.h"
#include "platform/physics/physics_world.h"
#include "platform/render/graphics.h"
#include "platform/render/screenshot_note.h"
#include "platform/services/notifications.h"
#include "platform/services/open_url.h"
#include "platform/services/simulated_services.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/interface.h"
#include "platform/ui/pad_control.h"
#include "platform/ui/text_widget.h"
#include "screens/main_menu_manager.h"
#include "wardrobe/character_creator.h"

namespace tolvane {

namespace {

void BuildStartUp(tv::Scene& scene) {
  tv::Node& n = scene.root().add_child("ManagerScene");
  auto& manager = n.add<ManagerScene>();
  manager.HubTemplate = BuildHub;
  // A desktop game starts on its title; the phones go straight on.
  const std::string& platform = scene.engine().platform();
  if (platform != "android" && platform != "ios") manager.TitleScene = kTitleSceneName;
}

void BuildLoading(tv::Scene& scene) {
  using namespace ui;
  tv::Node& canvas = Screen(scene.root(), "LoadingCanvas", 200);
  tv::Node& back = Fill(canvas, "Background");
  AddImage(back, "", {0.36f, 0.62f, 0.93f, 1});
  tv::Node& icon = Box(canvas, "LoadingIcon", {{0.5f, 0.5f}, {0, 130}, {180, 180}});
  AddImage(icon, "IconRetry");
  tv::Node& done = Box(canvas, "LoadingDoneIcon", {{0.5f, 0.5f}, {0, 130}, {180, 180}});
  AddImage(done, "IconCheck");
  tv::Node& text =
      Label(canvas, "LoadingText", {{0.5f, 0.5f}, {0, -20}, {900, 110}}, "LOADING...", 72, palette::kWhite);
  tv::Node& frame = Box(canvas, "ProgressFrame", {{0.5f, 0.5f}, {0, -150}, {900, 60}});
  AddImage(frame, "BarFrame", {1, 1, 1, 0.9f});
  tv::Node& bar = Box(frame, "ProgressBar", {{0.5f, 0.5f}, {0, 0}, {880, 44}});
  tv::ImageWidget& fill = AddImage(bar, "BarFill", palette::kGold);
  fill.type = tv::ImageWidget::Type::Filled;
  fill.fill_method = tv::FillMethod::Horizontal;
  fill.fill_amount = 0;

  auto& lsm = scene.root().add_child("LoadingScreenManager").add<LoadingScreenManager>();
  lsm.loadingIcon = &icon;
  lsm.loadingDoneIcon = &done;
  lsm.loadingText = text.get<tv::TextWidget>();
  lsm.progressBar = &fill;
}

}  // namespace

void add_modules(tv::Engine& engine) {
  engine.add_module<tv::PhysicsWorld>(engine);
  engine.add_module<tv::Graphics>(engine);
  engine.add_module<tv::Interface>(engine);
  engine.add_module<tv::PadControl>(engine);
  engine.add_module<tv::ScreenshotNote>(engine);
  engine.add_module<tv::Audio>(engine);
  engine.add_module<tv::DesktopNotifications>(engine);
  engine.add_module<tv::HttpClient>(engine);
  // A run without a window (tests, benchmarks) keeps the links it was asked to open.
  if (engine.config().headless)
    engine.add_module<tv::RecordingUrlOpener>();
  else
    engine.add_module<tv::DesktopUrlOpener>();
  // The desktop has no social network, game service or adverts; the phone platforms are tried here
  // with stand-ins that answer the way the phone's services do.
  const std::string& platform = engine.platform();
  if (platform == "android" || platform == "ios") {
    engine.add_module<tv::SimulatedSocialNetwork>(engine);
    engine.add_module<tv::SimulatedGameService>(engine);
    engine.add_module<tv::SimulatedAdverts>(engine);
  }
  UseGameLayers(engine);
}

void register_scenes(tv::Engine& engine, int level_count) {
  std::vector<tv::SceneDefinition> scenes;
  scenes.push_back({"Start", BuildStartUp, 1});
  scenes.push_back({"CharacterCreator", [](tv::Scene& s) { BuildCharacterCreatorScene(s, BuildHub); }, 1});
  scenes.push_back({"Loading", BuildLoading, 1});
  // A level without its file yet shows that it is coming and goes back.
  for (int i = 1; i <= level_count; ++i)
    scenes.push_back({"level " + std::to_string(i), [i](tv::Scene& s) { BuildLevelScene(s, i); }, 1});
  // After the levels, so that a level's place in the build stays the catalogue's.
  scenes.push_back({kTitleSceneName, [](tv::Scene& s) { BuildTitleScene(s, BuildHub); }, 1});
  engine.scenes().set_build_list(std::move(scenes));
}

void start_game(tv::Engine& engine) {
  add_modules(engine);
  register_scenes(engine);
  // The hub's sounds are made while the first frames are drawn, not when the hub waits for them.
  PrepareSoundEffects();
  engine.scenes().load(0);
}

}  // namespace tolvane
