// The in-level interface on a real level: Play, the material bonus, loading the next level, pause.
#include <gtest/gtest.h>

#include "contents/color_pickup.h"
#include "contents/material_pickup.h"
#include "drawing/level_game.h"
#include "game/level_canvas_names.h"
#include "game/ui_kit.h"
#include "hub/loading_screen_manager.h"
#include "platform/audio/audio.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "rider/movement.h"
#include "screens/clear_of_pickups.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {
namespace {

// Counts the "UISFX" effect plays among the calls the audio module has recorded. The record runs
// from the last clear_calls(), so a test that wants the clicks of one action has to clear it
// first.
int clicks(tv::Engine& e) {
  int n = 0;
  for (const tv::AudioCall& c : e.module<tv::Audio>()->calls())
    if (c.kind == tv::AudioCall::Kind::EffectPlay && c.clip == "UISFX") ++n;
  return n;
}

// Calls Play directly and twice with no frame between, so the second call meets whatever the first
// left behind. The score, the sound and the state are checked at once, and only the drawing
// screen's closing is given frames.
TEST(LevelUI, PlayTwiceInAFrameReleasesOnceAndAddsWhatMaterialIsLeft) {
  test::LevelGame game;
  game.open(1);
  // Something must be drawn first: with nothing spent, the score would equal the whole budget and
  // the subtraction below would go untested.
  game.stroke({-2, 0.5f}, {game.gap(), 0}, 12);
  int spent = game.drawing().TotalDistance;
  ASSERT_GT(spent, 0);
  // Read after the stroke, yet the spent distance is still subtracted from it below, so
  // MaterialAmount stands for the full budget and not for what is left. With 100 to draw with and
  // 30 drawn, the score would be 70.
  int budget = game.lm().MaterialAmount;
  tv::Engine& e = game.engine();
  // Drops the sounds made so far, so that clicks() counts those of the two Play calls alone.
  e.module<tv::Audio>()->clear_calls();
  game.gm->_lui->Play();
  // Were this call acted on, the leftover material would be added again and a second click would
  // sound.
  game.gm->_lui->Play();
  EXPECT_EQ(game.gm->LevelState, "playing");
  EXPECT_EQ(clicks(e), 1);
  EXPECT_EQ(game.lm().Score, budget - spent);
  EXPECT_EQ(game.gm->ScoreText->text, std::to_string(budget - spent));
  EXPECT_TRUE(game.lm().CameraFollow);
  game.frames(40);
  EXPECT_FALSE(game.gm->DrawingCanvas->active_self())
      << "the drawing screen goes once the riding screen is open";
}

// Checks that the pause remembers the time scale it found, and that leaving for another level puts
// the scale back to 1 whatever it was.
TEST(LevelUI, LoadingTheNextLevelAndPausingAtASlowedTimeScale) {
  test::LevelGame game;
  game.open(1);
  tv::Engine& e = game.engine();
  // A scale other than 1 tells a restored value from a Resume that just sets 1.
  e.clock().set_time_scale(0.3f);
  game.gm->_lui->Pause();
  // The scale is already 0 here. If this second call stored it again, Resume would bring back 0
  // and the level would stay frozen.
  game.gm->_lui->Pause();
  EXPECT_EQ(e.clock().time_scale(), 0.0f);
  EXPECT_TRUE(game.gm->PauseCanvas->active_self());
  game.gm->_lui->Resume();
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.3f);
  EXPECT_FALSE(game.gm->Paused);

  // With -1 the level after the current one is loaded. CurrentLevel counts from zero, so the value
  // 1 goes with the scene named "level 2".
  game.gm->_lui->LoadLevel(-1);
  EXPECT_EQ(game.gm->CurrentLevel, 1);
  EXPECT_EQ(e.clock().time_scale(), 1.0f);
  // CurrentLevel and the time scale change within the call, but the scene itself arrives some
  // frames later. The state is awaited too, since the scene's name alone does not say that drawing
  // can begin.
  EXPECT_TRUE(game.headless().frames_until([&] {
    tv::Scene* s = e.scenes().active_scene();
    return s && s->name() == "level 2" && game.gm->LevelState == "drawing";
  }));
}

// The centre of a node's rectangle on screen.
tv::Vec2 centre_of(tv::Node* node) {
  return node->get<tv::RectTransform>()->pixel_rect().center();
}

