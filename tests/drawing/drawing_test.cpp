// Drawing through the real input layer in the first shipped level.
#include <gtest/gtest.h>

#include "drawing/level_game.h"

#include <algorithm>
#include <cmath>

#include "game/save_files.h"
#include "platform/log.h"
#include "platform/physics/polygon_collider.h"
#include "platform/render/line_renderer.h"
#include "platform/storage.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "screens/save_notice.h"
#include "support/temp_folder.h"

namespace tolvane::test {
namespace {

// Draws strokes in the first level by sending pointer events and running frames, then reads the
// results from the drawing, the level's lines, the widgets and the log. A stroke grows in
// pointsList while it is held, becomes a node in activeList when it is finished, and is also
// recorded in LevelLines, which the saves carry to the next run. The fixture gives each of its
// tests a new game with level 1 open, so distances and line numbers start afresh. The tests
// without the fixture check the path geometry directly, or start games on a data folder of their
// own to see what is saved, reloaded and reported.
class DrawingInLevel : public ::testing::Test {
 protected:
  void SetUp() override { g.open(1); }
  LevelGame g;
  const tv::Vec2 a{-1, 0};  // open sky, away from the buttons and the no-draw zone
};

TEST_F(DrawingInLevel, SamplesStrokesAtTheGap) {
  struct Case {
    float moved;  // in gaps
    // Points in the stroke while it is still held, the pressed one included.
    size_t points;
    // What the stroke adds to TotalDistance: one for each gap between neighbouring points.
    int units;
  };
  // A move of exactly one gap adds no point yet. At 2.5 gaps the points lie at 0, 1 and 2 gaps,
  // which makes 3 points and 2 units, and the last half gap is dropped.
  for (Case c : {Case{1.0f, 1, 0}, Case{2.5f, 3, 2}, Case{0.5f, 1, 0}}) {
    SCOPED_TRACE(c.moved);
    // The three cases share one level and TotalDistance runs on, so each case compares with its
    // own start.
    int before = g.drawing().TotalDistance;
    g.down(a);
    g.move(a + tv::Vec2{g.gap() * c.moved, 0});
    EXPECT_EQ(g.drawing().pointsList.size(), c.points);
    EXPECT_EQ(g.drawing().line->position_count(), static_cast<int>(c.points));
    EXPECT_EQ(g.drawing().TotalDistance - before, c.units);
    g.up(a + tv::Vec2{g.gap() * c.moved, 0});
  }
  // Only the 2.5-gap stroke left a line; the points lie exactly one gap apart along the stroke.
  ASSERT_EQ(g.drawing().activeList.size(), 1u);
  // The name holds the line's number and, after the slash, its units. The node waiting for the
  // next stroke has no units in its name yet.
  EXPECT_EQ(g.drawing().activeList[0]->name(), "Line1/2");
  auto* r = g.drawing().activeList[0]->get<tv::LineRenderer>();
  ASSERT_EQ(r->position_count(), 3);
  EXPECT_NEAR(r->position(2).x - r->position(0).x, 2 * g.gap(), 1e-4);
  EXPECT_EQ(g.drawing().activeList[0]->layer(), 13);
  EXPECT_EQ(g.drawing().CurrentLine->name(), "Line2/");
  // The counter shows what is left.
  EXPECT_EQ(g.gm->MaterialText->text, std::to_string(g.lm().MaterialAmount - 2));
}

TEST_F(DrawingInLevel, ATapLeavesNothing) {
  g.down(a);
  g.up(a);
  EXPECT_TRUE(g.drawing().activeList.empty());
  EXPECT_EQ(g.drawing().TotalDistance, 0);
  // The press alone puts one point into the line, as the one-point cases above show, so the
  // release has to take it out again.
  EXPECT_EQ(g.drawing().line->position_count(), 0);
  EXPECT_TRUE(g.lm().LevelLines.empty());
}

TEST_F(DrawingInLevel, AReleaseAndANewPressInOneFrameMakeTwoLines) {
  Drawing& d = g.drawing();
  tv::Input& in = g.engine().input();
  const tv::Vec2 b{-1, 2};  // a second stroke well away from the end of the first
  g.down(a);
  // Each move is longer than one gap, so every one of them can add a point; together they cover
  // 4.8 gaps.
  for (int i = 1; i <= 4; ++i) g.move(a + tv::Vec2{g.gap() * 1.2f * i, 0});
  int first = d.TotalDistance;
  // As a quick player (or xdotool) gives them: up, and down somewhere else, before the next frame.
  in.pointer_up(g.screen(a + tv::Vec2{g.gap() * 4.8f, 0}));
  // The events go straight to the input because g.up and g.down each run a frame, which would keep
  // the release and the press apart.
  in.pointer_down(g.screen(b));
  g.frames(1);
  for (int i = 1; i <= 4; ++i) g.move(b + tv::Vec2{g.gap() * 1.2f * i, 0});
  g.up(b + tv::Vec2{g.gap() * 4.8f, 0});

  ASSERT_EQ(d.activeList.size(), 2u);
  EXPECT_EQ(d.activeList[0]->name(), "Line1/" + std::to_string(first));
  for (tv::Node* line : d.activeList) {
    auto* r = line->get<tv::LineRenderer>();
    // Starts at 1 because each point is measured against the one before it. The one percent allows
    // for rounding.
    for (int i = 1; i < r->position_count(); ++i)
      EXPECT_LE((r->position(i) - r->position(i - 1)).length(), g.gap() * 1.01f)
          << line->name() << ": no segment joins the two strokes";
  }
  auto* second = d.activeList[1]->get<tv::LineRenderer>();
  // The first stroke runs at height 0 and the second at 2, so a line carried on from the old end
  // would show here.
  EXPECT_NEAR(second->position(0).y, b.y, 0.05f) << "the second line starts where it was pressed";
  EXPECT_EQ(g.lm().LevelLines.size(), 2u);
}

TEST_F(DrawingInLevel, AStrokeCannotBeginOnAButton) {
  tv::Input& in = g.engine().input();
  // In screen pixels, not world units. Y grows downwards, so the moves below lead up and off the
  // button, 300 pixels in all.
  tv::Vec2 undo{300, 920};  // the Undo button, bottom left
  // If the layout changed and no button lay here, the rest of the test would prove nothing about
  // buttons.
  ASSERT_TRUE(in.over_interface(undo));
  in.pointer_down(undo);
  g.frames(1);
  for (int i = 1; i <= 5; ++i) {
    in.pointer_move(undo + tv::Vec2{0, -60.0f * i});
    g.frames(1);
  }
  // Looked at while the pointer is still held and has left the button: leaving it must not start a
  // stroke either.
  EXPECT_TRUE(g.drawing().pointsList.empty());
  in.pointer_up(undo + tv::Vec2{0, -300});
  g.frames(1);
  EXPECT_TRUE(g.drawing().activeList.empty());
  EXPECT_EQ(g.drawing().TotalDistance, 0);
}

TEST_F(DrawingInLevel, StopsAtTheMaterialLimit) {
  Drawing& d = g.drawing();
  // The level and the drawing each hold the limit, so a test that changes one has to change the
  // other as well.
  g.lm().MaterialAmount = 3;
  d.DistanceLimit = 3;
  g.down(a);
  g.move(a + tv::Vec2{5 * g.gap(), 0});
  // The move asks for 5 gaps but only 3 units are left: the start and three more points make 4.
  EXPECT_EQ(d.pointsList.size(), 4u);
  EXPECT_EQ(d.TotalDistance, 3);
  // Reaching the limit does not finish the line in the same frame; the next frame does that,
  // without a release.
  EXPECT_TRUE(d.activeList.empty());
  g.frames(1);  // still held: the line is finished
  ASSERT_EQ(d.activeList.size(), 1u);
  EXPECT_EQ(d.activeList[0]->name(), "Line1/3");
  g.up(a + tv::Vec2{5 * g.gap(), 0});
  int blinks = d.MaterialBlinks;
  g.stroke({-1, 2}, {g.gap() * 2, 0}, 3);
  EXPECT_GT(d.MaterialBlinks, blinks);
  // All 3 units are spent, so the second stroke leaves no line and only makes the counter blink.
  EXPECT_EQ(d.activeList.size(), 1u);
  EXPECT_EQ(g.gm->MaterialText->text, "0");
}

TEST_F(DrawingInLevel, AStrokeAtThePointCapGoesOnAsANewLineFromItsEnd) {
  Drawing& d = g.drawing();
  // The 30 moves below cover about 30 * 80 = 2400 gaps, so the material outlasts the stroke and
  // only the point cap can cut it.
  g.lm().MaterialAmount = d.DistanceLimit = 5000;
  const std::size_t cap = Drawing::kMaxStrokePoints;
  // Back and forth across open sky, far more points than one line may hold.
  g.down(a);
  // Odd moves go 80 gaps to the right and even ones return to the start. The small rise keeps the
  // passes from lying on each other.
  for (int i = 1; i <= 30; ++i) g.move(a + tv::Vec2{i % 2 ? 80 * g.gap() : 0.0f, 0.01f * i});
  g.up(a + tv::Vec2{0, 0.3f});
  ASSERT_GE(g.lm().LevelLines.size(), 3u);
  int units = 0;
  for (std::size_t i = 0; i < g.lm().LevelLines.size(); ++i) {
    const auto& points = *g.lm().LevelLines[i].LinePositions;
    EXPECT_LE(points.size(), cap) << "line " << i;
    if (i > 0) {
      // The joint is stored in both lines and must be exactly equal, or a hole would open between
      // them.
      EXPECT_EQ(points.front(), g.lm().LevelLines[i - 1].LinePositions->back()) << "line " << i;
    }
    // Units count gaps and not points, so the shared joint costs nothing extra.
    units += g.lm().LevelLines[i].Distance;
  }
  EXPECT_EQ(units, d.TotalDistance) << "the material is counted once";
}

TEST_F(DrawingInLevel, RefusesTheNoDrawZone) {
  Drawing& d = g.drawing();
  // Without the zone's bounds the refusals below would have nothing to test against.
  ASSERT_NE(d.SpawnBounds, nullptr);
  // Starting inside: nothing, and the counter blinks.
  g.stroke({-7, 1}, {0.3f, 0}, 4);
  EXPECT_TRUE(d.activeList.empty());
  EXPECT_EQ(d.TotalDistance, 0);
  EXPECT_GT(d.MaterialBlinks, 0);
  // Running into it: the line ends at its edge.
  g.down({-4, 1});
  for (float x = -4.3f; x > -6.5f; x -= 0.3f) g.move({x, 1});
  // The pointer is still down here, so it was the zone's edge that finished the line and not the
  // release.
  ASSERT_EQ(d.activeList.size(), 1u);
  auto* r = d.activeList[0]->get<tv::LineRenderer>();
  // The pointer went on to about -6.4, but the line's last point has to stay to the right of -5.6.
  EXPECT_GT(r->position(r->position_count() - 1).x, -5.6f);
  g.up({-6.5f, 1});
}

TEST_F(DrawingInLevel, TheScreenNamesTheLevelAndSaysWhyAStrokeIsRefused) {
  tv::Node* canvas = g.gm->DrawingCanvas;
  EXPECT_EQ(canvas->find("LevelNumber/Label")->get<tv::TextWidget>()->text, "LEVEL 1");
  tv::Node* hint = canvas->find("DrawHint");
  // Reads the label anew at each call, since the hint's text changes with the reason.
  auto hint_text = [&] { return hint->find("Label")->get<tv::TextWidget>()->text; };
  EXPECT_FALSE(hint->active_self());

  g.stroke({-7, 1}, {0.3f, 0}, 4);  // inside the start zone
  EXPECT_TRUE(hint->active_self());
  EXPECT_EQ(hint_text(), LevelUI::kHintStartZone);
  // At 60 frames a second this is 2.5 seconds.
  g.frames(150);  // it goes by itself
  EXPECT_FALSE(hint->active_self());

  g.stroke(a, {g.gap() * 2.4f, 0}, 2);  // an allowed stroke says nothing
  EXPECT_FALSE(hint->active_self());
  // Sets the limit to what is already used, here 4 units from a stroke of 4.8 gaps, so nothing is
  // left for the next one.
  g.lm().MaterialAmount = g.drawing().DistanceLimit = g.drawing().TotalDistance;
  g.stroke({-1, 2}, {g.gap() * 2, 0}, 3);
  EXPECT_TRUE(hint->active_self());
  EXPECT_EQ(hint_text(), LevelUI::kHintNoMaterial);
}

TEST_F(DrawingInLevel, UndoRedoAndClear) {
  Drawing& d = g.drawing();
  // Moves of a little more than whole gaps, so that pixel rounding cannot change the count.
  g.stroke(a, {g.gap() * 2.4f, 0}, 2);  // 4 units
  // Undo moves the line from activeList to inactiveList, gives its units back and takes it out of
  // the level's lines.
  d.Undo();
  EXPECT_TRUE(d.activeList.empty());
  EXPECT_EQ(d.inactiveList.size(), 1u);
  EXPECT_EQ(d.TotalDistance, 0);
  EXPECT_TRUE(g.lm().LevelLines.empty());
  // A new line ends redo for good.
  g.stroke({-1, 2}, {g.gap() * 3.4f, 0}, 1);  // 3 units
  EXPECT_TRUE(d.inactiveList.empty());
  // The new line has emptied inactiveList, so this call has nothing to bring back and the 3 units
  // stay as they are.
  d.Redo();
  ASSERT_EQ(d.activeList.size(), 1u);
  EXPECT_EQ(d.TotalDistance, 3);

  g.stroke({-1, -0.5f}, {g.gap() * 1.1f, 0}, 5);  // 5 units
  ASSERT_EQ(d.activeList.size(), 2u);
  d.ClearAll();
  EXPECT_TRUE(d.activeList.empty());
  EXPECT_EQ(d.TotalDistance, 0);
  EXPECT_TRUE(g.lm().LevelLines.empty());
  // One Redo reverses the whole ClearAll: both lines return in their old order, with 3 + 5 = 8
  // units.
  d.Redo();
  ASSERT_EQ(d.activeList.size(), 2u);
  EXPECT_EQ(d.TotalDistance, 8);
  ASSERT_EQ(g.lm().LevelLines.size(), 2u);
  EXPECT_EQ(g.lm().LevelLines[0].Distance, 3);
  EXPECT_EQ(g.lm().LevelLines[1].Distance, 5);
  // 5 units need 6 points, one more than the gaps between them.
  EXPECT_EQ(g.lm().LevelLines[1].LinePositions->size(), 6u);
  for (tv::Node* n : d.activeList) EXPECT_TRUE(n->active_self());
}

TEST_F(DrawingInLevel, TheButtonsFollowWhatIsPossible) {
  Drawing& d = g.drawing();
  auto alpha = [&](const char* path) {
    return g.gm->DrawingCanvas->find(path)->get<tv::ImageWidget>()->color.a;
  };
  // With nothing to undo the icon is dimmed to an alpha of about 0.39; a usable button shows it at
  // full alpha.
  EXPECT_NEAR(alpha("Undo/UndoIcon"), 100 / 255.0f, 1e-3);
  g.stroke(a, {g.gap() * 2, 0}, 2);
  EXPECT_NEAR(alpha("Undo/UndoIcon"), 1, 1e-3);
  EXPECT_NEAR(alpha("Redo/RedoIcon"), 100 / 255.0f, 1e-3);
  d.Undo();
  EXPECT_NEAR(alpha("Redo/RedoIcon"), 1, 1e-3);
  // The undo took away the only line, so there is nothing left to clear.
  EXPECT_FALSE(g.gm->DrawingCanvas->find("Clear/TouchDetect")->get<tv::Button>()->interactable);
}

TEST_F(DrawingInLevel, ATwoPointLineGetsARectangle) {
  // 1.5 gaps give one unit and so two points, the shortest line that is kept.
  g.stroke(a, {g.gap() * 1.5f, 0}, 1);
  Drawing& d = g.drawing();
  ASSERT_EQ(d.activeList.size(), 1u);
  auto* c = d.activeList[0]->get<tv::PolygonCollider>();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->is_trigger());
  const auto& path = c->path(0);
  ASSERT_EQ(path.size(), 4u);
  // The stroke runs level at height 0, so the corners lie half the width below and above it.
  float h = d.Width / 2, x0 = a.x, x1 = a.x + g.gap();
  // Right of the drawing direction first, then back along the left.
  std::vector<tv::Vec2> expected{{x0, -h}, {x1, -h}, {x1, h}, {x0, h}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(path[i].x, expected[i].x, 1e-4) << i;
    EXPECT_NEAR(path[i].y, expected[i].y, 1e-4) << i;
  }
}

TEST(DrawingPath, BendsGoHalfTheWidthToEachSide) {
  // An L: at the corner the offset is across the chord of its neighbours.
  std::vector<tv::Vec2> p{{0, 0}, {1, 0}, {1, 1}};
  // Half the width is 1. The corner's neighbours are (0,0) and (1,1), so its offset is at right
  // angles to that diagonal: (s, -s) to the right and (-s, s) to the left, with s about 0.707.
  auto path = Drawing::ColliderPath(p, 2);
  // Two outline points for each stroke point: 0 to 2 run along the right side and 3 to 5 come back
  // on the left, so 1 and 4 belong to the same corner.
  ASSERT_EQ(path.size(), 6u);
  float s = 1 / std::sqrt(2.0f);
  EXPECT_NEAR(path[1].x, 1 + s, 1e-5);
  EXPECT_NEAR(path[1].y, -s, 1e-5);
  EXPECT_NEAR(path[4].x, 1 - s, 1e-5);
  EXPECT_NEAR(path[4].y, s, 1e-5);
  EXPECT_NEAR(path[2].x, 2, 1e-5);
  EXPECT_NEAR(path[3].x, 0, 1e-5);
}

TEST(DrawingSaves, LinesSurviveAReloadAndARestart) {
  tvtest::TempFolder data;
  std::vector<Line> drawn;
  {
    // This game ends with the block, before the second one opens the same folder.
    LevelGame g(data.path());
    g.open(1);
    g.stroke({-1, 0}, {0.6f, 0.2f}, 3);
    g.stroke({-1, 2}, {0.5f, 0}, 2);
    // A copy, because the level is reopened and the game closed before the lines are compared.
    drawn = g.lm().LevelLines;
    ASSERT_EQ(drawn.size(), 2u);
    g.open(1);  // the level restarts
    EXPECT_EQ(g.lm().LevelLines, drawn);
    EXPECT_EQ(g.drawing().activeList.size(), 2u);
  }
  LevelGame g(data.path());
  g.open(1);
  Drawing& d = g.drawing();
  EXPECT_EQ(g.lm().LevelLines, drawn);
  ASSERT_EQ(d.activeList.size(), 2u);
  EXPECT_EQ(d.TotalDistance, drawn[0].Distance + drawn[1].Distance);
  EXPECT_EQ(d.activeList[1]->name(), "Line2/" + std::to_string(drawn[1].Distance));
  // Rebuilt as solid lines, and undo works on them.
  EXPECT_NE(d.activeList[0]->get<tv::PolygonCollider>(), nullptr);
  d.Undo();
  EXPECT_EQ(g.lm().LevelLines.size(), 1u);
  // Undo has to reach the stored level as well, or the line would return at the next load. Level 1
  // has index 0.
  EXPECT_EQ(g.gm->_lms->AllLevels[0].LevelLines.size(), 1u);
}

TEST(DrawingPath, SimplifiedStrokesKeepTheirEndsAndShape) {
  std::vector<tv::Vec2> straight, zigzag;
  for (int i = 0; i < 5000; ++i) {
    straight.push_back({i * 0.2f, 1.0f});
    // The height changes after every ten points, between 0 and 0.5.
    zigzag.push_back({i * 0.2f, (i / 10) % 2 ? 0.5f : 0.0f});
  }
  auto s = Drawing::SimplifyStroke(straight, 1000);
  // Points on a straight run add no shape, so only the two ends remain.
  EXPECT_EQ(s, (std::vector<tv::Vec2>{straight.front(), straight.back()}));
  auto z = Drawing::SimplifyStroke(zigzag, 1000);
  EXPECT_LE(z.size(), 1000u);
  EXPECT_EQ(z.front(), zigzag.front());
  EXPECT_EQ(z.back(), zigzag.back());
  // The corners stay: each kept point is one of the stroke's, and both heights are still there.
  EXPECT_TRUE(std::any_of(z.begin(), z.end(), [](tv::Vec2 p) { return p.y == 0.5f; }));
  // Three points are far below the limit, and none of them is dropped.
  auto small = Drawing::SimplifyStroke({{0, 0}, {1, 1}, {2, 0}}, 1000);
  EXPECT_EQ(small.size(), 3u);
}

TEST(DrawingSaves, ASavedStrokeAboveTheCapLoadsSimplified) {
  tvtest::TempFolder data;
  LevelData level;
  Line huge;
  auto& points = huge.LinePositions.emplace();
  for (int i = 0; i < 200000; ++i) points.push_back({-1 + i * 0.0001f, (i % 50) * 0.001f});
  // A last point that is not a number: the load has to drop it, so the loaded line ends at the
  // point before it.
  points.push_back({std::nanf(""), 0});
  huge.Distance = 100;
  level.LevelLines.emplace().push_back(huge);
  save_levels(tv::DataFolder(data.path()), SavedLevels{level});
  // Made before the game, so that it catches what is logged while the save is loaded.
  tv::LogCapture log;
  LevelGame g(data.path());
  g.open(1);
  ASSERT_EQ(g.lm().LevelLines.size(), 1u);
  const auto& loaded = *g.lm().LevelLines[0].LinePositions;
  EXPECT_LE(loaded.size(), Drawing::kMaxStrokePoints);
  EXPECT_EQ(loaded.front(), points.front());
  EXPECT_EQ(loaded.back(), points[points.size() - 2]);
  // The stored distance is kept, though far fewer points remain.
  EXPECT_EQ(g.lm().LevelLines[0].Distance, 100);
  EXPECT_EQ(log.count("is simplified to at most"), 1);
  EXPECT_EQ(log.count("not finite"), 1);
  EXPECT_EQ(g.drawing().activeList.size(), 1u);
}

TEST(DrawingSaves, AFailingSaveIsShownOnceAndAgainWhenTheReasonChanges) {
  namespace fs = std::filesystem;
  tvtest::TempFolder data;
  // A folder that is not empty where the temporary save file goes: every write fails alike.
  fs::create_directories(data.path() / "LevelsData.qz.tmp" / "in-the-way");
  tv::LogCapture log;
  LevelGame g(data.path());
  g.open(1);
  SaveNotice* notice = g.gm->node().get<SaveNotice>();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->Shown(), "");
  for (int i = 0; i < 3; ++i) {
    g.stroke({-1, 0.5f * i}, {0.5f, 0}, 2);
    // Waits for the writer, so that the frame after it can show how this save went.
    g.engine().data().finish_writes();
    g.frames(1);
  }
  EXPECT_EQ(notice->Shown(), "Your progress cannot be saved: a folder stands where a save file belongs");
  // Three saves failed for the same reason, but it is logged once.
  EXPECT_EQ(log.count("Cannot save LevelsData.qz"), 1);
  EXPECT_TRUE(g.engine().saving_fails());
  // Cleared: the next save works, and says so once.
  fs::remove_all(data.path() / "LevelsData.qz.tmp");
  g.stroke({-1, 2}, {0.5f, 0}, 2);
  g.engine().data().finish_writes();
  g.frames(1);
  EXPECT_FALSE(g.engine().saving_fails());
  EXPECT_EQ(log.count("Saving works again"), 1);
  ASSERT_TRUE(load_levels(tv::DataFolder(data.path())));
  // The three strokes drawn while saving failed are in the file too, together with the new one.
  EXPECT_EQ(load_levels(tv::DataFolder(data.path()))->at(0)->LevelLines->size(), 4u);
  // Another reason: told again.
  fs::create_symlink("/dev/full", data.path() / "LevelsData.qz.tmp");
  g.frames(int(SaveNotice{}.ShowSeconds * 60) + 10);
  EXPECT_EQ(notice->Shown(), "") << "the notice goes after a while";
  g.stroke({-1, 2.5f}, {0.5f, 0}, 2);
  g.engine().data().finish_writes();
  // The writer's report is taken at the end of a frame and shown by the next one.
  g.frames(2);
  EXPECT_EQ(notice->Shown(), "Your progress cannot be saved: no space left on the disk");
  EXPECT_EQ(log.count("Cannot save LevelsData.qz: No space left on device"), 1);
}

