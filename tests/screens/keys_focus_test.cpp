// The keyboard alone on the screens that are menus: the arrow keys show and move the highlight,
// Continue chooses the highlighted button (and nothing else), the mouse hides it again.
#include <gtest/gtest.h>

#include <string>

#include "drawing/level_game.h"
#include "game/preference_keys.h"
#include "platform/ui/button.h"
#include "platform/ui/pad_control.h"
#include "platform/ui/rect_transform.h"
#include "rider/movement.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {
namespace {

// A key as the window delivers it: its name, and the button it is bound to.
void key(test::LevelGame& g, const char* name, const char* button = nullptr) {
  tv::Input& in = g.engine().input();
  in.press_key(name);
  if (button) in.button_down(button, std::string("key:") + name);
  g.frames(1);
  if (button) in.button_up(button, std::string("key:") + name);
  g.frames(1);
}

tv::PadControl& pad(test::LevelGame& g) {
  return *g.engine().module<tv::PadControl>();
}

// The node of the highlighted button's entry (the parent of its touch area).
std::string focused(test::LevelGame& g) {
  tv::Node* f = pad(g).focused();
  return f && f->parent() ? f->parent()->name() : std::string();
}

TEST(KeysFocus, ThePauseTakesTheArrowsAndContinueChoosesWithoutResuming) {
  test::LevelGame g;
  g.open(1);
  g.gm->_lui->Play();
  g.frames(5);
  g.gm->_lui->Pause();
  g.frames(20);
  EXPECT_FALSE(pad(g).focus_shown()) << "nothing shows before a key is used";
  key(g, "Down", "Dismount");
  EXPECT_TRUE(pad(g).focus_shown());
  EXPECT_EQ(focused(g), "Resume") << "the first key shows the highlight where it is";
  key(g, "Down", "Dismount");
  key(g, "Down", "Dismount");
  EXPECT_EQ(focused(g), "Levels");
  EXPECT_FALSE(g.gm->_m->Dismounted) << "on the pause screen the arrows only move the highlight";
  key(g, "Return", "Continue");
  EXPECT_EQ(g.gm->LevelState, "levels");
  EXPECT_TRUE(g.gm->Paused) << "Continue chose the highlighted button alone";
}

TEST(KeysFocus, TheFirstArrowOnTheOpenMenuHighlightsOneOfItsEntries) {
  test::LevelGame g;
  g.open(1);
  g.gm->_lui->OpenOrCloseMenu();
  g.frames(20);
  ASSERT_TRUE(g.gm->DrawingCanvas->find("Menu")->active_self());
  key(g, "Down", "Dismount");
  ASSERT_TRUE(pad(g).focus_shown());
  tv::Node* f = pad(g).focused();
  ASSERT_NE(f, nullptr);
  tv::Node* entry = f->parent();
  EXPECT_EQ(entry && entry->parent() ? entry->parent()->name() : "", "Menu")
      << "on the menu, not the screen under it";
  // Where the player can see it: wholly on screen, not the click-beside-the-menu area.
  tv::Rectangle r = f->get<tv::RectTransform>()->pixel_rect();
  EXPECT_GT(r.min.x, 0);
  EXPECT_GT(r.min.y, 0);
  EXPECT_LT(r.max.x, 1920);
  EXPECT_LT(r.max.y, 1080);
  const std::string first = focused(g);
  key(g, "Down", "Dismount");
  EXPECT_NE(focused(g), first) << "the next press moves it";
  key(g, "Escape", "Back");
  g.frames(2);
  EXPECT_FALSE(g.gm->DrawingCanvas->find("Menu")->active_self()) << "Escape closes the menu";
  EXPECT_EQ(g.gm->PopupCanvas->child_count(), 0u) << "and does not ask to quit";
}

TEST(KeysFocus, TheShopIsDressedByKeysAndTheMouseHidesTheHighlight) {
  test::LevelGame g;
  g.open(1);
  g.gm->_lui->OpenShop();
  g.frames(20);
  key(g, "Left", "TiltLeft");
  ASSERT_TRUE(pad(g).focus_shown());
  // Left to the tabs, down into the colours and a row further, then right until the highlight is
  // on a colour the player owns; then choose it.
  ShopManager& shop = *g.gm->_sm;
  for (int i = 0; i < 4; ++i) key(g, "Left", "TiltLeft");
  EXPECT_EQ(focused(g), "CharacterColors");
  key(g, "Down", "Dismount");
  EXPECT_EQ(focused(g), "red1");
  key(g, "Down", "Dismount");
  std::string colour;
  for (int i = 0; i < 12 && colour.empty(); ++i) {
    if (i > 0) key(g, "Right", "TiltRight");
    std::string at = focused(g);
    tv::Node* entry = shop.ColorsContent->find_child(at);
    if (entry && !entry->find_child("Locked")->active_self() && at != g.gm->_pm->PlayerColor) colour = at;
  }
  ASSERT_FALSE(colour.empty()) << "the highlight reaches the colours";
  key(g, "Return", "Continue");
  EXPECT_EQ(g.gm->_pm->PlayerColor, colour);
  EXPECT_TRUE(shop.ColorsContent->find_child(colour)->find_child("Selected")->active_self());

  g.engine().input().pointer_move({300, 300});
  g.frames(2);
  EXPECT_FALSE(pad(g).focus_shown()) << "the mouse takes over";
  key(g, "Escape", "Back");
  EXPECT_EQ(g.gm->LevelState, "drawing");
}

TEST(KeysFocus, APopupTakesTheArrowsAndItsCloseButtonIsChosenByKeys) {
  test::LevelGame g;
  g.open(1);
  key(g, "Escape", "Back");  // asks whether to quit
  g.frames(30);
  ASSERT_GT(g.gm->PopupCanvas->child_count(), 0u);
  key(g, "Down", "Dismount");
  ASSERT_TRUE(pad(g).focus_shown());
  bool on_popup = false;
  for (tv::Node* n = pad(g).focused(); n; n = n->parent()) on_popup = on_popup || n == g.gm->PopupCanvas;
  EXPECT_TRUE(on_popup) << "the highlight is on the popup, not on the screen under it";
  for (int i = 0; i < 6 && focused(g) != "Close"; ++i)
    key(g, i % 2 ? "Right" : "Up", i % 2 ? "TiltRight" : nullptr);
  ASSERT_EQ(focused(g), "Close");
  key(g, "Return", "Continue");
  EXPECT_TRUE(g.headless().frames_until([&] { return g.gm->PopupCanvas->child_count() == 0; }, 120));
  EXPECT_FALSE(g.engine().quitting());
  EXPECT_EQ(g.gm->LevelState, "drawing") << "Continue closed the popup and did not press Play";
}

// Every popup (and the drawing's open menu) keeps the keys to itself: Space and Return with no
// highlight shown press nothing, and the keys of the screen under it (Play, clear, undo, next
// level) do nothing either.
TEST(KeysFocus, NoKeyReachesTheScreenUnderAPopup) {
  enum class Over { DailyReward, QuitQuestion, InfoOnResults, Menu };
  struct Case {
    const char* name;
    Over over;
  } cases[] = {{"daily reward on a fresh start", Over::DailyReward},
               {"quit question while drawing", Over::QuitQuestion},
               {"popup over the results", Over::InfoOnResults},
               {"the drawing's menu", Over::Menu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LevelGame g;
    g.open(1);
    g.stroke({-1, 2}, {g.gap() * 2, 0}, 3);
    g.frames(2);
    const size_t lines = g.drawing().activeList.size();
    ASSERT_GT(lines, 0u);
    if (c.over == Over::DailyReward) {
      // As on the first level load of a fresh data folder.
      Set(g.engine().prefs(), keys::DaysInRow, 0);
      Set(g.engine().prefs(), keys::LastOpened, std::string());
      g.gm->_ppm->CheckDailyReward();
    }
    if (c.over == Over::QuitQuestion) key(g, "Escape", "Back");
    std::string state = "drawing";
    if (c.over == Over::InfoOnResults) {
      g.gm->LevelState = state = "completed";
      g.gm->CompletedCanvas->set_active(true);
      g.gm->_ppm->start_routine(g.gm->_ppm->SpawnPopup("info", "Hello", "", 0));
    }
    if (c.over == Over::Menu) g.gm->_lui->OpenOrCloseMenu();
    auto open = [&] {
      return c.over == Over::Menu ? g.gm->DrawingCanvas->find("Menu")->active_self()
                                  : g.gm->PopupCanvas->child_count() > 0;
    };
    ASSERT_TRUE(g.headless().frames_until(open, 300));
    g.frames(30);
    const std::string scene = g.engine().scenes().active_scene()->name();
    for (auto [name, button] : {std::pair{"Return", "Continue"}, std::pair{"Space", "Continue"},
                                std::pair{"C", "Clear"}, std::pair{"Z", "Undo"}})
      key(g, name, button);
    g.frames(30);
    EXPECT_EQ(g.gm->LevelState, state) << "nothing under the popup started";
    // A popup with nothing to choose (the daily reward, a notice) is dismissed by Return, as a
    // dialog's OK; the quit question and the menu stay for their buttons.
    EXPECT_EQ(open(), c.over == Over::QuitQuestion || c.over == Over::Menu);
    EXPECT_EQ(g.drawing().activeList.size(), lines) << "the drawing is as it was";
    EXPECT_EQ(g.engine().scenes().active_scene()->name(), scene);
    EXPECT_FALSE(g.engine().quitting());
  }
}

// The drawing screen is a menu to the keys too: the menu button at the top left, and through it the
// level list, are reached without the mouse. Tab walks the buttons as well.
TEST(KeysFocus, TheDrawingScreenTakesTheArrowsAndLeadsToTheLevelList) {
  test::LevelGame g;
  g.open(1);
  g.frames(20);
  ASSERT_EQ(g.gm->LevelState, "drawing");
  key(g, "Up", nullptr);
  ASSERT_TRUE(pad(g).focus_shown());
  const std::string first = focused(g);
  key(g, "Tab");
  EXPECT_NE(focused(g), first) << "Tab moves the highlight";
  for (int i = 0; i < 8 && focused(g) != "MenuButton"; ++i)
    key(g, i % 2 ? "Left" : "Up", i % 2 ? "TiltLeft" : nullptr);
  ASSERT_EQ(focused(g), "MenuButton");
  key(g, "Return", "Continue");
  g.frames(20);
  ASSERT_TRUE(g.gm->DrawingCanvas->find("Menu")->active_self());
  EXPECT_EQ(g.gm->LevelState, "drawing") << "Continue chose the menu button, not Play";
  for (int i = 0; i < 6 && focused(g) != "Levels"; ++i) key(g, "Down", "Dismount");
  ASSERT_EQ(focused(g), "Levels");
  key(g, "Return", "Continue");
  EXPECT_EQ(g.gm->LevelState, "levels");
}

// A tilt key held through the finish is the ride's: no highlight on the ride's buttons, and the
// results' highlight waits for a key pressed on them.
TEST(KeysFocus, ATiltHeldToTheFinishLeavesNoHighlight) {
  test::LevelGame g;
  g.open(1);
  g.gm->_lui->Play();
  g.frames(5);
  tv::Input& in = g.engine().input();
  in.button_down("TiltLeft", "key:Left");
  g.gm->LevelState = "completed";  // the rider has reached the chest; the results are on their way
  for (int i = 0; i < 10; ++i) {
    in.press_key("Left");  // the key's repeats
    g.frames(1);
    ASSERT_FALSE(pad(g).focus_shown()) << "frame " << i;
  }
  g.gm->CompletedCanvas->set_active(true);
  for (int i = 0; i < 10; ++i) {
    in.press_key("Left");
    g.frames(1);
    ASSERT_FALSE(pad(g).focus_shown()) << "results, frame " << i;
  }
  in.button_up("TiltLeft", "key:Left");
  g.frames(2);
  EXPECT_FALSE(pad(g).focus_shown()) << "let go of: nothing shows yet";
  key(g, "Down", "Dismount");
  EXPECT_TRUE(pad(g).focus_shown()) << "a key pressed on the results shows it";
}

}  // namespace
}  // namespace tolvane