// Runs each scene-changing button through a doubled press and counts how many changes come of it.
// A second change would show as an extra load, or as a level too far: Continue taken twice from
// level 1 would end beyond level 2.
TEST(LevelUI, ASceneChangingButtonActsOnceUntilTheSceneHasChanged) {
  struct Case {
    const char* name;
    std::function<void(test::LevelGame&)> open;  // brings the button up
    std::function<tv::Node*(GameManager&)> button;
    bool key_too;  // the Continue key in the same frame as the click, rather than a second click
    const char* want;
  };
  // Brings up the results without a ride: the state is set by hand before GameOver() is called.
  auto complete = [](test::LevelGame& g) {
    g.gm->LevelState = "completed";
    g.lm().GameOver();
  };
  auto ride = [](test::LevelGame& g) { g.gm->_lui->Play(); };
  auto levels = [](test::LevelGame& g) { g.gm->_lui->OpenLevelsMenu(); };
  auto cont = [](GameManager& gm) { return gm.CompletedCanvas->find("RightSide/Continue"); };
  auto retry = [](GameManager& gm) { return gm.GameplayCanvas->find("Retry"); };
  auto entry = [](GameManager& gm) {
    return gm.LevelMenuCanvas->find("Placeholder/LevelsList/Content/Level1");
  };
  for (const Case& c :
       {Case{"Continue clicked twice", complete, cont, false, "level 2"},
        Case{"Continue clicked and its key pressed", complete, cont, true, "level 2"},
        Case{"Retry clicked twice", ride, retry, false, "level 1"},
        Case{"Retry of the results clicked twice", complete,
             [](GameManager& gm) { return gm.CompletedCanvas->find("RightSide/Retry"); }, false, "level 1"},
        Case{"a level of the list clicked twice", levels, entry, false, "level 1"}}) {
    SCOPED_TRACE(c.name);
    test::LevelGame g;
    g.open(1);
    tv::Engine& e = g.engine();
    c.open(g);
    g.frames(40);  // the screen has opened
    tv::Node* button = c.button(*g.gm);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->active_in_hierarchy());
    // Counts loads of the scene with build index 2, which a level change passes through on its
    // way. The comparison adds 1 for that scene and 0 for others, so one change gives 1.
    int loads = 0;
    e.scenes().scene_loaded.connect([&loads](tv::Scene& s, tv::LoadMode) { loads += s.build_index() == 2; });
    // Two clicks in consecutive frames, each a whole click within its frame.
    tv::Vec2 at = centre_of(button);
    e.input().pointer_down(at);
    e.input().pointer_up(at);
    // No frame has run since the click, so the click and the key reach the game in the same frame.
    if (c.key_too) {
      e.input().button_down("Continue");
      g.frames(1);
      e.input().button_up("Continue");
    } else {
      // This frame lets the game act on the first click before the second arrives, so the second
      // finds a change already under way.
      g.frames(1);
      e.input().pointer_down(at);
      e.input().pointer_up(at);
    }
    g.frames(1);
    // Index 2 is excluded because it is only passed through; the wait ends on the scene that
    // follows it, once that is ready for drawing.
    ASSERT_TRUE(g.headless().frames_until([&] {
      tv::Scene* s = e.scenes().active_scene();
      return s && s->build_index() != 2 && g.gm->LevelState == "drawing";
    }));
    g.frames(60);  // and nothing more comes of the second press
    EXPECT_EQ(e.scenes().active_scene()->name(), c.want);
    EXPECT_EQ(loads, 1);
    // Character 6 of "level 2" is the digit, and '2' - '1' gives 1, the level's index counted from
    // zero. This holds for one-digit levels only.
    EXPECT_EQ(g.gm->CurrentLevel, c.want[6] - '1');
    // The next change is taken again.
    EXPECT_FALSE(LoadingScreenManager::SceneChangeUnderWay(e));
  }
}

