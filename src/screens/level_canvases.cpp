#include "screens/level_canvases.h"

#include "audio/sound_manager.h"
#include "game/tags.h"
#include "game/ui_kit.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/grid_layout.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_widget.h"
#include "screens/clear_of_pickups.h"
#include "screens/dynamic_grid.h"
#include "screens/level_ui.h"
#include "screens/level_ui_drawing.h"
#include "screens/main_menu_manager.h"

namespace tolvane {

namespace {

using namespace ui;
using tv::Vec2;
namespace pal = ui::palette;

// The results stand alone: their backdrop hides the world, where the rider rolls on after the
// finish and falls off the level's end.
void Cover(tv::Node& backdrop) {
  if (auto* image = backdrop.get<tv::ImageWidget>()) image->color = {0.14f, 0.18f, 0.32f, 1};
}

// Calls a LevelUI operation of the hub that owns `node` when clicked.

}  // namespace

std::function<void()> OnLevelUI(tv::Node& hub, void (LevelUI::*op)()) {
  tv::Weak<tv::Node> weak(hub);
  return [weak, op] {
    if (tv::Node* h = weak.get())
      if (LevelUI* lui = h->get<LevelUI>()) (lui->*op)();
  };
}

// The same, with the interface's click sound for buttons whose operation makes none itself.
std::function<void()> OnLevelUIClick(tv::Node& hub, void (LevelUI::*op)()) {
  tv::Weak<tv::Node> weak(hub);
  auto act = OnLevelUI(hub, op);
  return [weak, act] {
    if (tv::Node* h = weak.get())
      if (SoundManager* s = h->get<SoundManager>()) s->PlayUISfx();
    act();
  };
}

tv::Node& BuildDrawing(tv::Node& hub) {
  tv::Node& c = Screen(hub, "DrawingCanvas", 10);
  // Tools, bottom left.
  float x = 110;
  for (auto [name, icon, sprite, act] :
       {std::tuple{level_canvas::Clear, level_canvas::ClearIcon, "IconClear", &ClearDrawing},
        std::tuple{level_canvas::Undo, level_canvas::UndoIcon, "IconUndo", &UndoDrawing},
        std::tuple{level_canvas::Redo, level_canvas::RedoIcon, "IconRedo", &RedoDrawing}}) {
    tv::Engine* engine = &hub.engine();
    MakeButton(c, name, {kBottomLeft, {x, 160}, {150, 150}},
               {"RoundButton", pal::kOrange, sprite, icon, name, 44}, [engine, act = act] { act(*engine); });
    x += 190;
  }
  MakeButton(c, level_canvas::Play, {kBottomRight, {-150, 150}, {210, 210}},
             {"RoundButton", pal::kGreen, "IconPlay", "PlayIcon", "", 40}, OnLevelUI(hub, &LevelUI::Play));
  // The material counter, top centre.
  tv::Node& material = Panel(c, level_canvas::Material, {kTop, {0, -80}, {360, 110}});
  tv::Node& pencil = Box(material, "MaterialIcon", {{0, 0.5f}, {70, 0}, {70, 70}});
  AddImage(pencil, "MaterialPickup");
  Label(material, level_canvas::MaterialText, {kCenter, {40, 0}, {220, 90}}, "0", 64);
  // The level's number, top right; the in-level interface writes it when the level is set up.
  tv::Node& number = Box(c, level_canvas::LevelNumber, {kTopRight, {-190, -100}, {290, 100}});
  AddImage(number, "Pill", pal::kPurple);
  Label(number, level_canvas::Label, {kCenter, {0, 2}, {270, 90}}, "LEVEL 1", 50, pal::kWhite);
  // Why a stroke was refused, under the counter; shown and faded out by the in-level interface.
  tv::Node& hint = Box(c, level_canvas::DrawHint, {kTop, {0, -192}, {760, 66}});
  AddImage(hint, "Pill", {0.17f, 0.17f, 0.23f, 0.82f});
  Label(hint, level_canvas::Label, {{0, 0}, {0, 2}, {0, 0}, {0.5f, 0.5f}}, "", 32, pal::kWhite);
  hint.find_child(level_canvas::Label)->get<tv::RectTransform>()->stretch({20, 0}, {-20, 0});
  hint.add<tv::CanvasGroup>();
  // Never over a pickup: above the bottom row of buttons, or lower under the counter, instead.
  hint.add<ClearOfPickups>().Elsewhere = {{kBottom, {0, 300}}, {kTop, {0, -420}}};
  hint.set_active(false);
  // The menu, top left: the button and the panel it opens.
  // A click beside the open menu closes it rather than starting a line; it lies under the menu and
  // its button, which the clips below switch it on and off with.
  tv::Node& outside = Fill(c, "MenuOutside");
  AddImage(outside, "", {1, 1, 1, 0}, true);
  outside.add<tv::Button>().on_click.connect(OnLevelUI(hub, &LevelUI::OpenOrCloseMenu));
  outside.set_active(false);
  tv::Node& menu_button = MakeButton(c, "MenuButton", {kTopLeft, {100, -100}, {140, 140}},
                                     {"RoundButton", pal::kPurple, "IconMenu", "", "", 40},
                                     OnLevelUIClick(hub, &LevelUI::OpenOrCloseMenu));
  // New things in the shop: a badge on the menu button and on its Shop entry.
  auto add_badge = [](tv::Node& on, Vec2 at, float side) {
    tv::Node& badge = Box(on, "Badge", {kTopRight, at, {side, side}});
    AddImage(badge, "Badge", pal::kWhite);
    AddImage(Box(badge, "Dot", {kCenter, {0, 0}, {side - 8, side - 8}}), "Badge", pal::kRed);
    Label(badge, "Label", {kCenter, {0, 1}, {side, side}}, "!", side * 0.62f, pal::kWhite);
    badge.set_active(false);
  };
  add_badge(menu_button, {-14, -14}, 48);
  tv::Node& menu = Panel(c, level_canvas::Menu, {kTopLeft, {60, -190}, {420, 525}, {0, 1}});
  float y = -70;
  for (auto [name, icon, label, op] :
       {std::tuple{"Shop", "IconShop", "Shop", &LevelUI::OpenShop},
        std::tuple{"Levels", "IconLevels", "Levels", &LevelUI::OpenLevelsMenu},
        std::tuple{"Settings", "IconSettings", "Settings", &LevelUI::OpenSettings}}) {
    // The entry chosen closes the menu behind its screen: closing that screen finds the level as
    // it was left.
    auto choose = [weak_hub = tv::Weak<tv::Node>(hub), weak_menu = tv::Weak<tv::Node>(menu),
                   click = OnLevelUIClick(hub, op)] {
      click();
      tv::Node* h = weak_hub.get();
      LevelUI* lui = h ? h->get<LevelUI>() : nullptr;
      if (tv::Node* m = weak_menu.get(); lui && m && m->active_self()) lui->OpenOrCloseMenu();
    };
    tv::Node& entry = MakeButton(menu, name, {kTop, {0, y}, {360, 100}},
                                 {"Pill", pal::kBlue, icon, "", label, 42}, std::move(choose));
    if (std::string_view(name) == "Shop") add_badge(entry, {-24, -6}, 48);
    y -= 125;
  }
  // Back to the title (the desktop's start).
  tv::Engine* engine = &hub.engine();
  MakeButton(menu, "Title", {kTop, {0, y}, {360, 100}}, {"Pill", pal::kPurple, "IconBack", "", "Title", 42},
             [engine] { LoadTitle(*engine); });
  menu.set_active(false);

  auto controller = std::make_shared<tv::AnimatorController>();
  controller->add_bool("OpenMenu")
      .add_trigger("ChangingScene")
      .add_bool("OpenGameplay")
      .add_trigger("MaterialBlink");
  auto& base = controller->add_layer("Base");
  base.add_state("Idle", tv::AnimationClip{0.01f}.alpha("", 0, 1));
  base.add_state("ToGameplay", tv::AnimationClip{0.25f}.alpha("", 0, 1).alpha("", 0.25f, 0, tv::Ease::In));
  base.add_transition("Idle", "ToGameplay").when("OpenGameplay");
  base.add_any_state_transition("Idle").when("ChangingScene");
  auto& menu_layer = controller->add_layer("Menu");
  menu_layer.add_state("MenuClosed",
                       tv::AnimationClip{0.01f}.active("Menu", 0, false).active("MenuOutside", 0, false));
  menu_layer.add_state("MenuOpen", tv::AnimationClip{0.18f}
                                       .active("Menu", 0, true)
                                       .active("MenuOutside", 0, true)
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
  blink.add_transition("MaterialBlink", "Idle").after(1);
  c.add<tv::CanvasGroup>();
  c.add<tv::Animator>(controller).update_mode = tv::Animator::UpdateMode::RealTime;
  return c;
}

tv::Node& BuildGameplay(tv::Node& hub) {
  tv::Node& c = Screen(hub, "GameplayCanvas", 10);
  tv::Node& score = Panel(c, level_canvas::Score, {kTop, {0, -80}, {360, 110}});
  Label(score, level_canvas::ScoreText, {kCenter, {0, 0}, {320, 90}}, "0", 64);
  MakeButton(c, "Pause", {kTopRight, {-100, -100}, {130, 130}},
             {"RoundButton", pal::kPurple, "IconPause", "", "", 40}, OnLevelUIClick(hub, &LevelUI::Pause));
  MakeButton(c, level_canvas::Retry, {kTopRight, {-250, -100}, {130, 130}},
             {"RoundButton", pal::kOrange, "IconRetry", "", "", 40}, OnLevelUI(hub, &LevelUI::Restart));
  // Tilting: hold to turn; presses go to press-and-release detectors.
  for (auto [name, icon, at] : {std::tuple{level_canvas::RotateLeft, "IconTiltLeft", Vec2{150, 150}},
                                std::tuple{level_canvas::RotateRight, "IconTiltRight", Vec2{370, 150}}}) {
    tv::Node& b =
        MakeButton(c, name, {kBottomLeft, at, {190, 190}}, {"RoundButton", pal::kBlue, icon, "", "", 40});
    tv::Node* touch = b.find_child(level_canvas::TouchDetect);
    if (auto* button = touch->get<tv::Button>()) button->set_enabled(false);
    touch->add<tv::PressDetector>();
    tv::Node& overlay = Fill(b, level_canvas::Overlay);
    AddImage(overlay, "RoundButton", {0, 0, 0, 0.45f});
    overlay.set_active(false);
  }
  tv::Node& dismount = MakeButton(c, level_canvas::Dismount, {kBottomRight, {-150, 150}, {190, 190}},
                                  {"RoundButton", pal::kRed, "IconDismount", "", "", 40});
  tv::Node& overlay = Fill(dismount, level_canvas::Overlay);
  AddImage(overlay, "RoundButton", {0, 0, 0, 0.45f});
  overlay.set_active(false);
  ui::AddOpenAnimator(c, "OpenGameplay", false);
  c.set_active(false);
  return c;
}

tv::Node& BuildPause(tv::Node& hub) {
  tv::Node& c = Screen(hub, "PauseCanvas", 30);
  Backdrop(c);
  tv::Node& panel = Panel(c, "Panel", {kCenter, {0, 0}, {720, 700}});
  Label(panel, "Title", {kTop, {0, -90}, {600, 100}}, "Paused", 80);
  MakeButton(panel, "Resume", {kCenter, {0, 110}, {460, 120}},
             {"Pill", pal::kGreen, "IconPlay", "", "Resume", 48}, OnLevelUIClick(hub, &LevelUI::Resume));
  // The level list opens over the pause screen; choosing a level there leaves the pause.
  MakeButton(panel, "Levels", {kCenter, {0, -190}, {460, 120}},
             {"Pill", pal::kBlue, "IconLevels", "", "Levels", 48},
             OnLevelUIClick(hub, &LevelUI::OpenLevelsMenu));
  MakeButton(panel, "Restart", {kCenter, {0, -40}, {460, 120}},
             {"Pill", pal::kOrange, "IconRetry", "", "Restart", 48}, [weak = tv::Weak<tv::Node>(hub)] {
               if (tv::Node* h = weak.get())
                 if (LevelUI* lui = h->get<LevelUI>()) {
                   lui->Resume();
                   lui->Restart();
                 }
             });
  ui::AddOpenAnimator(c, "OpenPause");
  c.set_active(false);
  return c;
}

namespace {

// A star of the results: hidden until "SpawnStar", then it pops in with a twist.
void AddStarAnimator(tv::Node& star) {
  auto c = std::make_shared<tv::AnimatorController>();
  c->add_bool("SpawnStar");
  auto& base = c->add_layer("Base");
  base.add_state("Hidden", tv::AnimationClip{0.01f}.scale("", 0, 0.0f));
  base.add_state("SpawnStar", tv::AnimationClip{0.42f}
                                  .scale("", 0, 0.0f)
                                  .scale("", 0.24f, 1.3f, tv::Ease::Out)
                                  .scale("", 0.42f, 1.0f, tv::Ease::InOut)
                                  .rotation("", 0, -45)
                                  .rotation("", 0.24f, 10, tv::Ease::Out)
                                  .rotation("", 0.42f, 0, tv::Ease::InOut));
  base.add_transition("Hidden", "SpawnStar").when("SpawnStar");
  star.add<tv::Animator>(c).update_mode = tv::Animator::UpdateMode::RealTime;
}

// The opening of a results screen on "OpenFinish"; its state carries the flag's name, which the
// scrolling lists wait for.
tv::Animator& AddFinishAnimator(tv::Node& screen, const std::function<void(tv::AnimationClip&)>& extra,
                                const std::function<void(tv::AnimatorController&)>& more_layers = {}) {
  screen.add<tv::CanvasGroup>();
  auto c = std::make_shared<tv::AnimatorController>();
  c->add_bool("OpenFinish");
  auto& base = c->add_layer("Base");
  base.add_state("Closed", tv::AnimationClip{0.01f}.alpha("", 0, 0));
  tv::AnimationClip open{0.5f};
  open.alpha("", 0, 0).alpha("", 0.25f, 1, tv::Ease::Out);
  extra(open);
  base.add_state("OpenFinish", std::move(open));
  base.add_transition("Closed", "OpenFinish").when("OpenFinish");
  base.add_transition("OpenFinish", "Closed").when_not("OpenFinish");
  if (more_layers) more_layers(*c);
  auto& animator = screen.add<tv::Animator>(c);
  // The finish slows the game down; its screens open at full speed all the same.
  animator.update_mode = tv::Animator::UpdateMode::RealTime;
  return animator;
}

}  // namespace

tv::Node& BuildCompleted(tv::Node& hub) {
  constexpr tv::Color kTint{0.93f, 0.94f, 0.98f, 1};
  tv::Node& c = Screen(hub, "CompletedCanvas", 20);
  Cover(Backdrop(c));

  // Left: the run's stars, score and time, and the reward chest.
  tv::Node& left = Panel(c, level_canvas::LeftSide, {{0.285f, 0.5f}, {0, -30}, {820, 860}});
  tv::Node& header = Box(left, "Header", {kTop, {0, 30}, {640, 120}});
  AddImage(header, "Pill", pal::kGreen);
  Label(header, "Title", {kCenter, {0, 3}, {600, 100}}, "LEVEL COMPLETE!", 54, pal::kWhite);

  // Without a chest the block sits lower, in the middle of the panel; a drop lifts it (offsets 0).
  tv::Node& block = Box(left, level_canvas::ScoreBlock, {{0, 0}, {0, 0}, {0, 0}});
  block.get<tv::RectTransform>()->stretch({0, -240}, {0, -240});
  tv::Node& slots = Box(block, "StarSlots", {kTop, {0, -160}, {620, 200}});
  tv::Node& stars = Box(block, level_canvas::StarsHolder, {kTop, {0, -160}, {620, 200}});
  constexpr NodeName kStars[3] = {level_canvas::Star1, level_canvas::Star2, level_canvas::Star3};
  for (int i = 0; i < 3; ++i) {
    // The middle star is raised and larger, as on a podium.
    Vec2 at{(i - 1) * 200.0f, i == 1 ? 22.0f : -8.0f};
    float side = i == 1 ? 190.0f : 160.0f;
    AddImage(Box(slots, "Slot" + std::to_string(i + 1), {kCenter, at, {side, side}}), "StarEmpty");
    tv::Node& star = Box(stars, kStars[i], {kCenter, at, {side, side}});
    AddImage(star, "StarFilled");
    AddStarAnimator(star);
    star.set_active(false);
  }
  tv::Node& info = Label(block, level_canvas::Info, {kTop, {0, -290}, {720, 60}}, "PICK UP MORE COLLECTABLES",
                         34, pal::kOrange);
  info.set_active(false);
  for (auto [box, caption, x] :
       {std::tuple{"ScoreBox", "SCORE", -172.0f}, std::tuple{"TimeBox", "TIME", 172.0f}}) {
    tv::Node& b = Panel(block, box, {kTop, {x, -395}, {330, 140}}, kTint);
    Label(b, "Caption", {kTop, {0, -28}, {300, 40}}, caption, 30, pal::kMuted);
  }
  Label(block, level_canvas::ScoreText, {kTop, {-172, -415}, {310, 80}}, "0", 62);
  Label(block, level_canvas::TimeText, {kTop, {172, -415}, {310, 80}}, "00:00.00", 52);
  tv::Node& best = Box(block, level_canvas::Best, {kTop, {0, -505}, {320, 76}});
  AddImage(best, "Pill", pal::kGold);
  Label(best, "Label", {kCenter, {0, 2}, {300, 70}}, "NEW BEST!", 42, pal::kWhite);
  best.set_local_rotation(-3);
  best.set_active(false);

  // The chest's items in a row, the button that takes them beside them.
  tv::Node& drop =
      Panel(left, level_canvas::AccessoriesDrop, {{0.5f, 0}, {0, 28}, {740, 250}, {0.5f, 0}}, kTint);
  tv::Node& chest = Box(drop, "ChestIcon", {kTop, {-190, -50}, {84, 74}});
  AddImage(chest, "ChestOpened_1").preserve_aspect = true;
  Label(drop, "Title", {kTop, {40, -50}, {440, 60}}, "REWARD CHEST", 40);
  tv::Node& items = Box(drop, level_canvas::Drop, {kCenter, {-140, -32}, {420, 110}});
  auto& grid = items.add<tv::GridLayout>();
  grid.cell_size = {104, 104};
  grid.spacing = {18, 0};
  grid.constraint = tv::GridLayout::Constraint::FixedRowCount;
  grid.constraint_count = 1;
  grid.alignment = {0.5f, 0.5f};
  tv::Node& collect = MakeButton(drop, level_canvas::Collect, {kCenter, {190, -32}, {300, 96}},
                                 {"Pill", pal::kGreen, "IconCheck", level_canvas::CheckIcon, "COLLECT", 38});
  collect.find_child(level_canvas::CheckIcon)->set_active(false);
  // The advert mark takes the check mark's place when collecting asks for an advert.
  tv::Node& collect_ad = Box(collect, level_canvas::AdIcon, {kCenter, {-102, 0}, {56, 56}});
  AddImage(collect_ad, "IconAd");
  collect_ad.set_active(false);
  collect_ad.set_sibling_index(1);  // under the touch area
  drop.set_active(false);

  // Right: the leaderboard and the way on.
  tv::Node& right = Panel(c, level_canvas::RightSide, {{0.735f, 0.5f}, {0, -30}, {760, 860}});
  tv::Node& board_header = Box(right, "Header", {kTop, {0, 30}, {580, 120}});
  AddImage(board_header, "Pill", pal::kBlue);
  tv::Node& trophy = Box(board_header, "Icon", {{0, 0.5f}, {72, 3}, {66, 66}});
  AddImage(trophy, "IconTrophy");
  Label(board_header, "Title", {kCenter, {40, 3}, {470, 100}}, "LEADERBOARD", 46, pal::kWhite);
  MakeButton(right, level_canvas::Rate, {kTopRight, {-56, -56}, {96, 96}},
             {"RoundButton", pal::kGold, "IconStar", "", "", 40}, OnLevelUIClick(hub, &LevelUI::Rate));
  tv::Node& list = Panel(right, level_canvas::PlayersList, {kTop, {0, -90}, {700, 560}, {0.5f, 1}}, kTint);
  tv::Node& content = list.add_child(level_canvas::Content);
  content.set_tag(tags::LeaderboardItemsParent);
  content.add<tv::RectTransform>().stretch().set_pivot({0.5f, 1});
  auto& rows = content.add<tv::GridLayout>();
  rows.cell_size = {660, 100};
  rows.spacing = {0, 10};
  rows.constraint = tv::GridLayout::Constraint::FixedColumnCount;
  rows.constraint_count = 1;
  rows.padding = {0, 0, 10, 10};
  rows.alignment = {0.5f, 1};
  // Rows sized to the view (a part of the sixth shows that the list scrolls), the player's own
  // row brought into view as the results open.
  auto& sizing = content.add<DynamicGrid>();
  sizing.rows = 5.3f;
  sizing.spacecol = 40;
  sizing.spacerow = 10;
  sizing.Center = "leaderboard";
  auto& scroll = list.add<tv::ScrollView>();
  scroll.content = tv::Weak<tv::Node>(content);
  scroll.horizontal = false;
  scroll.vertical = true;
  scroll.movement = tv::ScrollView::Movement::Elastic;

  // The ways on along the bottom, centred: round buttons with their names under them, then Continue.
  // One more round button fits in the row.
  constexpr float kRound = 100, kRoundGap = 14, kBeforeContinue = 10, kContinueWidth = 370, kRowY = 122;
  const std::tuple<const char*, const char*, const char*, tv::Color, std::function<void()>> ways[] = {
      {"Levels", "IconLevels", "Levels", pal::kBlue, OnLevelUIClick(hub, &LevelUI::OpenLevelsMenu)},
      {"Retry", "IconRetry", "Retry", pal::kOrange, OnLevelUI(hub, &LevelUI::Restart)}};
  const float row = std::size(ways) * (kRound + kRoundGap) + kBeforeContinue + kContinueWidth;
  float at = -row / 2;
  for (const auto& [name, icon, label, color, act] : ways) {
    MakeButton(right, name, {{0.5f, 0}, {at + kRound / 2, kRowY + 12}, {kRound, kRound}},
               {"RoundButton", color, icon, "", label, 40}, act);
    at += kRound + kRoundGap;
  }
  at += kBeforeContinue;
  tv::Node& cont = MakeButton(right, level_canvas::Continue,
                              {{0.5f, 0}, {at + kContinueWidth / 2, kRowY}, {kContinueWidth, 116}},
                              {"Pill", pal::kGreen, "IconNext", level_canvas::PlayIcon, "CONTINUE", 40});
  tv::Node& ad = Box(cont, level_canvas::AdIcon, {{0, 0.5f}, {70, 0}, {76, 76}});
  AddImage(ad, "IconAd");
  ad.set_active(false);
  ad.set_sibling_index(1);
  // The whole button is the Continue touch area.
  if (tv::Button* b = ButtonOf(cont))
    b->on_click.connect([weak = tv::Weak<tv::Node>(hub)] {
      if (tv::Node* h = weak.get())
        if (LevelUI* lui = h->get<LevelUI>()) lui->LoadLevel(-1);
    });

  AddFinishAnimator(c, [](tv::AnimationClip& open) {
    open.position("LeftSide", 0, {-160, -30})
        .position("LeftSide", 0.4f, {0, -30}, tv::Ease::Out)
        .position("RightSide", 0, {160, -30})
        .position("RightSide", 0.4f, {0, -30}, tv::Ease::Out)
        .scale("LeftSide/Header", 0, 0.0f)
        .scale("LeftSide/Header", 0.15f, 0.0f)
        .scale("LeftSide/Header", 0.38f, 1.12f, tv::Ease::Out)
        .scale("LeftSide/Header", 0.5f, 1.0f, tv::Ease::InOut);
  });
  c.set_active(false);
  return c;
}

// The end of the last level: the closing screen of the game.
tv::Node& BuildEnding(tv::Node& hub) {
  tv::Node& c = Screen(hub, "EndingCanvas", 25);
  Cover(Backdrop(c));
  tv::Node& panel = Panel(c, "Panel", {kCenter, {0, 0}, {1320, 800}});
  tv::Node& glow = Box(panel, "Glow", {kTop, {0, -165}, {420, 420}});
  AddImage(glow, "Glow", {1.0f, 0.85f, 0.3f, 0.8f});
  tv::Node& trophy = Box(panel, "Trophy", {kTop, {0, -165}, {220, 220}});
  AddImage(trophy, "IconTrophy", pal::kGold);
  // Three stars around the trophy: the whole game won.
  for (auto [name, at, side, turn] : {std::tuple{"StarLeft", Vec2{-190, -215}, 110.0f, 16.0f},
                                      std::tuple{"StarRight", Vec2{190, -215}, 110.0f, -16.0f},
                                      std::tuple{"StarTop", Vec2{0, -58}, 72.0f, 0.0f}}) {
    tv::Node& star = Box(panel, name, {kTop, at, {side, side}});
    AddImage(star, "StarFilled");
    star.set_local_rotation(turn);
  }
  Label(panel, "Title", {kTop, {0, -360}, {1000, 130}}, "THE END", 116);
  Label(panel, "Thanks", {kTop, {0, -465}, {1000, 80}}, "Thank you for playing!", 56, pal::kPurple);
  Label(panel, "Subtitle", {kTop, {0, -535}, {1040, 60}}, "Every level is done. Can you win every star?", 34,
        pal::kMuted);
  // The ways on: the level list, back to the title (the back key's way too), or the game again.
  MakeButton(panel, "Levels", {{0.5f, 0}, {-420, 110}, {400, 120}},
             {"Pill", pal::kBlue, "IconLevels", "", "LEVELS", 40},
             OnLevelUIClick(hub, &LevelUI::OpenLevelsMenu));
  tv::Engine* engine = &hub.engine();
  MakeButton(panel, "ToTitle", {{0.5f, 0}, {0, 110}, {400, 120}},
             {"Pill", pal::kPurple, "IconBack", "", "TITLE", 40}, [engine] { LoadTitle(*engine); });
  MakeButton(panel, "PlayAgain", {{0.5f, 0}, {420, 110}, {400, 120}},
             {"Pill", pal::kGreen, "IconRetry", "", "PLAY AGAIN", 40}, [weak = tv::Weak<tv::Node>(hub)] {
               if (tv::Node* h = weak.get())
                 if (LevelUI* lui = h->get<LevelUI>()) lui->LoadLevel(0);
             });
  AddFinishAnimator(
      c,
      [](tv::AnimationClip& open) {
        open.scale("Panel", 0, 0.6f)
            .scale("Panel", 0.32f, 1.05f, tv::Ease::Out)
            .scale("Panel", 0.5f, 1.0f, tv::Ease::InOut)
            .scale("Panel/Trophy", 0, 0.0f)
            .scale("Panel/Trophy", 0.2f, 0.0f)
            .scale("Panel/Trophy", 0.42f, 1.2f, tv::Ease::Out)
            .scale("Panel/Trophy", 0.5f, 1.0f, tv::Ease::InOut);
      },
      [](tv::AnimatorController& controller) {
        // The trophy's glow turns slowly for as long as the screen is up.
        controller.add_layer("Glow").add_state(
            "Turning",
            tv::AnimationClip{12.0f, true}.rotation("Panel/Glow", 0, 0).rotation("Panel/Glow", 12, -360));
      });
  c.set_active(false);
  return c;
}

}  // namespace tolvane
