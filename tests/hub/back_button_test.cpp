#include <gtest/gtest.h>

#include "hub/preference_keys.h"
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
    EXPECT_EQ(hub.back->ExitPressed, confirm);
    if (confirm) continue;
    EXPECT_EQ(hub.shown(), "");
    hub.back_key();
    EXPECT_EQ(hub.shown(), "confirmation") << "the question can be asked again";
    EXPECT_FALSE(hub.engine().quitting());
  }
}

TEST(BackKey, DoesNothingWhilePlaying) {
  PopupsHub hub;
  hub.gm->LevelState = "playing";
  hub.back_key();
  EXPECT_EQ(hub.shown(), "");
  EXPECT_FALSE(hub.engine().quitting());
}

}  // namespace
}  // namespace tolvane