// Play and the jump-off button lie almost on the same spot, so the second half of a double click
// on Play lands on the other button. The test sends all its clicks to one fixed point and tells a
// click that comes too soon from one that comes later.
TEST(LevelUI, ADoubleClickOnPlayRidesOnAndTheJumpOffButtonTakesALaterClick) {
  test::LevelGame game;
  game.open(1);
  game.stroke({-2, 0.5f}, {game.gap(), 0}, 12);
  tv::Engine& e = game.engine();
  game.frames(40);
  tv::Node* play = game.gm->DrawingCanvas->find(level_canvas::PlayTouchDetect);
  ASSERT_NE(play, nullptr);
  // Taken once, while Play is on screen, and reused after Play has gone.
  const tv::Vec2 at = centre_of(play);
  tv::Node* dismount = game.gm->GameplayCanvas->find(level_canvas::DismountTouchDetect);
  ASSERT_NE(dismount, nullptr);
  auto click = [&] {
    e.input().pointer_down(at);
    game.frames(1);
    e.input().pointer_up(at);
    game.frames(1);
  };
  // Two clicks 100 ms apart, the second where the jump-off button has just come up.
  click();
  // The click took two frames, so the next press comes six frames after the first one, which is
  // 100 ms at 60 frames a second.
  game.frames(4);
  ASSERT_EQ(game.gm->LevelState, "playing");
  ASSERT_TRUE(dismount->active_in_hierarchy());
  // If the buttons lay apart, the second click would miss and the check that the rider stays on
  // would pass without proving anything.
  ASSERT_LT(distance(centre_of(dismount), at), 60.0f) << "the jump-off button sits where Play was";
  click();
  game.frames(30);
  EXPECT_FALSE(game.gm->_m->Dismounted) << "the second click of a double click does not jump off";
  click();
  game.frames(2);
  EXPECT_TRUE(game.gm->_m->Dismounted) << "a click once the button has settled jumps off";
}

// Presses the same key with the popup open and again once it has closed. The second press shows
// that the key does start the ride, so the first was held back by the popup.
TEST(LevelUI, KeysDoNotActBehindAnOpenPopup) {
  test::LevelGame g;
  g.open(1);
  tv::Input& in = g.engine().input();
  auto press = [&](const char* button) {
    in.button_down(button);
    g.frames(1);
    in.button_up(button);
    g.frames(2);
  };
  PopupsManager& ppm = *g.gm->_ppm;
  // SpawnPopup gives a routine that has to be started, and the popup exists only some frames
  // later, hence the wait on CurrentPopup.
  ppm.start_routine(ppm.SpawnPopup("info", "A word before the ride", "", 0));
  ASSERT_TRUE(g.headless().frames_until([&] { return ppm.CurrentPopup.get() != nullptr; }, 60));
  g.frames(20);
  press("Continue");
  EXPECT_EQ(g.gm->LevelState, "drawing") << "no ride behind the popup";
  ppm.start_routine(ppm.ClosePopup());
  // The key may be pressed only after CurrentPopup is empty, or it would still be held back.
  ASSERT_TRUE(g.headless().frames_until([&] { return ppm.CurrentPopup.get() == nullptr; }, 120));
  press("Continue");
  EXPECT_EQ(g.gm->LevelState, "playing");
}

// Builds a fresh game for each level, raises a hint, then compares the shown texts' rectangles
// with the pickups' places on screen.
TEST(LevelUI, HintsAndNoticesOverTheLevelCoverNoPickup) {
  // Level 2's refusal notice would sit on its high drop, level 4's hint on one of its drops.
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    tvtest::reset_hub();
    tvtest::Headless h;
    tv::Engine& e = h.engine();
    add_modules(e);
    GameManager* gm = tvtest::start_with_levels(h, 4);
    ASSERT_TRUE(tvtest::open_level(h, level));
    h.frames(60);
    gm->_lui->ShowDrawingHint(LevelUI::kHintNoMaterial);
    h.frames(2);
    tv::Camera* camera = e.module<tv::Graphics>()->main_camera();
    ASSERT_NE(camera, nullptr);
    std::vector<tv::Vec2> pickups;
    e.for_each_node([&](tv::Node& n) {
      // Pickups live in world space and texts in screen pixels, so the positions are converted
      // through the main camera before they are compared.
      if (n.get<MaterialPickup>() || n.get<ColorPickup>())
        pickups.push_back(camera->world_to_screen(n.position()));
    });
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(pickups.empty());
    int texts = 0;
    e.for_each_node([&](tv::Node& n) {
      // Only active nodes that carry ClearOfPickups are looked at, so a text has to have that
      // component to be covered by this test.
      if (!n.get<ClearOfPickups>() || !n.active_in_hierarchy()) return;
      ++texts;
      tv::Rectangle r = n.get<tv::RectTransform>()->pixel_rect();
      for (tv::Vec2 p : pickups) EXPECT_FALSE(r.contains(p)) << n.name() << " covers a pickup";
    });
    // At least one text must have been on screen, or nothing was checked.
    EXPECT_GE(texts, 1);
  }
}

