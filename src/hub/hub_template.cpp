/*
 * Assembles the hub's node tree in code: BuildHub adds the managers to the hub node, then runs one
 * builder per screen, and stores the resulting canvases in GameManager. Buttons reach LevelUI
 * through closures that look it up on the hub at the moment of the click, so the screens hold no
 * direct pointer to it. Child names act as a contract, since BuildHub finds nodes by path after
 * the screens are built. Catalogue data and settings are copied into GameManager last.
 */
#include "hub/hub_template.h"

#include "audio/music_manager.h"
#include "audio/sound_manager.h"
#include "hub/back_button.h"
#include "hub/game_manager.h"
#include "online/online_hub.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "screens/level_ui_drawing.h"
#include "screens/popups_manager.h"
#include "screens/ui_kit.h"
#include "wardrobe/catalogues.h"
#include "levels/levels_manager.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

namespace {

using namespace ui;
using tv::Vec2;
namespace pal = ui::palette;

// Anchors are fractions of the parent, x to the right and y upwards, so {0, 1} is the top left
// corner. The offset that follows an anchor in a placement counts from it: {kBottomRight, {-150,
// 150}} lies 150 in from the right edge and 150 up from the bottom.
constexpr Vec2 kCenter{0.5f, 0.5f};
constexpr Vec2 kTopLeft{0, 1};
constexpr Vec2 kTopRight{1, 1};
constexpr Vec2 kBottomLeft{0, 0};
constexpr Vec2 kBottomRight{1, 0};
constexpr Vec2 kTop{0.5f, 1};

// Calls a LevelUI operation of the hub that owns `node` when clicked.
std::function<void()> on_ui(tv::Node& hub, void (LevelUI::*op)()) {
  // The closure may outlive the hub, so it holds the node weakly; a click after the hub has gone,
  // or on a hub without LevelUI, does nothing.
  tv::Weak<tv::Node> weak(hub);
  return [weak, op] {
    if (tv::Node* h = weak.get())
      if (LevelUI* lui = h->get<LevelUI>()) (lui->*op)();
  };
}

// The same, with the interface's click sound for buttons whose operation makes none itself.
std::function<void()> on_ui_click(tv::Node& hub, void (LevelUI::*op)()) {
  tv::Weak<tv::Node> weak(hub);
  auto act = on_ui(hub, op);
  // The sound comes before the operation. The lookup of SoundManager guards the sound alone, so a
  // hub without one still carries out the click.
  return [weak, act] {
    if (tv::Node* h = weak.get())
      if (SoundManager* s = h->get<SoundManager>()) s->PlayUISfx();
    act();
  };
}

// Unlike the gameplay, pause and completed canvases, this one is returned active. Its animator has
// three layers, so the menu and the counter's pulse run independently of the fade to gameplay.
tv::Node& BuildDrawing(tv::Node& hub) {
  tv::Node& c = Screen(hub, "DrawingCanvas", 10);
  // Tools, bottom left.
  float x = 110;
  // The buttons stand at x = 110, 300 and 490: a step of 190 for a width of 150 leaves gaps of 40.
  for (auto [name, icon, sprite, act] : {std::tuple{"Clear", "ClearIcon", "IconClear", &ClearDrawing},
                                         std::tuple{"Undo", "UndoIcon", "IconUndo", &UndoDrawing},
                                         std::tuple{"Redo", "RedoIcon", "IconRedo", &RedoDrawing}}) {
    // These actions take the engine rather than LevelUI, so on_ui does not fit. The engine is
    // captured as a plain pointer and must outlive the buttons; the action is copied by an
    // init-capture because C++17 does not let a lambda capture a structured binding directly.
    tv::Engine* engine = &hub.engine();
    MakeButton(c, name, {kBottomLeft, {x, 160}, {150, 150}}, {"RoundButton", pal::kOrange, sprite, icon, name, 44},
               [engine, act = act] { act(*engine); });
    x += 190;
  }
  MakeButton(c, "Play", {kBottomRight, {-150, 150}, {210, 210}}, {"RoundButton", pal::kGreen, "IconPlay", "PlayIcon", "", 40},
             on_ui(hub, &LevelUI::Play));
  // The material counter, top centre.
  tv::Node& material = Panel(c, "Material", {kTop, {0, -80}, {360, 110}});
  tv::Node& pencil = Box(material, "MaterialIcon", {{0, 0.5f}, {70, 0}, {70, 70}});
  AddImage(pencil, "MaterialPickup");
  Label(material, "MaterialText", {kCenter, {40, 0}, {220, 90}}, "0", 64);
  // The menu, top left: the button and the panel it opens.
  tv::Node& menu_button = MakeButton(c, "MenuButton", {kTopLeft, {100, -100}, {140, 140}},
                                     {"RoundButton", pal::kPurple, "IconMenu", "", "", 40},
                                     on_ui_click(hub, &LevelUI::OpenOrCloseMenu));
  tv::Node& badge1 = Box(menu_button, "Badge", {kTopRight, {-14, -14}, {44, 44}});
  AddImage(badge1, "Badge", pal::kRed);
  badge1.set_active(false);
  // The fourth value puts the pivot at the panel's top left corner, so it grows right and down
  // from its offset: from y = -190 to -590.
  tv::Node& menu = Panel(c, "Menu", {kTopLeft, {60, -190}, {420, 400}, {0, 1}});
  // The entries land at -70, -195 and -320. A fourth, at -445, would fall outside the panel's
  // height of 400, so adding one means resizing the panel.
  float y = -70;
  for (auto [name, icon, label, op] : {std::tuple{"Shop", "IconShop", "Shop", &LevelUI::OpenShop},
                                       std::tuple{"Levels", "IconLevels", "Levels", &LevelUI::OpenLevelsMenu},
                                       std::tuple{"Settings", "IconSettings", "Settings", &LevelUI::OpenSettings}}) {
    tv::Node& entry = MakeButton(menu, name, {kTop, {0, y}, {360, 100}}, {"Pill", pal::kBlue, icon, "", label, 42},
                                 on_ui_click(hub, op));
    // The name is a plain character pointer here; without the string_view, == would compare
    // addresses instead of text.
    if (std::string_view(name) == "Shop") {
      tv::Node& badge = Box(entry, "Badge", {kTopRight, {-10, -10}, {40, 40}});
      AddImage(badge, "Badge", pal::kRed);
      badge.set_active(false);
    }
    y -= 125;
  }
  menu.set_active(false);

  auto controller = std::make_shared<tv::AnimatorController>();
  controller->add_bool("OpenMenu").add_trigger("ChangingScene").add_bool("OpenGameplay").add_trigger("MaterialBlink");
  auto& base = controller->add_layer("Base");
  // Clip paths are relative to this canvas, and the empty path is the canvas itself. The keys read
  // path, time, value, so ToGameplay goes from 1 at the start to 0 at 0.25 seconds.
  base.add_state("Idle", tv::AnimationClip{0.01f}.alpha("", 0, 1));
  base.add_state("ToGameplay", tv::AnimationClip{0.25f}.alpha("", 0, 1).alpha("", 0.25f, 0, tv::Ease::In));
  base.add_transition("Idle", "ToGameplay").when("OpenGameplay");
  // This is the way back from ToGameplay, which has no transition of its own; until ChangingScene
  // fires the canvas stays faded out. OpenGameplay must be false by then, or Idle leads straight
  // into the fade again.
  base.add_any_state_transition("Idle").when("ChangingScene");
  auto& menu_layer = controller->add_layer("Menu");
  menu_layer.add_state("MenuClosed", tv::AnimationClip{0.01f}.active("Menu", 0, false));
  // The panel is made active at time 0 so that the growth from 85% to full size can be seen.
  // Closing has no such animation: MenuClosed switches the panel off at once.
  menu_layer.add_state("MenuOpen", tv::AnimationClip{0.18f}
                                       .active("Menu", 0, true)
                                       .scale("Menu", 0, 0.85f)
                                       .scale("Menu", 0.18f, 1.0f, tv::Ease::Out));
  menu_layer.add_transition("MenuClosed", "MenuOpen").when("OpenMenu");
  menu_layer.add_transition("MenuOpen", "MenuClosed").when_not("OpenMenu");
  // Out of material: the counter pulses red.
  auto& blink = controller->add_layer("Blink");
  blink.add_state("Idle", tv::AnimationClip{0.01f});
  blink.add_state("MaterialBlink", tv::AnimationClip{0.4f}
                                       .scale("Material", 0, 1.0f)
                                       .scale("Material", 0.12f, 1.15f, tv::Ease::Out)
                                       .scale("Material", 0.4f, 1.0f, tv::Ease::InOut));
  blink.add_transition("Idle", "MaterialBlink").when("MaterialBlink");
  // Only Idle leads to MaterialBlink, so this return is what lets a later trigger pulse the
  // counter again.
  blink.add_transition("MaterialBlink", "Idle").after(1);
  c.add<tv::CanvasGroup>();
  // Real time keeps the menu and the fades moving whatever the game's time scale is.
  c.add<tv::Animator>(controller).update_mode = tv::Animator::UpdateMode::RealTime;
  return c;
}

tv::Node& BuildGameplay(tv::Node& hub) {
  tv::Node& c = Screen(hub, "GameplayCanvas", 10);
  tv::Node& score = Panel(c, "Score", {kTop, {0, -80}, {360, 110}});
  Label(score, "ScoreText", {kCenter, {0, 0}, {320, 90}}, "0", 64);
  MakeButton(c, "Pause", {kTopRight, {-100, -100}, {130, 130}}, {"RoundButton", pal::kPurple, "IconPause", "", "", 40},
             on_ui_click(hub, &LevelUI::Pause));
  MakeButton(c, "Retry", {kTopRight, {-250, -100}, {130, 130}}, {"RoundButton", pal::kOrange, "IconRetry", "", "", 40},
             on_ui(hub, &LevelUI::Restart));
  // Tilting: hold to turn; presses go to press-and-release detectors.
  for (auto [name, icon, at] : {std::tuple{"RotateLeft", "IconTiltLeft", Vec2{150, 150}},
                                std::tuple{"RotateRight", "IconTiltRight", Vec2{370, 150}}}) {
    tv::Node& b = MakeButton(c, name, {kBottomLeft, at, {190, 190}}, {"RoundButton", pal::kBlue, icon, "", "", 40});
    // Relies on MakeButton giving the button a child of this name. Its click handling is switched
    // off because a tilt lasts from press to release, which a click cannot express.
    tv::Node* touch = b.find_child("TouchDetect");
    if (auto* button = touch->get<tv::Button>()) button->set_enabled(false);
    touch->add<tv::PressDetector>();
    tv::Node& overlay = Fill(b, "Overlay");
    // Black at 45% in the button's own round shape, so that showing it darkens the disc and not
    // its square corners.
    AddImage(overlay, "RoundButton", {0, 0, 0, 0.45f});
    overlay.set_active(false);
  }
  tv::Node& dismount = MakeButton(c, "Dismount", {kBottomRight, {-150, 150}, {190, 190}},
                                  {"RoundButton", pal::kRed, "IconDismount", "", "", 40});
  tv::Node& overlay = Fill(dismount, "Overlay");
  AddImage(overlay, "RoundButton", {0, 0, 0, 0.45f});
  overlay.set_active(false);
  // The parameter has the same name as the one on the drawing canvas, but the two canvases have
  // separate animators, so setting one does not set the other.
  ui::AddOpenAnimator(c, "OpenGameplay", false);
  c.set_active(false);
  return c;
}

tv::Node& BuildPause(tv::Node& hub) {
  // Screen orders run 10 for drawing and gameplay, 20 for completed, 25 for the ending, 30 for
  // pause, 40 for shop, levels and settings, and 100 for popups. A new screen needs a value that
  // fits between those it should cover and those that should cover it.
  tv::Node& c = Screen(hub, "PauseCanvas", 30);
  Backdrop(c);
  tv::Node& panel = Panel(c, "Panel", {kCenter, {0, 0}, {720, 620}});
  Label(panel, "Title", {kTop, {0, -90}, {600, 100}}, "Paused", 80);
  MakeButton(panel, "Resume", {kCenter, {0, 40}, {460, 120}}, {"Pill", pal::kGreen, "IconPlay", "", "Resume", 48},
             on_ui_click(hub, &LevelUI::Resume));
  MakeButton(panel, "Restart", {kCenter, {0, -110}, {460, 120}}, {"Pill", pal::kOrange, "IconRetry", "", "Restart", 48},
             [weak = tv::Weak<tv::Node>(hub)] {
               if (tv::Node* h = weak.get())
                 if (LevelUI* lui = h->get<LevelUI>()) {
                   // Two operations answer one click, which on_ui cannot express. Resume goes
                   // first so that the restart does not begin from a paused game.
                   lui->Resume();
                   lui->Restart();
                 }
             });
  ui::AddOpenAnimator(c, "OpenPause");
  c.set_active(false);
  return c;
}

tv::Node& BuildCompleted(tv::Node& hub) {
  tv::Node& c = Screen(hub, "CompletedCanvas", 20);
  Backdrop(c);
  tv::Node& left = Box(c, "LeftSide", {{0.28f, 0.5f}, {0, 0}, {820, 900}});
  Label(left, "Title", {kTop, {0, -40}, {800, 120}}, "Level complete!", 84, pal::kWhite);
  tv::Node& block = Box(left, "ScoreBlock", {{0, 0}, {0, 0}, {0, 0}});
  // The zero rectangle above is replaced here. Equal offsets on both corners keep the parent's
  // size and move the block down by 240, clear of the title.
  block.get<tv::RectTransform>()->stretch({0, -240}, {0, -240});
  tv::Node& stars = Box(block, "StarsHolder", {kTop, {0, -220}, {600, 180}});
  for (int i = 0; i < 3; ++i) {
    // The stars stand at x = -190, 0 and 190, the middle one raised by 20. Each filled star shares
    // its place with an empty slot and starts hidden, so showing Star1 to Star3 is all it takes to
    // display a result.
    Vec2 at{(i - 1) * 190.0f, i == 1 ? 20.0f : 0.0f};
    tv::Node& empty = Box(stars, "Slot" + std::to_string(i + 1), {kCenter, at, {160, 160}});
    AddImage(empty, "StarEmpty");
    tv::Node& star = Box(stars, "Star" + std::to_string(i + 1), {kCenter, at, {160, 160}});
    AddImage(star, "StarFilled");
    star.set_active(false);
  }
  tv::Node& info = Panel(block, "Info", {kCenter, {0, 40}, {640, 200}});
  Label(info, "ScoreText", {kTop, {0, -55}, {600, 80}}, "Score 0", 60);
  // Anchored to the left edge, but x = 320 is half the panel's width of 640, so the text is
  // centred.
  Label(info, "TimeText", {kBottomLeft, {320, 50}, {600, 70}}, "00:00.00", 48, pal::kMuted);
  info.set_active(false);
  tv::Node& best = Label(block, "Best", {kCenter, {0, -100}, {600, 70}}, "Best!", 56, pal::kGold);
  best.set_active(false);
  tv::Node& drop = Panel(left, "AccessoriesDrop", {{0.5f, 0}, {0, 180}, {700, 300}});
  Label(drop, "Title", {kTop, {0, -45}, {600, 60}}, "New items!", 44);
  Box(drop, "Drop", {kCenter, {0, -10}, {620, 130}});
  MakeButton(drop, "Collect", {{0.5f, 0}, {0, 55}, {320, 90}}, {"Pill", pal::kGreen, "IconGift", "", "Collect", 40});
  drop.set_active(false);

  tv::Node& right = Box(c, "RightSide", {{0.74f, 0.5f}, {0, 0}, {760, 900}});
  tv::Node& list = Panel(right, "PlayersList", {kTop, {0, -40}, {720, 640}, {0.5f, 1}});
  // Needed for its name alone, as the parent of the list's rows; the inset of 20 keeps them off
  // the panel's edge.
  tv::Node& content = Fill(list, "Content", {20, 20}, {-20, -20});
  (void)content;
  // The click is connected further down with its own lambda, because LoadLevel takes an argument
  // and on_ui accepts operations without any.
  tv::Node& cont = MakeButton(right, "Continue", {{0.5f, 0}, {0, 110}, {460, 140}},
                              {"Pill", pal::kGreen, "IconNext", "PlayIcon", "Continue", 52});
  tv::Node& ad = Box(cont, "AdIcon", {{0, 0.5f}, {70, 0}, {70, 70}});
  AddImage(ad, "IconAd");
  ad.set_active(false);
  // The whole button is the Continue touch area.
  if (tv::Button* b = ButtonOf(cont))
    b->on_click.connect([weak = tv::Weak<tv::Node>(hub)] {
      if (tv::Node* h = weak.get())
        if (LevelUI* lui = h->get<LevelUI>()) lui->LoadLevel(-1);
    });
  c.set_active(false);
  return c;
}

// A null close leaves out the close button and a null parameter leaves out the opening animator;
// the ending screen passes null for both. The panel's name must stay Placeholder, because the
// level list is looked up beneath it.
tv::Node& BuildSimpleScreen(tv::Node& hub, const char* name, const char* title, const char* parameter,
                            void (LevelUI::*close)(), int order) {
  tv::Node& c = Screen(hub, name, order);
  Backdrop(c);
  tv::Node& panel = Panel(c, "Placeholder", {kCenter, {0, 0}, {1600, 920}});
  Label(panel, "Title", {kTop, {0, -70}, {1200, 100}}, title, 72);
  if (close)
    MakeButton(panel, "Close", {kTopRight, {-70, -70}, {100, 100}}, {"RoundButton", pal::kRed, "IconClose", "", "", 40},
               on_ui_click(hub, close));
  if (parameter) ui::AddOpenAnimator(c, parameter);
  c.set_active(false);
  return c;
}

}  // namespace

