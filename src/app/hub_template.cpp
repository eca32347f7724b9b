/*
 * Assembles the hub node in three stages: manager components, then the interface screens, then the
 * name tables and store links that GameManager holds. BuildHub runs them in that order on the node
 * it is given and keeps pointers to the finished canvases and texts in the GameManager component.
 * Later steps look up children by path in canvases made earlier, so a screen has to be built
 * before anything is filled into it or read from it.
 */
#include "app/hub_template.h"

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "game/tags.h"
#include "game/ui_kit.h"
#include "hub/back_button.h"
#include "hub/game_manager.h"
#include "levels/levels_manager.h"
#include "online/online_hub.h"
#include "platform/ui/text_widget.h"
#include "replay/replay_manager.h"
#include "screens/level_canvases.h"
#include "screens/level_ui.h"
#include "screens/pad_controls.h"
#include "screens/popups_manager.h"
#include "screens/save_notice.h"
#include "screens/settings_ui.h"
#include "screens/shop_ui.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

namespace {

using namespace ui;
using tv::Vec2;
namespace pal = ui::palette;

// Either pointer may be null: without `close` the panel gets no close button, without `parameter`
// the canvas gets no opening animator. The screen is returned inactive, so it stays hidden until
// something activates it.
tv::Node& BuildSimpleScreen(tv::Node& hub, const char* name, const char* title, const char* parameter,
                            void (LevelUI::*close)(), int order) {
  tv::Node& c = Screen(hub, name, order);
  Backdrop(c);
  tv::Node& panel = Panel(c, hub_screens::Placeholder, {kCenter, {0, 0}, {1600, 920}});
  Label(panel, "Title", {kTop, {0, -70}, {1200, 100}}, title, 72);
  if (close)
    MakeButton(panel, "Close", {kTopRight, {-70, -70}, {100, 100}},
               {"RoundButton", pal::kRed, "IconClose", "", "", 40}, OnLevelUIClick(hub, close));
  if (parameter) ui::AddOpenAnimator(c, parameter);
  c.set_active(false);
  return c;
}

}  // namespace

void BuildHub(tv::Node& hub) {
  hub.set_tag(tags::GameManager);
  // Managers first, in the order the hub takes them.
  auto& gm = hub.add<GameManager>();
  hub.add<MusicManager>();
  hub.add<SoundManager>();
  hub.add<PopupsManager>();
  hub.add<BackButton>();
  hub.add<LevelUI>();
  hub.add<PlayerManager>();
  hub.add<ShopManager>();
  hub.add<LevelsManager>();
  hub.add<PadControls>();
  // `gm` is used to the end of the function, so the reference has to stay valid while further
  // components are added.
  AddOnlineManagers(hub, gm);
  hub.add<SaveNotice>();
  hub.add<ReplayManager>();

  gm.DrawingCanvas = &BuildDrawing(hub);
  gm.GameplayCanvas = &BuildGameplay(hub);
  gm.PauseCanvas = &BuildPause(hub);
  gm.CompletedCanvas = &BuildCompleted(hub);
  gm.EndingCanvas = &BuildEnding(hub);
  gm.ShopCanvas = &BuildShop(hub);
  gm.LevelMenuCanvas =
      &BuildSimpleScreen(hub, "LevelMenuCanvas", "Levels", "OpenLevelsMenu", &LevelUI::CloseLevelsMenu, 40);
  // The list goes in before its Content, because the next line finds the list by path. Both
  // lookups are dereferenced at once, so the names must match what BuildSimpleScreen and this line
  // create.
  Fill(*gm.LevelMenuCanvas->find(hub_screens::Placeholder), hub_screens::LevelsList, {60, 60}, {-60, -160});
  Fill(*gm.LevelMenuCanvas->find(hub_screens::LevelsListPath), hub_screens::Content);
  gm.SettingsCanvas = &BuildSettings(hub);
  // Made bare, with no backdrop or panel, and not deactivated here; its order is 100 against the
  // level menu's 40.
  gm.PopupCanvas = &ui::Screen(hub, "PopupCanvas", 100);

  gm.MaterialText = gm.DrawingCanvas->find(level_canvas::MaterialTextPath)->get<tv::TextWidget>();
  gm.ScoreText = gm.GameplayCanvas->find(level_canvas::ScoreTextPath)->get<tv::TextWidget>();

  gm.CharacterHeads = {{"Male", "Male"}, {"Female", "Female"}, {"FemaleNoHair", "FemaleNoHair"}};
  for (const auto& a : Accessories::AccessoriesInfo)
    gm.AccessoriesToSpawn.push_back({std::string(a.Name), std::string(a.Name)});
  // One catalogue name yields three entries under the same key: "X" gives {"X", "X"}, {"X",
  // "XFrame"} and {"X", "XWheel"}.
  for (const auto& s : Scooters::ScootersInfo) {
    std::string name(s.Name);
    gm.ScootersToSpawn.push_back({name, name});
    gm.ScootersFrames.push_back({name, name + "Frame"});
    gm.ScootersWheels.push_back({name, name + "Wheel"});
  }
  // Numbering starts at 1, giving Avatar1 to Avatar8 and, below, ChestOpened_1 to ChestOpened_3.
  for (int i = 1; i <= 8; ++i) gm.Avatars.push_back("Avatar" + std::to_string(i));
  for (int i = 1; i <= 3; ++i) gm.AllChestOpenedSprites.push_back("ChestOpened_" + std::to_string(i));
  gm.DefaultCharacterColors = {"red1", "blue1", "green2", "yellow2"};
  gm.DefaultScooterColors = {"grey1", "grey2", "orange1"};
  gm.DailyRewardColors = {"pink1", "purple2", "blue3", "green4", "orange2"};
  gm.AndroidAppLink = hub.engine().settings().get("store_link_android");
  gm.iOSAppLink = hub.engine().settings().get("store_link_ios");
}

}  // namespace tolvane
