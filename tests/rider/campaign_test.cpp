// The whole campaign in one run, from a fresh data folder: each level's known line drawn through
// the real input layer, the ride, the reward chest collected and CONTINUE tapped on to the next
// level, as a player going straight through would, until the ending screen. By then every level
// is completed, every accessory of the chests has dropped and every colour of a pickup is owned.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>

#include "levels/level_file.h"
#include "levels/levels_manager.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "rider/replay.h"
#include "screens/popups_manager.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane::test {
namespace {

TEST(Campaign, EveryLevelInTurnToTheEndingScreen) {
  const auto started = std::chrono::steady_clock::now();
  ReplayGame g(kShippedLevels);
  tv::Engine& e = g.engine();
  auto in_level = [&](int n) {
    tv::Scene* s = e.scenes().active_scene();
    return s && s->name() == "level " + std::to_string(n) && e.find_by_tag("LevelManager");
  };
  // A tap on a shown widget: pointer down and up on its middle.
  auto tap = [&](tv::Node* n) {
    if (!n || !n->active_in_hierarchy()) return false;
    tv::Rectangle r = n->get<tv::RectTransform>()->pixel_rect();
    e.input().pointer_down(r.center());
    g.frames();
    e.input().pointer_up(r.center());
    g.frames();
    return true;
  };

  ASSERT_TRUE(g.open(1));
  for (int n = 1; n <= kShippedLevels; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    ASSERT_TRUE(g.frames_until([&] { return in_level(n) && g.gm->LevelState == "drawing"; }));
    g.frames(2);
    std::string error;
    std::optional<test::LevelSolution> s = LoadSolution(n, error);
    ASSERT_TRUE(s) << error;
    // The level with too little material at first: a short ride for the pickup half-way, retry,
    // and the whole line in place of the short one.
    if (std::optional<test::LevelSolution> first = LoadSolution(n, error, "first_ride")) {
      g.draw(first->strokes);
      ASSERT_EQ(g.ride(*first), -1) << "the first ride finished";
      ASSERT_TRUE(g.restart());
      e.input().button_down("Clear");
      g.frames();
      e.input().button_up("Clear");
      g.frames();
    }
    g.draw(s->strokes);
    ASSERT_GE(g.ride(*s), 0) << "the chest was not reached";
    if (n == kFinalLevelNumber) {
      EXPECT_TRUE(g.frames_until([&] { return g.gm->EndingCanvas->active_self(); }));
      tv::Node* subtitle = g.gm->EndingCanvas->find("Panel/Subtitle");
      ASSERT_TRUE(subtitle && subtitle->get<tv::TextWidget>());
      EXPECT_TRUE(subtitle->get<tv::TextWidget>()->text.starts_with("Every level is done"));
      break;
    }
    tv::Node* completed = g.gm->CompletedCanvas;
    ASSERT_TRUE(g.frames_until([&] { return completed->active_self(); }));
    g.frames(60);  // the screen's opening
    // Popups offered after a good run sit over the screen: Back closes them, as it would for a
    // player, before the chest is collected and the way goes on.
    for (int tries = 0; tries < 4 && !in_level(n + 1); ++tries) {
      if (g.gm->_ppm && g.gm->_ppm->PopupShown()) {
        e.input().button_down("Back");
        g.frames();
        e.input().button_up("Back");
        g.frames(40);
      }
      if (tries == 0) tap(completed->find("LeftSide/AccessoriesDrop/Collect"));
      g.frames(10);
      tap(completed->find("RightSide/Continue"));
      g.frames_until([&] { return in_level(n + 1); }, 240);
    }
    ASSERT_TRUE(in_level(n + 1)) << "CONTINUE did not lead on";
  }

  const std::vector<Level>& levels = g.gm->_lms->AllLevels;
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_TRUE(levels[i].Completed) << "level " << i + 1;
  ShopManager& shop = *g.gm->_sm;
  if (!shop.AccessoriesLoaded()) shop.LoadAccessories();
  for (const Level& l : levels)
    for (const std::string& a : l.AccessoriesDrop) {
      int i = Accessories::GetIndexByName(a);
      EXPECT_TRUE(i >= 0 && shop.AccessoriesUnlockedData[static_cast<size_t>(i)]) << a << " never dropped";
    }
  if (shop.ColorsData.empty()) shop.LoadColors();
  for (int n = 1; n <= kShippedLevels; ++n) {
    std::ifstream in(LevelFilePath(n));
    nlohmann::json level = nlohmann::json::parse(in, nullptr, false);
    for (const auto& o : level["objects"])
      if (o.value("type", "") == "color_pickup") {
        int c = Colors::GetColorIndexByName(o.value("color", ""));
        EXPECT_TRUE(c >= 0 && shop.ColorsData[static_cast<size_t>(c)])
            << o.value("color", "") << " of level " << n;
      }
  }
  std::printf("the campaign took %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace
}  // namespace tolvane::test
