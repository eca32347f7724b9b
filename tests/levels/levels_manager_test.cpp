// The level catalogue on the hub: progress in and out of "/LevelsData.qz", the level list with its
// locks, stars, bests and final entry, the advert gate, and a tap on an entry opening its level.
#include <gtest/gtest.h>

#include "game/save_files.h"
#include "game/ui_kit.h"
#include "levels/level_catalogue.h"
#include "levels/levels_hub.h"
#include "platform/log.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "support/temp_folder.h"

namespace tolvane {
namespace {

using test::HubOptions;
using test::LevelsHub;
using test::small_catalogue;

// Builds a two-point stroke from (x, 0) to (x + 1, 0.5). Different x and distance values make
// strokes compare unequal, so a test can tell whose line ended up in which level.
Line line(float x, int distance) {
  return Line{std::vector<tv::Vec2>{{x, 0}, {x + 1, 0.5f}}, distance};
}

std::string text_of(tv::Node& entry, const char* path) {
  tv::Node* n = entry.find(path);
  return n && n->get<tv::TextWidget>() ? n->get<tv::TextWidget>()->text : "<none>";
}

// An entry without a button counts as not clickable.
bool clickable(tv::Node& entry) {
  return ui::ButtonOf(entry) && ui::ButtonOf(entry)->interactable;
}

// Counts by each star's own active flag, not by its parents', so the result holds while the levels
// menu is still closed. A missing star holder counts as 0.
int stars_lit(tv::Node& entry) {
  int lit = 0;
  tv::Node* stars = entry.find("LeftSide/ActiveStars");
  for (size_t k = 0; stars && k < stars->child_count(); ++k) lit += stars->child(k).active_self();
  return lit;
}

TEST(LevelsManager, FirstStartWithoutFilesShowsOnlyTheFirstLevelOpen) {
  LevelsHub hub(small_catalogue(4));
  // The hub's constructor steps its single frame before the manager exists, so no frame has run
  // with the manager yet.
  EXPECT_FALSE(hub.lms->LevelsSpawned()) << "the list waits for two frames";
  hub.until_list_built();
  ASSERT_TRUE(hub.lms->LevelsSpawned());

  tv::Node* content = hub.lms->LevelsContent();
  ASSERT_NE(content, nullptr);
  ASSERT_EQ(content->child_count(), 4u);
  for (int i = 0; i < 4; ++i) {
    tv::Node& e = hub.entry(i);
    EXPECT_EQ(e.name(), "Level" + std::to_string(i + 1));
    EXPECT_EQ(text_of(e, "LeftSide/LevelNr"), std::to_string(i + 1));
    EXPECT_EQ(stars_lit(e), 0);
    // Level 1 has no level before it and is open. The others wait for an uncompleted predecessor,
    // which is what LockedOverlay1 shows; LockedOverlay2 belongs to the advert lock, which this
    // catalogue does not ask for.
    EXPECT_EQ(clickable(e), i == 0) << i;
    EXPECT_EQ(hub.shown(i, "LockedOverlay1"), i != 0) << i;
    EXPECT_FALSE(hub.shown(i, "LockedOverlay2")) << i;
    EXPECT_EQ(hub.entry(i).find("BackgroundRight/Background")->get<tv::Graphic>()->color,
              hub.lms->AllLevels[i].LevelListColor);
    const Level& l = hub.lms->AllLevels[i];
    EXPECT_EQ(l.BestScore, 0);
    EXPECT_EQ(l.BestTime, 0);
    EXPECT_FALSE(l.Completed);
    EXPECT_TRUE(l.LevelLines.empty());
    EXPECT_TRUE(l.MaterialInfo.empty());
  }
  // Not finished yet: no best to show, open or not.
  for (int i : {0, 1}) {
    // Entry 0 is open and entry 1 locked, so both states are covered by the dash.
    EXPECT_EQ(text_of(hub.entry(i), "RightSide/ScoreHolder/Score"), "–") << i;
    EXPECT_EQ(text_of(hub.entry(i), "RightSide/TimeHolder/Time"), "–") << i;
  }
  // The previous level is added once, when the list is built.
  EXPECT_EQ(hub.lms->AllLevels[2].UnlockedByLevels, std::vector<int>{1});
  // UnlockedByLevels holds indices from 0: index 2 gets {1}, while index 0 has no predecessor to
  // add.
  EXPECT_TRUE(hub.lms->AllLevels[0].UnlockedByLevels.empty());
  EXPECT_FALSE(hub.engine().data().exists(kLevelsFile)) << "nothing is written before anything changes";
}

TEST(LevelsManager, TakesTheShippedCatalogueWhenGivenNone) {
  tvtest::Headless h;
  h.empty_scene();
  // The manager is added to a bare node because LevelsHub always hands it a catalogue. It must
  // fill its list on being added, as no frame is run before the check.
  auto& lms = h.engine().create_node("hub").add<LevelsManager>();
  EXPECT_EQ(lms.AllLevels.size(), ShippedLevelCatalogue().levels.size());
  EXPECT_EQ(lms.AllLevels.size(), 30u);
}

TEST(LevelsManager, LoadsProgressButNeverDesignValuesAndKeepsWhatTheCatalogueLacks) {
  tvtest::TempFolder dir;
  SavedLevels saved(5);
  // The values are positional and must follow the field order of LevelData: score, time and
  // completed come first, then after one more flag the pickups, the lines and the material flags.
  saved[0] = LevelData{1200,
                       31.5f,
                       true,
                       false,
                       3,
                       std::vector<std::optional<Line>>{line(1, 4)},
                       std::vector<bool>{true, false},
                       std::nullopt};
  saved[1] = std::nullopt;  // no progress for level 2
  saved[2] = LevelData{};
  saved[2]->Unlocked = true;
  // Slot 3 stays empty while slot 4 gets data, so both kinds of surplus slot have to survive the
  // later save.
  saved[4] = LevelData{};  // beyond the three-level catalogue
  saved[4]->BestScore = 77;
  // The file has to be on disk before the hub is built, because progress is read during its
  // construction.
  ASSERT_TRUE(save_levels(tv::DataFolder(dir.path()), saved));

  std::vector<Level> catalogue = small_catalogue(3);
  catalogue[0].DefaultMaterial = 250;
  // Capturing starts before the hub exists, since the message about the differing level counts is
  // logged while it is being built.
  tv::LogCapture log;
  log.set_quiet(true);
  LevelsHub hub(catalogue, test::with_data(dir.path()));
  // No frame is stepped here: loaded progress is in the catalogue as soon as the constructor
  // returns, well before the list is built.
  const Level& a = hub.lms->AllLevels[0];
  EXPECT_EQ(a.BestScore, 1200);
  EXPECT_FLOAT_EQ(a.BestTime, 31.5f);
  EXPECT_TRUE(a.Completed);
  EXPECT_EQ(a.ConfirmedPickups, 3);
  EXPECT_EQ(a.LevelLines, std::vector<Line>{line(1, 4)});
  EXPECT_EQ(a.MaterialInfo, (std::vector<bool>{true, false}));
  EXPECT_EQ(a.DefaultMaterial, 250) << "design values come from the catalogue";
  EXPECT_FALSE(hub.lms->AllLevels[1].Completed);
  EXPECT_TRUE(hub.lms->AllLevels[2].Unlocked);
  EXPECT_EQ(log.count("LevelsData.qz holds 5 levels and the catalogue 3"), 1);

  // A save writes the catalogue's levels and hands the two it lacks back unchanged.
  hub.lms->SaveLevels();
  // Read back from the data folder rather than from the manager, so the check covers what was
  // really written.
  std::optional<SavedLevels> again = load_levels(hub.engine().data());
  ASSERT_TRUE(again && again->size() == 5u);
  EXPECT_EQ((*again)[0]->BestScore, 1200);
  EXPECT_FALSE((*again)[3].has_value());
  EXPECT_EQ((*again)[4]->BestScore, 77);
}

TEST(LevelsManager, SavingWhileALevelIsPlayedWritesItsDrawingAndKeepsTheOtherLevelsLines) {
  tvtest::TempFolder dir;
  SavedLevels saved(4);
  for (int i = 0; i < 4; ++i) {
    saved[i] = LevelData{};
    // Level i stores line(i, 10 + i), so index 2 holds line(2, 12) and a line saved under the
    // wrong level would not match.
    saved[i]->LevelLines = std::vector<std::optional<Line>>{line(static_cast<float>(i), 10 + i)};
  }
  ASSERT_TRUE(save_levels(tv::DataFolder(dir.path()), saved));

  LevelsHub hub(small_catalogue(4), test::with_data(dir.path()));
  // CurrentLevel counts from 0, so this is the third level.
  hub.gm->CurrentLevel = 2;
  // Without a drawing the stored lines of the current level are written as they are.
  hub.lms->SaveLevels();
  EXPECT_EQ(*(*load_levels(hub.engine().data()))[2]->LevelLines,
            std::vector<std::optional<Line>>{line(2, 12)});

  std::vector<Line> drawing{line(7, 3), line(8, 5)};
  // The callback refers to the local vector, so clearing that vector later changes what the next
  // save receives without setting the callback again.
  hub.lms->CurrentDrawingLines = [&] { return drawing; };
  hub.lms->SaveLevels();
  std::optional<SavedLevels> written = load_levels(hub.engine().data());
  ASSERT_TRUE(written && written->size() == 4u);
  for (int i = 0; i < 4; ++i) {
    std::vector<std::optional<Line>> expected =
        i == 2 ? std::vector<std::optional<Line>>{drawing[0], drawing[1]}
               : std::vector<std::optional<Line>>{line(static_cast<float>(i), 10 + i)};
    EXPECT_EQ(*(*written)[i]->LevelLines, expected) << "level " << i + 1;
    EXPECT_FALSE((*written)[i]->ColorsInfo.has_value());
  }
  // Saving also puts the drawing into the catalogue in memory, not just into the file.
  EXPECT_EQ(hub.lms->AllLevels[2].LevelLines, drawing);

  // A cleared drawing saves no lines.
  drawing.clear();
  hub.lms->SaveLevels();
  // The stored list is present but empty. Falling back to the earlier lines, as happens without a
  // drawing callback, would bring the erased drawing back.
  EXPECT_TRUE((*load_levels(hub.engine().data()))[2]->LevelLines->empty());
}

TEST(LevelsManager, StarsCountByThresholdOnlyOnceCompleted) {
  struct Case {
    bool completed;
    int pickups;
    int stars;
  } cases[] = {
      {false, 9, 0}, {true, 0, 0}, {true, 1, 1}, {true, 2, 2}, {true, 3, 3}, {true, 8, 3},
  };
  // Six levels for the table's cases and a seventh for thresholds of 0. With thresholds 1, 2 and
  // 3, two pickups give two stars and eight still give three, but nine give none until the level
  // is completed.
  std::vector<Level> catalogue = small_catalogue(7);
  for (size_t i = 0; i < std::size(cases); ++i) {
    catalogue[i].Completed = cases[i].completed;
    catalogue[i].ConfirmedPickups = cases[i].pickups;
  }
  // One with every threshold at 0: completing it earns all three.
  catalogue[6].Star1Threshold = catalogue[6].Star2Threshold = catalogue[6].Star3Threshold = 0;
  catalogue[6].Completed = true;
  LevelsHub hub(catalogue);
  hub.until_list_built();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(hub.lms->StarsGotAmount(static_cast<int>(i)), cases[i].stars) << i;
    EXPECT_EQ(stars_lit(hub.entry(static_cast<int>(i))), cases[i].stars) << i;
  }
  EXPECT_EQ(hub.lms->StarsGotAmount(6), 3);

