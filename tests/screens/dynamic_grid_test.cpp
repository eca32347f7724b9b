// Lists sized to their view and scrolled to what matters as their screen opens: the placement
// rules by their numbers, then the level list and the leaderboard on the real hub, and a list that
// centres nothing.
#include "screens/dynamic_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "levels/level_catalogue.h"
#include "levels/levels_manager.h"
#include "online/leaderboard.h"
#include "platform/ui/animator.h"
#include "platform/ui/grid_layout.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/screen_group.h"
#include "screens/level_ui.h"
#include "support/headless.h"

namespace tolvane {
namespace {

using Edges = DynamicGrid::Edges;

void ExpectEdges(Edges got, Edges want, const char* what) {
  EXPECT_NEAR(got.top, want.top, 1e-3) << what;
  EXPECT_NEAR(got.bottom, want.bottom, 1e-3) << what;
}

TEST(DynamicGrid, TheLevelListKeepsTheCurrentRowInView) {
  // 40 levels in 4 columns: 10 rows of 100 units, 4 in a view 400 units tall, 600 to scroll.
  struct Case {
    int level;
    Edges want;
    const char* what;
  } cases[] = {
      {0, {0, -600}, "the first row stays at the top"},         {3, {0, -600}, "so does the rest of it"},
      {19, {350, -250}, "row 5 puts the top edge 3.5 rows up"}, {36, {600, 0}, "row 10 scrolls to the end"},
      {28, {600, 0}, "as does any row of the last three"},
  };
  for (const Case& c : cases)
    ExpectEdges(DynamicGrid::LevelListEdges(c.level, 40, 4, 400, 100), c.want, c.what);
  // The spacing after the last row is no part of the scroll; a list that fits never scrolls, and
  // a row placed beyond the end stops at it.
  ExpectEdges(DynamicGrid::LevelListEdges(36, 40, 4, 400, 110, 10), {690, 0}, "with spacing");
  ExpectEdges(DynamicGrid::LevelListEdges(36, 40, 4, 400, 110, 10, 30), {720, 0}, "and padding");
  ExpectEdges(DynamicGrid::LevelListEdges(7, 8, 4, 400, 100), {0, 0}, "two rows in a view of four");
  ExpectEdges(DynamicGrid::LevelListEdges(23, 40, 4, 700, 100), {300, 0}, "a tall view");
}

TEST(DynamicGrid, TheLeaderboardKeepsThePlayersRowInView) {
  // 10 rows of 100 units, 4 in view.
  struct Case {
    int position;
    Edges want;
    const char* what;
  } cases[] = {
      {2, {0, -600}, "near the top stays at the top"},
      {6, {300, -300}, "position 6 puts the top edge 3 rows up"},
      {9, {600, 0}, "the last row scrolls to the end"},
      {-1, {0, -600}, "without the player the list stays at the top"},
  };
  for (const Case& c : cases)
    ExpectEdges(DynamicGrid::LeaderboardEdges(c.position, 10, 400, 100), c.want, c.what);
  ExpectEdges(DynamicGrid::LeaderboardEdges(3, 4, 400, 100), {0, 0}, "four rows fill a view of four");
}

// The hub over the first level scene, in a data folder of its own.
class GridHub {
 public:
  GridHub() {
    GameManager::gm = nullptr;
    headless_ = std::make_unique<tvtest::Headless>();
    add_modules(engine());
    register_scenes(engine(), 30);
    engine().scenes().load(3);
    frames(1);
    engine().instantiate(BuildHub, nullptr, {}, 0, "GameManager");
    gm = GameManager::gm;
    frames(3);
  }
  tv::Engine& engine() { return headless_->engine(); }
  void frames(int n) { headless_->frames(n); }
  GameManager* gm = nullptr;

