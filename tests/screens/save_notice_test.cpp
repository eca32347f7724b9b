// The save notices over a level with a popup open, on the real engine at real window sizes.
#include "screens/save_notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/scenes.h"
#include "hub/game_manager.h"
#include "levels/levels_manager.h"
#include "platform/log.h"
#include "platform/ui/rect_transform.h"
#include "screens/popups_manager.h"
#include "support/headless.h"
#include "support/levels.h"

namespace tolvane {
namespace {

// The comparisons are strict, so rectangles that merely share an edge do not count: one ending at
// x = 100 beside one starting at x = 100 gives 100 < 100, which is false.
bool overlap(const tv::Rectangle& a, const tv::Rectangle& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

TEST(SaveNotice, NoticesKeepClearOfAnOpenPopupsBoxAndButtons) {
  struct Case {
    int width, height;
    const char* popup;
  } cases[] = {
      {1920, 1080, "daily"},        {1280, 720, "daily"}, {800, 600, "daily"},
      {1920, 1080, "confirmation"}, {1280, 720, "rate"},
  };
  // Each pass resets the hub before it builds its own engine, because the window size is fixed by
  // the options the engine is made with.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.popup);
    tvtest::reset_hub();
    tvtest::HeadlessOptions options;
    options.width = c.width;
    options.height = c.height;
    tvtest::Headless h(options);
    tv::Engine& e = h.engine();
    add_modules(e);
    GameManager* gm = tvtest::start_with_levels(h, 2);
    ASSERT_TRUE(tvtest::open_level(h, 1));
    tv::LogCapture log;
    log.set_quiet(true);
    // Saving fails (a folder stands where the file goes) and a file was found damaged: both notices.
    std::filesystem::create_directories(h.data_dir() / "LevelsData.qz" / "in-the-way");
    // The blocking folder is made only once the level is open, so the start-up runs undisturbed
    // and this save is the one that meets it.
    gm->_lms->SaveLevels();
    gm->node().get<SaveNotice>()->TellUnreadable("replays/level1.tvreplay");
    // SpawnPopup hands back a routine that runs over later frames, so the popup can be looked up
    // only after the wait below.
    gm->_ppm->start_routine(gm->_ppm->SpawnPopup(c.popup, "", "", 0));
    h.frames(90);  // the popup has popped up

    tv::Node* popup = gm->_ppm->CurrentPopup.get();
    ASSERT_TRUE(popup);
    tv::Node* box = popup->find_child("Placeholder");
    ASSERT_TRUE(box);
    // The box comes first, then its visible direct children, since a button may stick out past the
    // box's edge and would be missed by testing the box alone.
    std::vector<tv::Rectangle> keep_clear{box->get<tv::RectTransform>()->pixel_rect()};
    for (size_t i = 0; i < box->child_count(); ++i)
      if (auto* rect = box->child(i).get<tv::RectTransform>(); rect && box->child(i).active_in_hierarchy())
        keep_clear.push_back(rect->pixel_rect());

    const std::string shown = gm->node().get<SaveNotice>()->Shown();
    EXPECT_NE(shown.find("cannot be saved"), std::string::npos) << shown;
    EXPECT_NE(shown.find("level1.tvreplay"), std::string::npos) << shown;
    tv::Node* screen = gm->node().find("SaveNoticeCanvas");
    ASSERT_TRUE(screen);
    const tv::Rectangle window{{0, 0}, {float(c.width), float(c.height)}};
    for (const char* name : {"Notice", "Unreadable"}) {
      tv::Node* panel = screen->find_child(name);
      // This has to be an ASSERT: the panel is dereferenced next, and a hidden panel would pass
      // the overlap checks without proving anything.
      ASSERT_TRUE(panel && panel->active_in_hierarchy()) << name;
      const tv::Rectangle r = panel->get<tv::RectTransform>()->pixel_rect();
      // The rectangles are axis-aligned, so two opposite corners inside the window put the whole
      // panel inside.
      EXPECT_TRUE(window.contains(r.min) && window.contains(r.max)) << name << " is on screen";
      for (const tv::Rectangle& k : keep_clear) EXPECT_FALSE(overlap(r, k)) << name << " covers the popup";
    }
  }
}

}  // namespace
}  // namespace tolvane
