// The level list drawn offscreen with some levels played, one behind the advert lock and the rest
// locked, checked at a few pixels and saved (build folder, screenshots/level_list*.png) for a person
// to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "levels/level_catalogue.h"
#include "levels/levels_hub.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "screens/level_ui.h"

namespace tolvane {
namespace {

struct Rgb {
  int r, g, b;
};

class LevelListScreenshot : public ::testing::Test {
 protected:
  static std::filesystem::path shot(const char* name) {
    return std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots" / name;
  }
  // A pixel at a share of a node's rectangle (x from the left, y from the top).
  static Rgb pixel(tv::Engine& e, tv::Node& n, float sx, float sy) {
    tv::Rectangle r = n.get<tv::RectTransform>()->pixel_rect();
    std::uint32_t p = e.display().read_pixel(int(r.min.x + r.width() * sx), int(r.min.y + r.height() * sy));
    return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)};
  }
  static int brightness(Rgb c) { return (c.r + c.g + c.b) / 3; }
};

TEST_F(LevelListScreenshot, PlayedOpenAndLockedLevels) {
  std::vector<Level> catalogue = ShippedLevelCatalogue().levels;
  ASSERT_EQ(catalogue.size(), 30u);
  struct Played {
    int index, pickups, score;
    float time;
  } played[] = {
      {0, 3, 1840, 12.48f},  {1, 2, 2215, 15.02f}, {2, 3, 1975, 18.7f},  {3, 1, 2480, 22.31f},
      {4, 4, 3120, 19.996f}, {5, 0, 1260, 41.5f},  {7, 3, 2890, 27.05f}, {8, 5, 13340, 65.43f},
  };
  for (const Played& p : played) {
    Level& l = catalogue[p.index];
    l.Completed = true;
    l.ConfirmedPickups = p.pickups;
    l.BestScore = p.score;
    l.BestTime = p.time;
  }
  // Level 8 was opened early by level 6, so level 7 is still to be played; level 10 waits for its
  // advert.
  ASSERT_EQ(catalogue[7].UnlockedByLevels, std::vector<int>{5});
  ASSERT_TRUE(catalogue[9].HasToBeUnlocked);

  test::LevelsHub hub(catalogue, test::on_platform("android", [] { return true; }));
  hub.until_list_built();
  hub.gm->_lui->OpenLevelsMenu();
  hub.frames(30);
  tv::Engine& e = hub.engine();
  ASSERT_TRUE(e.display().save_png(shot("level_list.png")));

  Rgb open_colour = pixel(e, hub.entry(6), 0.5f, 0.5f);  // on its right side, the level's colour
  const tv::Color c = catalogue[6].LevelListColor;
  EXPECT_NEAR(open_colour.r, c.r * 255, 16);
  EXPECT_NEAR(open_colour.g, c.g * 255, 16);
  EXPECT_NEAR(open_colour.b, c.b * 255, 16);
  EXPECT_LT(brightness(pixel(e, hub.entry(10), 0.8f, 0.5f)), brightness(open_colour) - 80)
      << "locked is dark";
  EXPECT_GT(brightness(pixel(e, hub.entry(9), 0.8f, 0.5f)),
            brightness(pixel(e, hub.entry(10), 0.8f, 0.5f)) + 30)
      << "the advert lock is lighter than the full lock";
  tv::Node& first_star = *hub.entry(0).find("LeftSide/ActiveStars")->find_child("Star1");
  Rgb star = pixel(e, first_star, 0.5f, 0.45f);
  EXPECT_GT(star.r, 200);
  EXPECT_GT(star.g, 150);
  EXPECT_LT(star.b, 140) << "a lit star is gold";

  // The end of the list, after every level has been played.
  for (int i = 9; i < 30; ++i) {
    Level& l = hub.lms->AllLevels[i];
    l.Completed = true;
    l.Unlocked = true;  // its advert was watched, or there was none
    l.ConfirmedPickups = i % 4 + 4;
    l.BestScore = 2000 + 97 * i;
    l.BestTime = 20.0f + 1.37f * static_cast<float>(i);
    hub.lms->SetUpLevel(false, nullptr, i, true);
  }
  hub.lms->RefreshUnlockedLevels();
  auto* scroll = hub.lms->LevelsContent()->parent()->get<tv::ScrollView>();
  ASSERT_NE(scroll, nullptr);
  scroll->set_normalized_position({0, 0});
  hub.frames(10);
  ASSERT_TRUE(e.display().save_png(shot("level_list_end.png")));
  tv::Rectangle view = hub.lms->LevelsContent()->parent()->get<tv::RectTransform>()->pixel_rect();
  tv::Rectangle last = hub.entry(29).get<tv::RectTransform>()->pixel_rect();
  EXPECT_LE(last.max.y, view.max.y + 1) << "the final level scrolls into view";
  EXPECT_GE(last.min.y, view.min.y - 1);
}

}  // namespace
}  // namespace tolvane
