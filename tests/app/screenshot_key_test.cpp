// F12 saves the frame as a PNG into the data folder's screenshots/, named by date and time, and a
// short note says so for a few seconds.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "platform/render/screenshot_note.h"
#include "support/game.h"

namespace {

namespace fs = std::filesystem;

void press_f12() {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_F12;
  e.key.keysym.scancode = SDL_SCANCODE_F12;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

std::vector<fs::path> shots(const fs::path& data) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(data / "screenshots", ec)) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ScreenshotKey, F12SavesADatedPngAndShowsANoteForAWhile) {
  tvtest::Game g;
  g.frames(30);
  auto* note = g.engine().module<tv::ScreenshotNote>();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text(), "");

  press_f12();
  g.frames(1);
  press_f12();  // a second one in the same second keeps the first
  g.frames(1);
  std::vector<fs::path> files = shots(g.headless().data_dir());
  ASSERT_EQ(files.size(), 2u);
  const std::regex dated(R"(tolvane_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(_\d+)?\.png)");
  for (const fs::path& f : files) {
    EXPECT_TRUE(std::regex_match(f.filename().string(), dated)) << f;
    SDL_Surface* png = IMG_Load(f.c_str());
    ASSERT_TRUE(png) << IMG_GetError();
    EXPECT_EQ(png->w, 1920);
    EXPECT_EQ(png->h, 1080);
    SDL_FreeSurface(png);
  }
  EXPECT_EQ(note->text(),
            "Screenshot saved: screenshots/" + g.engine().last_screenshot().filename().string());

  g.frames(static_cast<int>(tv::ScreenshotNote::kSeconds * 60) + 5);
  EXPECT_EQ(note->text(), "");
}

TEST(ScreenshotKey, AnUnwritableFolderLeavesTheGameRunning) {
  tvtest::Game g;
  g.frames(5);
  // A file where the folder should be.
  std::ofstream(g.headless().data_dir() / "screenshots") << "not a folder";
  press_f12();
  g.frames(2);
  EXPECT_TRUE(g.engine().last_screenshot().empty());
  EXPECT_EQ(g.engine().module<tv::ScreenshotNote>()->text(), "");
}

}  // namespace