TEST(DrawingSaves, AFailingSaveAndAnUnreadableOneAreBothTold) {
  namespace fs = std::filesystem;
  tvtest::TempFolder data;
  ASSERT_TRUE(tv::write_file_atomically(data.path() / "PlayerData.qz", "not a save"));
  fs::create_directories(data.path() / "LevelsData.qz.tmp" / "in-the-way");
  LevelGame g(data.path());
  g.open(1);
  g.frames(2);
  SaveNotice* notice = g.gm->node().get<SaveNotice>();
  // The unreadable file is told first, before any save has failed.
  ASSERT_NE(notice->Shown().find("PlayerData.qz could not be read"), std::string::npos) << notice->Shown();
  g.stroke({-1, 0.5f}, {0.5f, 0}, 2);
  g.engine().data().finish_writes();
  g.frames(2);
  // Each in a place of its own, the failing save on top.
  const std::string shown = notice->Shown();
  // A find at position 0 means that the text begins with this message; the line break checked next
  // puts the other one below it.
  EXPECT_EQ(shown.rfind("Your progress cannot be saved", 0), 0u) << shown;
  EXPECT_NE(shown.find("\nPlayerData.qz could not be read"), std::string::npos) << shown;
  tv::Node* screen = g.gm->node().find("SaveNoticeCanvas");
  ASSERT_NE(screen, nullptr);
  // Both rectangles are copies, so the old place can still be compared after the notice has gone.
  const tv::Rectangle failing = screen->find("Notice")->get<tv::RectTransform>()->pixel_rect();
  const tv::Rectangle unreadable = screen->find("Unreadable")->get<tv::RectTransform>()->pixel_rect();
  EXPECT_LE(failing.max.y, unreadable.min.y) << "one under the other";
  // The saving one goes after its time; the other, told later, stays its own time.
  g.frames(int(notice->ShowSeconds * 60) + 10);
  EXPECT_EQ(notice->Shown().rfind("PlayerData.qz", 0), 0u) << notice->Shown();
  // One pixel of slack for rounding in the layout.
  EXPECT_LE(screen->find("Unreadable")->get<tv::RectTransform>()->pixel_rect().min.y, failing.min.y + 1)
      << "moves up into the free place";
}

}  // namespace
}  // namespace tolvane::test
