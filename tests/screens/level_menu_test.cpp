// The drawing screen's menu and the screens it opens, on a real level, through the input layer:
// what closes the menu, what the unbuilt screens say, and that every screen hides what lies below.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "drawing/level_game.h"
#include "game/preference_keys.h"
#include "game/save_files.h"
#include "levels/levels_manager.h"
#include "platform/audio/audio.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/animator.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {
namespace {

// The colour at a share of a node's rectangle (x from the left, y from the top).
std::uint32_t pixel(tv::Engine& e, tv::Node& n, float sx, float sy) {
  tv::Rectangle r = n.get<tv::RectTransform>()->pixel_rect();
  return e.display().read_pixel(int(r.min.x + r.width() * sx), int(r.min.y + r.height() * sy));
}

tv::Vec2 centre(tv::Node& n) {
  return n.get<tv::RectTransform>()->pixel_rect().center();
}

void tap(test::LevelGame& g, tv::Vec2 p) {
  g.engine().input().pointer_down(p);
  g.frames(1);
  g.engine().input().pointer_up(p);
  g.frames(12);  // and the menu's opening or closing
}

bool any_badge_shown(tv::Node& n) {
  if (n.name() == "Badge" && n.active_in_hierarchy()) return true;
  for (auto& child : n.children())
    if (any_badge_shown(*child)) return true;
  return false;
}

bool menu_open(test::LevelGame& g) {
  return g.gm->DrawingCanvas->find("Menu")->active_self();
}

TEST(LevelMenu, APressOnALockedLevelShakesItSoundsAndNamesTheLevelThatOpensIt) {
  test::LevelGame g;
  g.open(1);
  g.gm->_lui->OpenLevelsMenu();
  g.frames(30);
  tv::Node* content = g.gm->_lms->LevelsContent();
  ASSERT_NE(content, nullptr);
  tv::Node& locked = content->child(2);  // level 3: level 2 is not finished
  ASSERT_TRUE(locked.find_child("LockedOverlay1")->active_self());
  tv::Node& hint = *locked.find("LockedOverlay1/Cover/Hint");
  EXPECT_FALSE(hint.active_self());
  auto* audio = g.engine().module<tv::Audio>();
  audio->clear_calls();
  g.engine().input().pointer_down(centre(locked));
  g.frames(1);
  g.engine().input().pointer_up(centre(locked));
  g.frames(3);
  EXPECT_EQ(g.gm->LevelState, "levels") << "a locked level does not open";
  EXPECT_TRUE(hint.active_in_hierarchy());
  EXPECT_EQ(hint.get<tv::TextWidget>()->text, "Finish level 2 to open it");
  EXPECT_FALSE(locked.find("LockedOverlay1/Cover/Badge")->active_self());
  EXPECT_EQ(locked.get<tv::Animator>()->current_state_name(), "Shake");
  bool denied = false;
  for (const auto& c : audio->calls()) denied = denied || c.clip == "DeniedSFX";
  EXPECT_TRUE(denied);
  // The lock comes back on its own, and the entry rests where the list put it.
  g.frames(static_cast<int>(LevelsManager::kLockedHintSeconds * 60) + 10);
  EXPECT_FALSE(hint.active_self());
  EXPECT_TRUE(locked.find("LockedOverlay1/Cover/Badge")->active_self());
  EXPECT_EQ(locked.get<tv::Animator>()->current_state_name(), "Idle");
  EXPECT_EQ(locked.find_child("LeftSide")->get<tv::RectTransform>()->anchored_position().x, 10);

  EXPECT_EQ(LevelsManager::LockedHint({4, 1, 1}), "Finish level 2 or 5 to open it");
  EXPECT_EQ(LevelsManager::LockedHint({0, 2, 6}), "Finish level 1, 3 or 7 to open it");
}

TEST(LevelMenu, AClickBesideTheOpenMenuClosesItAndDrawsNothing) {
  test::LevelGame g;
  g.open(1);
  tv::Node& button = *g.gm->DrawingCanvas->find("MenuButton");
  tap(g, centre(button));
  ASSERT_TRUE(menu_open(g));
  // Middle of the screen, where a press would otherwise begin a line.
  tv::Vec2 middle = centre(*g.gm->DrawingCanvas);
  g.engine().input().pointer_down(middle);
  g.frames(1);
  g.engine().input().pointer_move(middle + tv::Vec2{200, 0});
  g.frames(2);
  g.engine().input().pointer_up(middle + tv::Vec2{200, 0});
  g.frames(12);
  EXPECT_FALSE(menu_open(g));
  EXPECT_EQ(g.drawing().TotalDistance, 0);
  EXPECT_TRUE(g.drawing().activeList.empty());
  // Closed, the same press draws again; the menu button still opens and closes the menu.
  g.stroke({-2, 0.5f}, {g.gap() * 2.4f, 0}, 2);
  EXPECT_EQ(g.drawing().activeList.size(), 1u);
  tap(g, centre(button));
  EXPECT_TRUE(menu_open(g));
  tap(g, centre(button));
  EXPECT_FALSE(menu_open(g));
}

TEST(LevelMenu, TheMenuScreensAreSolidAndCloseBackToTheLevel) {
  struct Case {
    const char* entry;
    tv::Node* GameManager::*screen;
    const char* state;
    bool still_to_come;  // says so instead of showing an empty panel
  };
  for (const Case& c : {Case{"Settings", &GameManager::SettingsCanvas, "settings", false}}) {
    SCOPED_TRACE(c.entry);
    test::LevelGame g;
    g.open(1);
    tap(g, centre(*g.gm->DrawingCanvas->find("MenuButton")));
    tap(g, centre(*g.gm->DrawingCanvas->find(std::string("Menu/") + c.entry)));
    tv::Node* screen = g.gm->*c.screen;
    ASSERT_TRUE(screen->active_self());
    EXPECT_EQ(g.gm->LevelState, c.state);
    // The panel is solid: behind its left edge lie the sky, the ground and the Clear button, behind
    // its inside the level, the menu and the Play button; each looks the same everywhere.
    g.frames(30);
    tv::Node& panel = *screen->find("Placeholder");
    for (float y : {0.5f, 0.9f})
      EXPECT_EQ(pixel(g.engine(), panel, 0.01f, y), pixel(g.engine(), panel, 0.01f, 0.3f)) << y;
    if (c.still_to_come) {
      for (auto [x, y] : {std::pair{0.1f, 0.2f}, std::pair{0.2f, 0.8f}, std::pair{0.97f, 0.93f}})
        EXPECT_EQ(pixel(g.engine(), panel, x, y), pixel(g.engine(), panel, 0.5f, 0.2f)) << x << "," << y;
      tv::Node* note = screen->find("Placeholder/Note");
      ASSERT_NE(note, nullptr);
      EXPECT_TRUE(note->active_in_hierarchy());
      EXPECT_NE(note->get<tv::TextWidget>()->text.find("later version"), std::string::npos);
    }
    tap(g, centre(*screen->find("Placeholder/Close")));
    EXPECT_FALSE(screen->active_self());
    EXPECT_EQ(g.gm->LevelState, "drawing");
    EXPECT_FALSE(menu_open(g)) << "the menu closed behind the screen it opened";
  }
}

TEST(LevelMenu, TheBadgeLeadsToTheShopAndTheRiderLeavesItDressed) {
  test::LevelGame g;
  save_accessories(g.engine().data(),
                   AccessorySave{std::vector<bool>(17, true), std::vector<bool>(17, false)});
  g.open(1);
  g.gm->_lui->Badge(true);
  EXPECT_TRUE(g.gm->DrawingCanvas->find("MenuButton/Badge")->active_in_hierarchy());
  tap(g, centre(*g.gm->DrawingCanvas->find("MenuButton")));
  EXPECT_TRUE(g.gm->DrawingCanvas->find("Menu/Shop/Badge")->active_in_hierarchy());
  tap(g, centre(*g.gm->DrawingCanvas->find("Menu/Shop")));
  ASSERT_TRUE(g.gm->ShopCanvas->active_self());
  EXPECT_EQ(g.gm->LevelState, "shop");
  EXPECT_FALSE(any_badge_shown(*g.gm->DrawingCanvas)) << "the news has been seen";
  EXPECT_EQ(Get(g.engine().prefs(), keys::ShowBadge), 0);

  // A hat, glasses and a colour for each section, by taps on the screen.
  g.frames(20);
  ShopManager& shop = *g.gm->_sm;
  auto* list = shop.AccessoriesContent->parent()->get<tv::ScrollView>();
  for (const char* a : {"helmet", "glassesHead"}) {
    // Scrolled to as a player would, since the glasses are below the list's fold.
    list->scroll_into_view(*shop.AccessoriesContent->find_child(a));
    g.frames(1);
    tap(g, centre(*shop.AccessoriesContent->find_child(a)));
  }
  const char* sections[] = {"CharacterColors", "AccessoryColors", "ScooterColors"};
  const char* colours[] = {"green2", "yellow2", "orange1"};
  for (int i = 0; i < 3; ++i) {
    tap(g, centre(*g.gm->ShopCanvas->find(std::string("LeftSide/ColorSections/") + sections[i])));
    tap(g, centre(*shop.ColorsContent->find_child(colours[i])));
  }
  tap(g, centre(*g.gm->ShopCanvas->find("Close")));
  EXPECT_FALSE(g.gm->ShopCanvas->active_self());
  EXPECT_EQ(g.gm->LevelState, "drawing");

  tv::Node* rider = g.lm().Character;
  ASSERT_NE(rider, nullptr);
  for (const char* a : {"pHead/helmet", "pHead/glassesHead"}) {
    tv::Node* worn = rider->find(a);
    ASSERT_NE(worn, nullptr) << a;
    EXPECT_EQ(worn->get<tv::SpriteRenderer>()->color, Colors::GetColor("yellow2").to_color()) << a;
  }
  EXPECT_EQ(rider->find("pTORSO/Sprite")->get<tv::SpriteRenderer>()->color,
            Colors::GetColor("green2").to_color());
  EXPECT_EQ(g.lm().ScooterObject->find("Sprite")->get<tv::SpriteRenderer>()->color,
            Colors::GetColor("orange1").to_color());
}

}  // namespace
}  // namespace tolvane