// Expects a fresh hub node: the lists below are appended to, so a second call on the same hub
// would double their entries.
void BuildHub(tv::Node& hub) {
  hub.set_tag("GameManager");
  // Managers first, in the order the hub takes them.
  auto& gm = hub.add<GameManager>();
  // GameManager has to exist before these, since components read GameManager::gm when they are
  // created.
  hub.add<MusicManager>();
  hub.add<SoundManager>();
  hub.add<PopupsManager>();
  hub.add<BackButton>();
  hub.add<LevelUI>();
  hub.add<PlayerManager>();
  hub.add<ShopManager>();
  hub.add<LevelsManager>();
  AddOnlineManagers(hub, gm);

  // The canvas fields are null until these assignments, so nothing that runs while the managers
  // are being added can count on a screen. The nodes belong to the hub's tree; GameManager just
  // points at them.
  gm.DrawingCanvas = &BuildDrawing(hub);
  gm.GameplayCanvas = &BuildGameplay(hub);
  gm.PauseCanvas = &BuildPause(hub);
  gm.CompletedCanvas = &BuildCompleted(hub);
  gm.EndingCanvas = &BuildSimpleScreen(hub, "EndingCanvas", "The End", nullptr, nullptr, 25);
  gm.ShopCanvas = &BuildSimpleScreen(hub, "ShopCanvas", "Shop", "OpenShop", &LevelUI::CloseShop, 40);
  gm.LevelMenuCanvas = &BuildSimpleScreen(hub, "LevelMenuCanvas", "Levels", "OpenLevelsMenu", &LevelUI::CloseLevelsMenu, 40);
  // The insets leave 60 at the sides and bottom and 160 at the top, where the title and close
  // button reach down to 120. In the panel of 1600 by 920 the list gets 1480 by 700.
  Fill(*gm.LevelMenuCanvas->find("Placeholder"), "LevelsList", {60, 60}, {-60, -160});
  Fill(*gm.LevelMenuCanvas->find("Placeholder/LevelsList"), "Content");
  gm.SettingsCanvas = &BuildSimpleScreen(hub, "SettingsCanvas", "Settings", "OpenSettings", &LevelUI::CloseSettings, 40);
  gm.PopupCanvas = &ui::Screen(hub, "PopupCanvas", 100);

  // These paths repeat names given in BuildDrawing and BuildGameplay, and the result is used
  // without a check, so a rename there must be made here too.
  gm.MaterialText = gm.DrawingCanvas->find("Material/MaterialText")->get<tv::TextWidget>();
  gm.ScoreText = gm.GameplayCanvas->find("Score/ScoreText")->get<tv::TextWidget>();

  gm.CharacterHeads = {{"Male", "Male"}, {"Female", "Female"}, {"FemaleNoHair", "FemaleNoHair"}};
  for (const auto& a : Accessories::AccessoriesInfo) gm.AccessoriesToSpawn.push_back({std::string(a.Name), std::string(a.Name)});
  // One scooter adds an entry to all three lists, so they keep the same length and order. The
  // sprite names are derived: a scooter named X uses X, XFrame and XWheel.
  for (const auto& s : Scooters::ScootersInfo) {
    std::string name(s.Name);
    gm.ScootersToSpawn.push_back({name, name});
    gm.ScootersFrames.push_back({name, name + "Frame"});
    gm.ScootersWheels.push_back({name, name + "Wheel"});
  }
  // Sprite names count from 1 and the vector from 0, so Avatars[0] is Avatar1 and the last,
  // Avatars[7], is Avatar8.
  for (int i = 1; i <= 8; ++i) gm.Avatars.push_back("Avatar" + std::to_string(i));
  for (int i = 1; i <= 3; ++i) gm.AllChestOpenedSprites.push_back("ChestOpened_" + std::to_string(i));
  gm.DefaultCharacterColors = {"red1", "blue1", "green2", "yellow2"};
  gm.DefaultScooterColors = {"grey1", "grey2", "orange1"};
  gm.DailyRewardColors = {"pink1", "purple2", "blue3", "green4", "orange2"};
  // Both store links are read whatever the platform; AppLink and platform are not set here.
  gm.AndroidAppLink = hub.engine().settings().get("store_link_android");
  gm.iOSAppLink = hub.engine().settings().get("store_link_ios");
}

}  // namespace tolvane