 private:
  std::unique_ptr<tvtest::Headless> headless_;
};

float Top(tv::Node& content) {
  return content.get<tv::RectTransform>()->offset_max().y;
}

TEST(DynamicGrid, TheLevelListOpensAtTheCurrentLevelsRow) {
  GridHub h;
  ASSERT_EQ(h.gm->_lms->AllLevels.size(), 30u);
  h.gm->CurrentLevel = 16;  // row 6 of 10 in three columns
  h.gm->_lui->OpenLevelsMenu();
  h.frames(30);
  tv::Node& content = *h.gm->LevelMenuCanvas->find("Placeholder/LevelsList/Content");
  auto* grid = content.get<tv::GridLayout>();
  auto* sizing = content.get<DynamicGrid>();
  const float view = content.parent()->get<tv::RectTransform>()->size().y;
  // Cells fill the view: as many rows as the list's setting, the spacing taken off.
  EXPECT_NEAR(grid->cell_size.y,
              view / sizing->rows - sizing->spacerow + 2.0f * sizing->spacerow / sizing->rows, 0.01f);
  const float pitch = grid->cell_size.y + grid->spacing.y;
  EXPECT_NEAR(Top(content), pitch * 4.5f, 0.5f);
  // The current level's entry is wholly in view.
  tv::Rectangle list = content.parent()->get<tv::RectTransform>()->pixel_rect();
  tv::Rectangle entry = h.gm->_lms->FindLevelTransformByIndex(16)->get<tv::RectTransform>()->pixel_rect();
  EXPECT_GE(entry.min.y, list.min.y);
  EXPECT_LE(entry.max.y, list.max.y);

  // Opened again at the last level: the list ends at its last row, all of it in view.
  h.gm->_lui->CloseLevelsMenu();
  h.gm->CurrentLevel = 29;
  h.gm->_lui->OpenLevelsMenu();
  h.frames(30);
  tv::Rectangle last = h.gm->_lms->FindLevelTransformByIndex(29)->get<tv::RectTransform>()->pixel_rect();
  const float padding = grid->padding.bottom * content.get<tv::RectTransform>()->screen_group()->scale();
  EXPECT_NEAR(last.max.y, list.max.y - padding, 2) << "and no further";
}

TEST(DynamicGrid, TheLeaderboardOpensAtThePlayersRow) {
  GridHub h;
  Leaderboard& board = *h.gm->_lb;
  board.AllPlayers.assign(10, LeaderboardPlayer{});
  board.AllPlayers[6].LocalPlayer = true;
  tv::Node& content = *h.gm->CompletedCanvas->find("RightSide/PlayersList/Content");
  for (int i = 0; i < 10; ++i)
    h.engine().instantiate(BuildLeaderboardRow, &content, {}, 0, "Row" + std::to_string(i));
  h.gm->CompletedCanvas->set_active(true);
  h.gm->CompletedCanvas->get<tv::Animator>()->set_bool("OpenFinish", true);
  h.frames(40);
  auto* grid = content.get<tv::GridLayout>();
  const float pitch = grid->cell_size.y + grid->spacing.y;
  EXPECT_NEAR(Top(content), pitch * 3, 0.5f);
  // Shown again with the player last, the list ends at the player's row.
  h.gm->CompletedCanvas->set_active(false);
  board.AllPlayers[6].LocalPlayer = false;
  board.AllPlayers[9].LocalPlayer = true;
  h.gm->CompletedCanvas->set_active(true);
  h.gm->CompletedCanvas->get<tv::Animator>()->set_bool("OpenFinish", true);
  h.frames(40);
  tv::Rectangle list = content.parent()->get<tv::RectTransform>()->pixel_rect();
  tv::Rectangle mine = content.find_child("Row9")->get<tv::RectTransform>()->pixel_rect();
  EXPECT_NEAR(mine.max.y, list.max.y - grid->padding.bottom, 2);
}

TEST(DynamicGrid, AListThatCentresNothingIsSizedAndNeverScrolled) {
  tvtest::Headless h;
  h.empty_scene();
  add_modules(h.engine());
  tv::Node& screen = h.engine().instantiate(
      [](tv::Node& n) {
        n.add<tv::RectTransform>();
        tv::Node& c = ui::Screen(n, "Screen", 1);
        tv::Node& list = ui::Box(c, "List", {{0.5f, 0.5f}, {0, 0}, {400, 300}});
        tv::Node& content = ui::Fill(list, "Content");
        content.add<tv::GridLayout>();
        auto& sizing = content.add<DynamicGrid>();
        sizing.cols = 4;
        sizing.rows = 3;
        sizing.spacecol = 10;
        for (int i = 0; i < 20; ++i) ui::Box(content, "Entry" + std::to_string(i), {});
      },
      nullptr, {}, 0, "Root");
  h.frames(3);
  tv::Node& content = *screen.find("Screen/List/Content");
  EXPECT_NEAR(content.get<tv::GridLayout>()->cell_size.x, 400 / 4.0f - 10, 1e-3) << "sized";
  EXPECT_NEAR(content.get<tv::RectTransform>()->size().y, 500, 1e-3) << "five rows of 100, grown downwards";
  EXPECT_NEAR(content.get<tv::GridLayout>()->cell_size.y, 100, 1e-3);
  const float top = Top(content);
  screen.find("Screen")->set_active(false);
  h.frames(1);
  screen.find("Screen")->set_active(true);
  h.frames(3);
  EXPECT_EQ(Top(content), top) << "never scrolled";
  EXPECT_EQ(Top(content), 0);
}

}  // namespace
}  // namespace tolvane