  // Stars are only ever switched on when an entry is redrawn.
  hub.lms->AllLevels[3].ConfirmedPickups = 0;
  hub.lms->SetUpLevel(false, nullptr, 3, false);
  // Entry 3 was built with two pickups and so two lit stars. Its pickups now earn none, yet the
  // redraw leaves both lit.
  EXPECT_EQ(stars_lit(hub.entry(3)), 2);
}

TEST(LevelsManager, TheAdvertLockShowsOnlyWithARewardedAdvertOnAPhone) {
  struct Case {
    const char* platform;
    bool advert;
    bool ad_lock_shown;
    bool gate_opens;
    bool unlocked_after;
  } cases[] = {
      {"android", true, true, false, false},
      {"android", false, false, true, true},
      {"ios", true, true, false, false},
      {"linux", true, false, true, true},  // no adverts on the desktop
  };
  for (const Case& c : cases) {
    std::vector<Level> catalogue = small_catalogue(4);
    // Completing level 1 removes the predecessor lock from index 1, leaving just its advert lock.
    // Index 2 keeps both conditions, and the predecessor lock takes precedence in what is shown.
    catalogue[0].Completed = true;
    catalogue[1].HasToBeUnlocked = true;
    catalogue[2].HasToBeUnlocked = true;  // its previous level is not completed
    // Declared before the hub, so it outlives the callback that refers to it.
    bool advert = c.advert;
    LevelsHub hub(catalogue, test::on_platform(c.platform, [&] { return advert; }));
    hub.until_list_built();
    std::string what = std::string(c.platform) + (c.advert ? " with an advert" : " without an advert");
    // The advert lock leaves the button clickable; it is PassAdvertGate that holds the level back.
    EXPECT_TRUE(clickable(hub.entry(1))) << what;
    EXPECT_FALSE(hub.shown(1, "LockedOverlay1")) << what;
    EXPECT_EQ(hub.shown(1, "LockedOverlay2"), c.ad_lock_shown) << what;
    EXPECT_TRUE(hub.shown(2, "LockedOverlay1")) << what << ": still locked by its previous level";
    EXPECT_FALSE(hub.shown(2, "LockedOverlay2")) << what;

    // The gate changes state, so the overlays are checked before it is called. Refusing sets
    // TransferToLevel; opening for want of an advert marks the level Unlocked. On android with an
    // advert the results are false, true and false for the gate, TransferToLevel and Unlocked.
    EXPECT_EQ(hub.lms->PassAdvertGate(1), c.gate_opens) << what;
    EXPECT_EQ(hub.lms->TransferToLevel, !c.gate_opens) << what;
    EXPECT_EQ(hub.lms->AllLevels[1].Unlocked, c.unlocked_after) << what;
    // A level without the advert lock always opens; an unlocked one does too.
    EXPECT_TRUE(hub.lms->PassAdvertGate(0)) << what;
    // Set by hand because the rows with a ready advert on a phone have not unlocked the level
    // themselves.
    hub.lms->AllLevels[1].Unlocked = true;
    EXPECT_TRUE(hub.lms->PassAdvertGate(1)) << what;
    hub.lms->SetUpLevel(false, nullptr, 1, advert);
    EXPECT_FALSE(hub.shown(1, "LockedOverlay2")) << what << ": once unlocked";
  }
}

TEST(LevelsManager, TheGateOfTheNextLevelIsThatOfTheLevelAfterTheCurrentOne) {
  std::vector<Level> catalogue = small_catalogue(3);
  catalogue[2].HasToBeUnlocked = true;
  LevelsHub hub(catalogue, test::on_platform("android", [] { return true; }));
  hub.gm->CurrentLevel = 1;
  // An index of -1 stands for CurrentLevel + 1. From 1 that is index 2, which has the advert lock;
  // from 0 it is index 1, which has none.
  EXPECT_FALSE(hub.lms->PassAdvertGate(-1));
  hub.gm->CurrentLevel = 0;
  EXPECT_TRUE(hub.lms->PassAdvertGate(-1));
}

TEST(LevelsManager, CompletingALevelOpensTheLevelsItUnlocks) {
  std::vector<Level> catalogue = small_catalogue(5);
  // Building the list adds the predecessor, index 2, to this entry. Level 4 then opens although
  // level 3 is never completed, so one completed level of the list is enough.
  catalogue[3].UnlockedByLevels = {1};  // level 4 also opens with level 2
  LevelsHub hub(catalogue);
  hub.until_list_built();
  EXPECT_FALSE(clickable(hub.entry(2)));
  EXPECT_FALSE(clickable(hub.entry(3)));

  hub.lms->AllLevels[1].Completed = true;
  // Setting Completed directly bypasses the game's own flow, so the refresh is called explicitly.
  // It updates the built entries at once, with no frame in between.
  hub.lms->RefreshUnlockedLevels();
  for (int i : {2, 3}) {
    EXPECT_TRUE(clickable(hub.entry(i))) << i;
    EXPECT_FALSE(hub.shown(i, "LockedOverlay1")) << i;
  }
  // Level 4 is now open but not completed, so opening does not carry on to level 5.
  EXPECT_FALSE(clickable(hub.entry(4)));
  EXPECT_FALSE(clickable(hub.entry(1))) << "level 2's own lock depends on level 1, not on itself";
}

TEST(LevelsManager, TheFinalLevelShowsTheEndInPlaceOfScoreAndTime) {
  std::vector<Level> catalogue = small_catalogue(3);
  for (Level& l : catalogue) {
    l.Completed = true;
    l.BestScore = 4321;
    // 65.43 seconds is one minute and 5.43 seconds, shown as "01:05.43" with both parts padded to
    // two digits.
    l.BestTime = 65.43f;
    l.ConfirmedPickups = 3;
  }
  LevelsHub hub(catalogue);
  hub.until_list_built();
  EXPECT_TRUE(hub.shown(2, "RightSide/TheEnd"));
  EXPECT_FALSE(hub.shown(2, "RightSide/ScoreHolder"));
  EXPECT_FALSE(hub.shown(2, "RightSide/TimeHolder"));
  EXPECT_EQ(stars_lit(hub.entry(2)), 3);

  // The entry before the last has the same progress, so the difference comes from its position in
  // the catalogue alone.
  EXPECT_FALSE(hub.shown(1, "RightSide/TheEnd"));
  EXPECT_TRUE(hub.shown(1, "RightSide/ScoreHolder"));
  EXPECT_EQ(text_of(hub.entry(1), "RightSide/ScoreHolder/Score"), "4321");
  EXPECT_EQ(text_of(hub.entry(1), "RightSide/TimeHolder/Time"), "01:05.43");
}

TEST(LevelsManager, TappingAnOpenEntryOpensItsLevelAndALockedOneDoesNothing) {
  std::vector<Level> catalogue = small_catalogue(4);
  catalogue[0].Completed = true;
  LevelsHub hub(catalogue);
  hub.until_list_built();
  hub.gm->_lui->OpenLevelsMenu();
  hub.frames(20);  // the menu's opening animation

  // The rectangle is read at each tap, after the opening animation, so the press lands where the
  // entry is now. Press and release get a frame each, so the interface handles them as separate
  // events.
  auto tap = [&](int index) {
    tv::Rectangle r = hub.entry(index).get<tv::RectTransform>()->pixel_rect();
    ASSERT_GT(r.width(), 0);
    hub.engine().input().pointer_down(r.center());
    hub.frames();
    hub.engine().input().pointer_up(r.center());
    hub.frames();
  };
  // The locked entry is tapped first, while the hub is still in "level 1"; the successful tap
  // leaves that scene.
  tap(2);  // locked: level 2 is not completed
  hub.frames(10);
  EXPECT_EQ(hub.engine().scenes().active_scene()->name(), "level 1");

  tap(1);
  ASSERT_TRUE(
      hub.headless().frames_until([&] { return hub.engine().scenes().active_scene()->name() == "level 2"; }));
  // The scene is named from 1 and CurrentLevel counts from 0, so "level 2" is index 1.
  EXPECT_EQ(hub.gm->CurrentLevel, 1);
}

TEST(LevelsManager, AnIndexOutOfRangeIsReportedAndChangesNothing) {
  LevelsHub hub(small_catalogue(2));
  hub.until_list_built();
  tv::LogCapture log;
  log.set_quiet(true);
  // With two levels the valid indices are 0 and 1. Four lookups go out of range but just two
  // messages are expected, so some of these calls handle a bad index silently. The gate opens for
  // index 9, as there is no level to hold back.
  EXPECT_EQ(hub.lms->StarsGotAmount(5), 0);
  hub.lms->SetUpLevel(false, nullptr, -3, false);
  EXPECT_EQ(hub.lms->FindLevelTransformByIndex(2), nullptr);
  EXPECT_TRUE(hub.lms->PassAdvertGate(9));
  EXPECT_EQ(log.count("no level with index"), 2);
}

}  // namespace
}  // namespace tolvane