// Opens the list from three screens and closes it with the back key. Both the state and the screen
// must return, since one state can belong to more than one screen.
TEST(LevelUI, TheLevelListGoesBackToTheScreenItWasOpenedFrom) {
  struct Case {
    const char* name;
    std::function<void(test::LevelGame&)> open;  // brings the screen with the Levels button up
    const char* button;                          // that button, under the hub
    const char* state;
    std::function<tv::Node*(GameManager&)> screen;  // shown again after the list closes
  };
  const Case cases[] = {
      {"results",
       [](test::LevelGame& g) {
         g.gm->LevelState = "completed";
         g.lm().GameOver();
       },
       "CompletedCanvas/RightSide/Levels", "completed", [](GameManager& gm) { return gm.CompletedCanvas; }},
      {"pause",
       [](test::LevelGame& g) {
         // A pause leaves LevelState at "playing", so the state alone cannot tell a paused ride
         // from a running one; the pause screen is checked as well.
         g.gm->_lui->Play();
         g.frames(5);
         g.gm->_lui->Pause();
       },
       "PauseCanvas/Panel/Levels", "playing", [](GameManager& gm) { return gm.PauseCanvas; }},
      {"drawing", [](test::LevelGame& g) { g.gm->_lui->OpenOrCloseMenu(); }, "DrawingCanvas/Menu/Levels",
       "drawing", [](GameManager& gm) { return gm.DrawingCanvas; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LevelGame g;
    g.open(1);
    tv::Engine& e = g.engine();
    c.open(g);
    g.frames(2);
    // The button paths start with a canvas name, so they are looked up from the hub's node.
    tv::Node* hub = e.find_by_tag("GameManager");
    tv::Node* button = hub->find(c.button);
    ASSERT_NE(button, nullptr);
    // Pressed directly and not by pointer, so the list opens within the call and the checks below
    // need no frame.
    ui::ButtonOf(*button)->click();
    EXPECT_EQ(g.gm->LevelState, "levels");
    EXPECT_TRUE(g.gm->LevelMenuCanvas->active_self());
    // The back key closes the list, as its close button does.
    e.input().button_down("Back");
    g.frames(1);
    e.input().button_up("Back");
    g.frames(1);
    EXPECT_FALSE(g.gm->LevelMenuCanvas->active_self());
    EXPECT_EQ(g.gm->LevelState, c.state);
    EXPECT_TRUE(c.screen(*g.gm)->active_self());
  }
}

// Leaves a paused ride through the level list. Both the Paused flag and the stopped clock have to
// be undone, or the next level would start frozen or could not be paused.
TEST(LevelUI, ChoosingALevelFromThePauseLeavesThePause) {
  test::LevelGame g;
  g.open(1);
  tv::Engine& e = g.engine();
  g.gm->_lui->Play();
  g.frames(5);
  g.gm->_lui->Pause();
  g.gm->_lui->OpenLevelsMenu();
  // A number from zero up names the level by its index, so 1 is "level 2".
  g.gm->_lui->LoadLevel(1);
  EXPECT_FALSE(g.gm->Paused);
  ASSERT_TRUE(g.headless().frames_until([&] {
    tv::Scene* s = e.scenes().active_scene();
    return s && s->name() == "level 2" && g.gm->LevelState == "drawing";
  }));
  EXPECT_EQ(e.clock().time_scale(), 1.0f);
  // A second Pause during a pause does nothing, so a Paused flag left over from the old level
  // would make this one fail.
  g.gm->_lui->Play();
  g.gm->_lui->Pause();
  EXPECT_TRUE(g.gm->Paused) << "the next ride can be paused again";
  EXPECT_EQ(e.clock().time_scale(), 0.0f);
}

// Covers all that collecting leaves behind: the panel goes, each dropped accessory is marked as
// collected, and the data is written to disk.
TEST(LevelUI, CollectingTheDropWithoutAnAdvertCollectsAtOnce) {
  test::LevelGame game;
  game.open(1);
  GameManager& gm = *game.gm;
  const auto& drop = gm._lms->AllLevels[0].AccessoriesDrop;
  // With an empty drop the loop over the names below would check nothing.
  ASSERT_FALSE(drop.empty()) << "the first level drops something";
  // The results screen and its drop panel are switched on by hand, so no ride has to be finished.
  gm.CompletedCanvas->set_active(true);
  gm.CompletedCanvas->find("LeftSide/AccessoriesDrop")->set_active(true);
  gm._lui->CollectAccessories(true);  // adverts are disabled here: nothing to watch
  game.frames(2);
  EXPECT_FALSE(gm.CompletedCanvas->find("LeftSide/AccessoriesDrop")->active_self());
  for (const std::string& name : drop)
    EXPECT_TRUE(gm._sm->AccessoriesCollectedData[Accessories::GetIndexByName(name)]) << name;
  EXPECT_TRUE(game.engine().data().exists("/AccessoriesData.qz"));
}

}  // namespace
}  // namespace tolvane
