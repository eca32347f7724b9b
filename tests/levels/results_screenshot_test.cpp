// The completed screen and the ending screen drawn offscreen over a real level, checked at a few
// pixels and saved (build folder, screenshots/results_*.png) for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "levels/results_game.h"
#include "online/leaderboard.h"
#include "platform/ui/rect_transform.h"

namespace tolvane {
namespace {

using test::ResultsGame;

struct Rgb {
  int r, g, b;
};

std::filesystem::path shot(const char* name) {
  return std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots" / name;
}

// A pixel at a share of a node's rectangle (x from the left, y from the top).
Rgb pixel(tv::Engine& e, tv::Node& n, float sx, float sy) {
  tv::Rectangle r = n.get<tv::RectTransform>()->pixel_rect();
  std::uint32_t p = e.display().read_pixel(int(r.min.x + r.width() * sx), int(r.min.y + r.height() * sy));
  return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)};
}

bool gold(Rgb c) {
  return c.r > 200 && c.g > 150 && c.b < 140;
}

void complete(ResultsGame& g, int score, float seconds) {
  // As at the end of a ride: the riding controls are up, the drawing tools are gone.
  g.gm->DrawingCanvas->set_active(false);
  g.gm->GameplayCanvas->set_active(true);
  LevelManager& lm = g.lm();
  lm.Score = score;
  lm.StartTime = static_cast<float>(g.engine().clock().game_time()) - seconds;
  g.gm->LevelState = "completed";
  lm.GameOver();
}

TEST(ResultsScreenshot, CompletedWithTwoStarsANewBestAndTheChest) {
  ResultsGame g({"linux", false});
  g.open(1);
  GameManager& gm = *g.gm;
  Level& l = g.level(0);
  l.AccessoriesDrop = {"cap", "beanie", "helmet"};
  l.ConfirmedPickups = 2;
  g.lm().Star1Threshold = 1;
  g.lm().Star2Threshold = 2;
  g.lm().Star3Threshold = 3;
  if (gm._lb)
    gm._lb->AllPlayers = {{"Mira", 3120, 21.4f, "Avatar2", false},
                          {"Ada Lovelace the", 2210, 30.02f, "Avatar5", false},  // a name cut short
                          {"Ada", 1980, 26.7f, "Avatar7", false},
                          {"Theo", 1460, 41.5f, "Avatar3", false}};
  complete(g, 2480, 24.31f);
  g.frames(90);  // the screen's opening and the stars' pops
  tv::Engine& e = g.engine();
  ASSERT_TRUE(e.display().save_png(shot("results_completed.png")));

  tv::Node* stars = gm.CompletedCanvas->find("LeftSide/ScoreBlock/StarsHolder");
  tv::Node* slots = gm.CompletedCanvas->find("LeftSide/ScoreBlock/StarSlots");
  EXPECT_TRUE(gold(pixel(e, *stars->find_child("Star1"), 0.5f, 0.55f))) << "a lit star is gold";
  EXPECT_TRUE(gold(pixel(e, *stars->find_child("Star2"), 0.5f, 0.55f)));
  EXPECT_FALSE(gold(pixel(e, *slots->find_child("Slot3"), 0.5f, 0.55f))) << "the third stays dark";
  tv::Rectangle drop =
      gm.CompletedCanvas->find("LeftSide/AccessoriesDrop")->get<tv::RectTransform>()->pixel_rect();
  tv::Rectangle block_best =
      gm.CompletedCanvas->find("LeftSide/ScoreBlock/Best")->get<tv::RectTransform>()->pixel_rect();
  EXPECT_GT(drop.min.y, block_best.max.y)
      << "the chest sits below the score, not over it";  // y grows downwards
  // The results cover the world, where the rider would go on rolling: around and between the
  // panels only the backdrop shows.
  tv::Node& backdrop = *gm.CompletedCanvas->find("Backdrop");
  Rgb cover = pixel(e, backdrop, 0.02f, 0.02f);
  for (auto [sx, sy] :
       {std::pair{0.518f, 0.5f}, std::pair{0.518f, 0.9f}, std::pair{0.98f, 0.6f}, std::pair{0.02f, 0.97f}}) {
    Rgb c = pixel(e, backdrop, sx, sy);
    EXPECT_TRUE(c.r == cover.r && c.g == cover.g && c.b == cover.b)
        << sx << "," << sy << ": " << c.r << " " << c.g << " " << c.b;
  }
  EXPECT_LT(cover.r + cover.g + cover.b, 3 * 110) << "a dark backdrop";
}

TEST(ResultsScreenshot, CompletedWithAllStarsAndNoChest) {
  ResultsGame g({"linux", false});
  g.open(1);
  GameManager& gm = *g.gm;
  g.level(0).AccessoriesDrop.clear();
  g.level(0).ConfirmedPickups = 3;
  g.lm().Star1Threshold = 1;
  g.lm().Star2Threshold = 2;
  g.lm().Star3Threshold = 3;
  complete(g, 1975, 18.7f);
  g.frames(90);
  tv::Engine& e = g.engine();
  ASSERT_TRUE(e.display().save_png(shot("results_completed_no_chest.png")));
  EXPECT_TRUE(
      gold(pixel(e, *gm.CompletedCanvas->find("LeftSide/ScoreBlock/StarsHolder/Star3"), 0.5f, 0.55f)));
  tv::Rectangle panel = gm.CompletedCanvas->find("LeftSide")->get<tv::RectTransform>()->pixel_rect();
  tv::Rectangle best =
      gm.CompletedCanvas->find("LeftSide/ScoreBlock/Best")->get<tv::RectTransform>()->pixel_rect();
  EXPECT_LT(best.max.y, panel.max.y) << "the lowered score block stays inside its panel";
}

TEST(ResultsScreenshot, TheEnding) {
  ResultsGame g({"linux", false});
  g.open(1);
  GameManager& gm = *g.gm;
  gm.CurrentLevel = static_cast<int>(gm._lms->AllLevels.size()) - 1;
  g.lm().FinalLevel = true;
  complete(g, 5000, 60);
  g.frames(60);
  tv::Engine& e = g.engine();
  ASSERT_TRUE(e.display().save_png(shot("results_ending.png")));
  EXPECT_TRUE(gold(pixel(e, *gm.EndingCanvas->find("Panel/Trophy"), 0.5f, 0.3f))) << "the trophy is gold";
}

}  // namespace
}  // namespace tolvane
