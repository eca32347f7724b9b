/*
 * Sends the back key, and in places Pause, to the game's hub in different states and checks the
 * single effect of each press: close a popup, leave the shop, ask before quitting, pause a ride,
 * or nothing. Each case builds a fresh PopupsHub, sets LevelState or opens a screen, presses, then
 * reads the popup shown, the state and quitting(). Presses meant to count separately need frames
 * between them, because a second one straight after the first is ignored.
 */
#include <gtest/gtest.h>

#include "game/preference_keys.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "screens/popups_hub.h"

namespace tolvane {
namespace {

using test::PopupsHub;

TEST(BackKey, ClosesAPopupOverTheShopBeforeTheShop) {
  PopupsHub hub;
  hub.gm->_lui->OpenShop();
  hub.spawn("info");
  hub.frames(1);
  ASSERT_EQ(hub.shown(), "info");
  hub.back_key();
  hub.close_and_wait();
  EXPECT_EQ(hub.shown(), "");
  EXPECT_EQ(hub.gm->LevelState, "shop");
  hub.frames(2);
  hub.back_key();
  EXPECT_EQ(hub.gm->LevelState, "drawing");
  EXPECT_FALSE(hub.engine().quitting());
}

TEST(BackKey, AsksOnceWhileDrawingAndQuitsOnTheSecondPress) {
  PopupsHub hub;
  hub.gm->LevelState = "drawing";
  hub.back_key();
  ASSERT_EQ(hub.shown(), "confirmation");
  EXPECT_TRUE(hub.back->ExitPressed);
  EXPECT_EQ(hub.pm->CurrentPopup->find("Placeholder/Info")->get<tv::TextWidget>()->text,
            "Are you sure you want to quit the game?");
  EXPECT_FALSE(hub.engine().quitting());
  hub.back_key();
  EXPECT_FALSE(hub.engine().quitting()) << "a second press at once is taken for a double press";
  EXPECT_EQ(hub.shown(), "confirmation");

  // Twenty frames carry the clock past the double-press guard. The score then gives the
  // preferences an unsaved change, without which dirty() could be false even if quitting wrote
  // nothing.
  hub.frames(20);
  Set(hub.engine().prefs(), keys::TotalScore, 77);
  hub.back_key();
  EXPECT_TRUE(hub.engine().quitting());
  EXPECT_FALSE(hub.engine().prefs().dirty()) << "the preferences are written before quitting";
}

TEST(BackKey, QuitQuestionAnsweredBothWays) {
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "quit" : "cancel");
    PopupsHub hub;
    hub.gm->LevelState = "drawing";
    hub.back_key();
    ASSERT_EQ(hub.shown(), "confirmation");
    hub.press(confirm ? "Placeholder/FunctionButton" : "Placeholder/Close");
    hub.close_and_wait();
    EXPECT_EQ(hub.engine().quitting(), confirm);
    // Cancelling has to clear ExitPressed, or the next press would count as the second one and
    // quit instead of asking.
    EXPECT_EQ(hub.back->ExitPressed, confirm);
    if (confirm) continue;
    EXPECT_EQ(hub.shown(), "");
    hub.back_key();
    EXPECT_EQ(hub.shown(), "confirmation") << "the question can be asked again";
    EXPECT_FALSE(hub.engine().quitting());
  }
}

TEST(BackKey, PausesAndResumesTheRideAsPDoes) {
  for (const char* key : {"Back", "Pause"}) {
    SCOPED_TRACE(key);
    PopupsHub hub;
    tv::Engine& e = hub.engine();
    hub.gm->LevelState = "playing";
    // Half speed rather than 1, so that a resume which simply set the scale to 1 would be caught.
    e.clock().set_time_scale(0.5f);  // as in a slow-motion zone
    auto press = [&] {
      e.input().button_down(key);
      hub.frames(1);
      e.input().button_up(key);
      hub.frames(1);
    };
    press();
    EXPECT_TRUE(hub.gm->Paused);
    EXPECT_TRUE(hub.gm->PauseCanvas->active_self());
    EXPECT_EQ(e.clock().time_scale(), 0.0f);
    press();
    EXPECT_FALSE(hub.gm->Paused);
    EXPECT_FALSE(hub.gm->PauseCanvas->active_self());
    EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.5f);
    EXPECT_EQ(hub.shown(), "") << "no quit question while riding";
    EXPECT_FALSE(e.quitting());
  }
}

TEST(BackKey, DoesNothingAfterTheFinishOrWhileLoadingAndLeadsFromTheResultsToTheLevels) {
  for (const char* state : {"completed", "loading"}) {
    SCOPED_TRACE(state);
    PopupsHub hub;
    hub.gm->LevelState = state;
    hub.back_key();
    hub.engine().input().button_down("Pause");
    hub.frames(1);
    EXPECT_EQ(hub.shown(), "");
    EXPECT_FALSE(hub.gm->Paused);
    EXPECT_FALSE(hub.engine().quitting());
    EXPECT_EQ(hub.gm->LevelState, state) << "nothing before the results show";
  }
  PopupsHub hub;
  hub.gm->LevelState = "completed";
  // The state is the same as in the loop above; the visible results canvas alone makes the key
  // act.
  hub.gm->CompletedCanvas->set_active(true);
  hub.back_key();
  EXPECT_EQ(hub.gm->LevelState, "levels");
  hub.frames(20);
  hub.back_key();
  EXPECT_EQ(hub.gm->LevelState, "completed") << "and back to the results";
  EXPECT_FALSE(hub.engine().quitting());
}

}  // namespace
}  // namespace tolvane
