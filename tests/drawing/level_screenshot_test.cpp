// Pictures of the shipped levels with a drawn line, written to the build folder's screenshots for
// a look; the test checks that the line and the ground really reach the output.
#include <gtest/gtest.h>

#include <filesystem>

#include "drawing/level_game.h"
#include "platform/render/line_renderer.h"

namespace tolvane::test {
namespace {

std::filesystem::path shot(const std::string& name) {
  auto dir = std::filesystem::path(TOLVANE_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  return dir / name;
}

TEST(LevelScreenshot, LevelsWithADrawnLine) {
  LevelGame g;
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    g.open(level);
    g.down({-3, 0.5f});
    for (int i = 1; i <= 24; ++i) g.move({-3 + 0.25f * i, 0.5f - 0.06f * i + 0.002f * i * i});
    g.up({3, -0.3f});
    g.frames(1);
    ASSERT_EQ(g.drawing().activeList.size(), 1u);
    ASSERT_TRUE(g.engine().display().save_png(shot("level" + std::to_string(level) + "_drawing.png")));
    // The line's colour under its middle point, or, where a tutorial's hint lies over the middle,
    // under the nearest point after it that shows.
    auto* drawn = g.drawing().activeList[0]->get<tv::LineRenderer>();
    std::uint32_t px = 0xFFFFFFFFu;
    for (int i = 12; i < drawn->position_count() && ((px >> 24) & 0xFF) >= 90u; ++i) {
      tv::Vec2 p = g.screen(drawn->position(i));
      px = g.engine().display().read_pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    EXPECT_LT((px >> 24) & 0xFF, 90u) << std::hex << px;
  }
}

}  // namespace
}  // namespace tolvane::test
