// Replays: a run recorded by the game and played again headless ends as it did; replays of another
// level or game version are refused; damaged files are set aside; the ghost of the best run changes
// nothing in the live run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>

#include "game/level_canvas_names.h"
#include "game/preference_keys.h"
#include "hub/loading_screen_manager.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/storage.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "replay/replay_manager.h"
#include "rider/replay.h"
#include "screens/save_notice.h"
#include "support/temp_folder.h"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;

ReplayManager& Replays(ReplayGame& g) {
  return *g.gm->node().get<ReplayManager>();
}

bool Until(ReplayGame& g, const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    g.frames(1);
  }
  return done();
}

// Opens a level at full speed (a finish before leaves the game in slow motion).
// Waits for a fresh level manager with its rider: reopening the level shown must not find the old one.
void Open(ReplayGame& g, int level) {
  tv::Node* before = g.engine().find_by_tag("LevelManager");
  g.engine().clock().set_time_scale(1);
  g.gm->CurrentLevel = level - 1;
  LoadingScreenManager::LoadScene(g.engine(), 2 + level);
  ASSERT_TRUE(Until(
      g,
      [&] {
        tv::Node* n = g.engine().find_by_tag("LevelManager");
        return n && n != before && n->get<LevelManager>()->Character;
      },
      600));
  g.frames(2);
}

// Rides the level's solution with frames of uneven length, as a window's frames are, pressing
// Dismount at frame `dismount_at` when it is not negative; the frame it completed on, or -1.
int RideUnevenly(ReplayGame& g, const LevelSolution& s, int dismount_at = -1, int frames = -1) {
  tv::Input& in = g.engine().input();
  g.frames(120);  // the rider comes to rest
  in.button_down("Continue");
  g.frames(1);
  unsigned seed = 7;
  const int limit = frames >= 0 ? frames : s.frames * 2;
  for (int f = 0; f < limit; ++f) {
    if (f == 0) in.button_up("Continue");
    // The solution's tilts are timed for 60 frames a second; these frames last 1/45 to 1/80 s.
    for (const TiltSpan& t : s.tilt) {
      if (f == t.first_frame) in.button_down(t.button);
      if (f == t.first_frame + t.frame_count) in.button_up(t.button);
    }
    if (f == dismount_at) in.button_down("Dismount");
    if (f == dismount_at + 1) in.button_up("Dismount");
    seed = seed * 1103515245u + 12345u;
    g.engine().step_frame(1.0 / (45.0 + static_cast<double>((seed >> 16) % 36)));
    if (frames < 0 && g.gm->LevelState == "completed") return f;
  }
  return -1;
}

std::optional<Replay> ReadReplay(ReplayGame& g, const std::string& name) {
  g.engine().data().finish_writes();  // the save writer writes the runs
  std::string error;
  auto r = LoadReplayFile(Replays(g).Folder() / name, error);
  EXPECT_TRUE(r) << name << ": " << error;
  return r;
}

// Plays `replay` and steps until it has ended.
std::optional<ReplayOutcome> Watch(ReplayGame& g, const Replay& replay) {
  Replays(g).Watch(replay);
  Until(
      g, [] { return ReplayManager::LastOutcome.has_value(); }, 4000);
  return ReplayManager::LastOutcome;
}

struct Ride {
  int level;
  int dismount_at;  // -1: none
};

class RecordedRun : public ::testing::TestWithParam<Ride> {};

TEST_P(RecordedRun, PlaysAgainToTheSameScoreTimeAndPoses) {
  const Ride ride = GetParam();
  std::string error;
  auto s = LoadSolution(ride.level, error);
  ASSERT_TRUE(s) << error;
  ReplayGame g;
  Open(g, ride.level);
  g.draw(s->strokes);

  std::string name;
  if (ride.dismount_at < 0) {
    ASSERT_GE(RideUnevenly(g, *s), 0) << "the solution no longer reaches the chest";
    ASSERT_TRUE(Until(
        g, [&] { return g.gm->CompletedCanvas->active_in_hierarchy(); }, 2000));
    g.frames(1);
    name = BestReplayName(ride.level);
  } else {
    // Jumped off, then Retry: an unfinished run is kept as the last one, never as the best.
    RideUnevenly(g, *s, ride.dismount_at, 150);
    ASSERT_TRUE(g.gm->_m->Dismounted);
    g.engine().input().button_down("Continue");
    g.frames(1);
    g.engine().input().button_up("Continue");
    Until(
        g, [&] { return fs::exists(Replays(g).Folder() / LastReplayName(ride.level)); }, 600);
    EXPECT_FALSE(fs::exists(Replays(g).Folder() / BestReplayName(ride.level)));
    name = LastReplayName(ride.level);
  }
  auto recorded = ReadReplay(g, name);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->result.completed, ride.dismount_at < 0);
  EXPECT_EQ(recorded->dismount.has_value(), ride.dismount_at >= 0);
  // The file holds what the results screen showed.
  if (ride.dismount_at < 0) {
    const Level& level = g.gm->_lms->AllLevels[static_cast<size_t>(ride.level - 1)];
    EXPECT_EQ(recorded->result.score, level.BestScore);
    EXPECT_FLOAT_EQ(recorded->result.time, level.BestTime);
  }
  const auto saved_lines = g.gm->_lms->AllLevels[static_cast<size_t>(ride.level - 1)].LevelLines;
  // The run collected pickups, which the level now leaves out; the replay still meets them.
  const Level before = g.gm->_lms->AllLevels[static_cast<size_t>(ride.level - 1)];
  EXPECT_GT(before.ConfirmedPickups, 0);
  EXPECT_EQ(recorded->pickups_gone, std::vector<std::string>{});

  auto outcome = Watch(g, *recorded);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->matches);
  EXPECT_EQ(outcome->result.score, recorded->result.score);
  EXPECT_EQ(outcome->result.completed, recorded->result.completed);
  EXPECT_NEAR(outcome->result.time, recorded->result.time, 0.01f);
  ASSERT_EQ(outcome->final_poses.size(), recorded->final_poses.size());
  for (size_t i = 0; i < outcome->final_poses.size(); ++i)
    EXPECT_EQ(outcome->final_poses[i], recorded->final_poses[i]) << recorded->parts[i];
  // Watching changed no progress and left the player's drawing as it was.
  const Level& level = g.gm->_lms->AllLevels[static_cast<size_t>(ride.level - 1)];
  EXPECT_EQ(level.LevelLines, saved_lines);
  EXPECT_EQ(level.ConfirmedPickups, before.ConfirmedPickups);
  EXPECT_EQ(level.MaterialInfo, before.MaterialInfo);
  EXPECT_EQ(level.Completed, ride.dismount_at < 0);
}

INSTANTIATE_TEST_SUITE_P(Rides, RecordedRun,
                         ::testing::Values(Ride{2, -1}, Ride{7, -1}, Ride{7, 12}, Ride{6, 40}, Ride{4, 140}),
                         [](const ::testing::TestParamInfo<Ride>& info) {
                           return "Level" + std::to_string(info.param.level) +
                                  (info.param.dismount_at >= 0 ? "Dismounted" : "Finished");
                         });

}  // namespace
}  // namespace tolvane::test

namespace tolvane::test {
namespace {

// A small replay of level 1 as this game would write it.
Replay SmallReplay() {
  Replay r;
  r.game_version = GameVersion();
  r.level = 1;
  r.level_hash = LevelFileHash(1);
  r.lines = {{{{0, 0}, {1.5f, 0.25f}, {3, 0}}, 12, -1}, {{{4, 1}, {5, 1}}, 5, 30}};
  r.pickups_gone = {"MaterialPickup0", "ColorPickup3"};
  r.settle_steps = 90;
  r.rest_step = 48;
  r.accumulator = 0.0125;
  r.game_time = 3.25;
  r.real_time = 3.5;
  r.frames = {1 / 60.0f, 1 / 60.0f, 1 / 50.0f};
  r.tilts = {{0, true, true}, {2, true, false}};
  r.dismount = ReplayDismount{1, true};
  r.result = {120, 1.5f, true};
  r.parts = {"Scooter", "Player/pHead"};
  r.poses = {{{1, 2, 3}, {4, 5, 6}}, {{1.5f, 2, 3}, {4, 5.5f, 6}}};
  r.final_poses = {{1.25f, 2.125f, -3.5f}, {4, 5, 170.75f}};
  return r;
}

TEST(LeavingAReplay, GoesBackToTheLevelListItWasChosenFrom) {
  ReplayGame g;
  Open(g, 2);
  const int level_two = g.engine().scenes().active_scene()->build_index();
  g.gm->_lui->OpenLevelsMenu();
  ASSERT_EQ(g.gm->LevelState, "levels");
  Replay replay = SmallReplay();  // a level 1 run, chosen in level 2's list
  Replays(g).Watch(replay);
  ASSERT_TRUE(Until(
      g, [&] { return g.engine().scenes().active_scene()->build_index() == level_two - 1; }, 600));
  g.frames(5);
  g.engine().input().button_down("Back");
  g.frames(1);
  g.engine().input().button_up("Back");
  ASSERT_FALSE(Replays(g).Watching());
  EXPECT_TRUE(Until(
      g,
      [&] {
        return g.engine().scenes().active_scene()->build_index() == level_two && g.gm->LevelState == "levels";
      },
      600))
      << g.gm->LevelState;
  EXPECT_TRUE(g.gm->LevelMenuCanvas->active_in_hierarchy());
  // Watching is no run of the player's.
  EXPECT_FALSE(fs::exists(Replays(g).Folder() / LastReplayName(1)));
}

std::string TextAt(tv::Node* root, std::string_view path) {
  tv::Node* n = root ? root->find(path) : nullptr;
  auto* t = n ? n->get<tv::TextWidget>() : nullptr;
  return t ? t->text : "";
}

bool ShownAt(tv::Node* root, std::string_view path) {
  tv::Node* n = root ? root->find(path) : nullptr;
  return n && n->active_in_hierarchy();
}

void Click(ReplayGame& g, tv::Node& button) {
  const tv::Vec2 at = button.get<tv::RectTransform>()->pixel_rect().center();
  g.engine().input().pointer_down(at);
  g.frames(1);
  g.engine().input().pointer_up(at);
  g.frames(1);
}

TEST(LeavingAReplay, ChosenOnTheResultsGoesBackToThoseResults) {
  std::string error;
  auto s = LoadSolution(2, error);
  ASSERT_TRUE(s) << error;
  // Left when the replay has ended, while it rides, and while its level is still loading.
  for (int back_after : {-1, 40, 0}) {
    SCOPED_TRACE(back_after);
    ReplayGame g;
    Open(g, 2);
    g.gm->_lms->AllLevels[1].AccessoriesDrop = {"cap"};
    g.draw(s->strokes);
    ASSERT_GE(g.ride(*s), 0);
    tv::Node* results = g.gm->CompletedCanvas;
    ASSERT_TRUE(Until(
        g, [&] { return results->active_in_hierarchy(); }, 2000));
    g.frames(90);
    const std::string score = TextAt(results, "LeftSide/ScoreBlock/ScoreText");
    const std::string time = TextAt(results, "LeftSide/ScoreBlock/TimeText");
    const size_t rows = results->find(level_canvas::PlayersListContent)->child_count();
    ASSERT_TRUE(ShownAt(results, "LeftSide/AccessoriesDrop"));
    const Level before = g.gm->_lms->AllLevels[1];
    const int total = Get(g.engine().prefs(), keys::TotalScore);

    Click(g, *results->find("LeftSide/Replay"));
    ASSERT_TRUE(Replays(g).Watching());
    if (back_after < 0)
      ASSERT_TRUE(Until(
          g, [] { return ReplayManager::LastOutcome.has_value(); }, 4000));
    else
      ASSERT_TRUE(Until(
          g, [&] { return g.gm->LevelState == "replay" || back_after == 0; }, 600));
    g.frames(std::max(back_after, 0));
    g.engine().input().button_down("Back");
    g.frames(1);
    g.engine().input().button_up("Back");
    ASSERT_FALSE(Replays(g).Watching());
    ASSERT_TRUE(Until(
        g, [&] { return results->active_in_hierarchy() && g.gm->LevelState == "completed"; }, 600))
        << g.gm->LevelState;
    g.frames(90);
    EXPECT_EQ(g.engine().scenes().active_scene()->name(), "level 2");
    EXPECT_FALSE(g.gm->DrawingCanvas->active_in_hierarchy());
    EXPECT_FALSE(g.gm->Paused);
    EXPECT_EQ(TextAt(results, "LeftSide/ScoreBlock/ScoreText"), score);
    EXPECT_EQ(TextAt(results, "LeftSide/ScoreBlock/TimeText"), time);
    EXPECT_TRUE(ShownAt(results, "LeftSide/ScoreBlock/Best"));
    for (const char* star : {"Star1", "Star2", "Star3"})
      EXPECT_TRUE(ShownAt(results, std::string("LeftSide/ScoreBlock/StarsHolder/") + star)) << star;
    EXPECT_TRUE(ShownAt(results, "LeftSide/AccessoriesDrop/Drop/cap")) << "the chest still holds its cap";
    EXPECT_EQ(results->find(level_canvas::PlayersListContent)->child_count(), rows);
    // Shown again, not counted again.
    const Level& after = g.gm->_lms->AllLevels[1];
    EXPECT_EQ(after.BestScore, before.BestScore);
    EXPECT_EQ(after.BestTime, before.BestTime);
    EXPECT_EQ(after.LevelLines, before.LevelLines);
    EXPECT_EQ(Get(g.engine().prefs(), keys::TotalScore), total);
    // The ways on work as from any results: Continue, or Retry once.
    if (back_after == 40) {
      Click(g, *results->find("RightSide/Retry"));
      EXPECT_TRUE(Until(
          g, [&] { return g.gm->LevelState == "drawing" && !results->active_in_hierarchy(); }, 600));
    } else {
      Click(g, *g.gm->ContinueTouchDetect);
      EXPECT_TRUE(Until(
          g, [&] { return g.engine().scenes().active_scene()->name() == "level 3"; }, 600));
    }
  }
}

TEST(LeavingAReplay, LeavesThePlayersOwnLastAndBestRunsAsTheyWere) {
  std::string error;
  auto s = LoadSolution(1, error);
  ASSERT_TRUE(s) << error;
  // Chosen on the results or in the level list opened over them; left while it rides, or a while
  // after it has ended.
  struct Way {
    const char* name;
    bool from_list;
    int ride_frames;  // -1: to its end, and 5 s more
  } ways[] = {{"results, mid-ride", false, 30},
              {"results, ended", false, -1},
              {"list, mid-ride", true, 30},
              {"list, ended", true, -1}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    ReplayGame g;
    Open(g, 1);
    g.draw(s->strokes);
    ASSERT_GE(g.ride(*s), 0);
    ASSERT_TRUE(Until(
        g, [&] { return g.gm->CompletedCanvas->active_in_hierarchy(); }, 2000));
    g.frames(2);
    g.engine().data().finish_writes();
    tv::DataFolder replays(Replays(g).Folder());
    const auto last_run = replays.open(LastReplayName(1)), best_run = replays.open(BestReplayName(1));
    ASSERT_TRUE(last_run && best_run);

    if (w.from_list) {
      g.gm->_lui->OpenLevelsMenu();
      g.frames(2);
      ASSERT_TRUE(Replays(g).WatchBest(0));
    } else {
      Click(g, *g.gm->CompletedCanvas->find("LeftSide/Replay"));
    }
    ASSERT_TRUE(Replays(g).Watching());
    if (w.ride_frames < 0) {
      ASSERT_TRUE(Until(
          g, [] { return ReplayManager::LastOutcome.has_value(); }, 4000));
      g.frames(300);
    } else {
      ASSERT_TRUE(Until(
          g, [&] { return g.gm->LevelState == "playing"; }, 1200));
      g.frames(w.ride_frames);
    }
    g.engine().input().button_down("Back");
    g.frames(1);
    g.engine().input().button_up("Back");
    ASSERT_FALSE(Replays(g).Watching());
    g.frames(120);
    // Another level, so that a run still open would end and be written.
    Open(g, 2);
    g.engine().data().finish_writes();
    EXPECT_EQ(replays.open(LastReplayName(1)), last_run);
    EXPECT_EQ(replays.open(BestReplayName(1)), best_run);
  }
}

TEST(ReplayFile, ReadsBackWhatItWrites) {
  const Replay r = SmallReplay();
  std::string error;
  auto back = ReplayFromJson(ReplayToJson(r), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->lines, r.lines);
  EXPECT_EQ(back->pickups_gone, r.pickups_gone);
  EXPECT_EQ(back->frames, r.frames);
  EXPECT_EQ(back->tilts, r.tilts);
  EXPECT_EQ(back->dismount, r.dismount);
  EXPECT_EQ(back->result, r.result);
  EXPECT_EQ(back->poses, r.poses);
  EXPECT_EQ(back->final_poses, r.final_poses);
  EXPECT_EQ(back->accumulator, r.accumulator);
  EXPECT_EQ(back->rest_step, r.rest_step);
  EXPECT_EQ(ReplayRefusal(*back, 8), "");
}

TEST(ReplayFile, DamageIsNamedByItsField) {
  const nlohmann::json good = nlohmann::json::parse(ReplayToJson(SmallReplay()));
  struct Case {
    const char* field;
    std::function<void(nlohmann::json&)> damage;
  };
  const Case cases[] = {
      {"lines[1]",
       [](auto& j) {
         j["lines"][1]["points"] = {{4, 1}};
       }},
      {"lines[0]",
       [](auto& j) {
         j["lines"][0]["points"][1] = {"x", 1};
       }},
      {"lines[1].step", [](auto& j) { j["lines"][1]["step"] = -1 - 1; }},
      {"frames", [](auto& j) { j["frames"][0][0] = -0.01; }},
      {"frames", [](auto& j) { j["frames"][0][1] = 0; }},
      {"tilts[1]", [](auto& j) { j["tilts"][1][0] = -1; }},
      {"dismount",
       [](auto& j) {
         j["dismount"] = {1, "foot"};
       }},
      {"poses[1]", [](auto& j) { j["poses"][1].erase(0); }},
      {"final_poses", [](auto& j) { j["final_poses"][0] = 1e300; }},
      {"accumulator", [](auto& j) { j["accumulator"] = 0.5; }},
      {"level_hash", [](auto& j) { j["level_hash"] = "abc"; }},
      {"result", [](auto& j) { j["result"].erase("completed"); }},
      {"game_time", [](auto& j) { j.erase("game_time"); }},
      {"pickups_gone", [](auto& j) { j["pickups_gone"][1] = 5; }},
  };
  for (const Case& c : cases) {
    nlohmann::json j = good;
    c.damage(j);
    std::string error;
    EXPECT_FALSE(ReplayFromJson(j.dump(), error)) << c.field;
    EXPECT_EQ(error.rfind(c.field, 0), 0u) << "expected the fault in " << c.field << ", got: " << error;
  }
  const std::string text = good.dump();
  for (std::string bad :
       {std::string("not a replay"), text.substr(0, text.size() / 2), std::string("[1, 2]")}) {
    std::string error;
    EXPECT_FALSE(ReplayFromJson(bad, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(ReplayFile, AnotherLevelOrGameVersionIsRefused) {
  Replay r = SmallReplay();
  EXPECT_EQ(ReplayRefusal(r, 8), "");
  Replay other_level = r;
  other_level.level_hash = std::string(32, '0');
  EXPECT_EQ(ReplayRefusal(other_level, 8), "it was recorded on another version of level 1");
  Replay other_game = r;
  other_game.game_version = "0.0.1";
  EXPECT_EQ(ReplayRefusal(other_game, 8),
            "it was recorded with Tolvane 0.0.1, and this is Tolvane " + GameVersion());
  Replay missing = r;
  missing.level = 9;
  EXPECT_EQ(ReplayRefusal(missing, 8), "this game has no level 9");
  // A newer format is read only far enough to be refused, not taken for damage.
  std::string error;
  auto newer = ReplayFromJson(R"({"format": 2, "whatever": true})", error);
  ASSERT_TRUE(newer) << error;
  EXPECT_EQ(ReplayRefusal(*newer, 8), "it is in replay format 2, and this game plays format 1");
}

std::string LogOf(ReplayGame& g) {
  return tv::read_whole_file(g.engine().data().root() / "tolvane.log").value_or("");
}

TEST(ReplayFolder, ADamagedBestReplayIsSetAsideAndOneOfAnotherLevelVersionIsLeft) {
  ReplayGame g;
  const fs::path folder = Replays(g).Folder();
  fs::create_directories(folder);
  tv::write_file_atomically(folder / BestReplayName(1), "{\"format\": 1, \"game\": ");
  Replay other = SmallReplay();
  other.level = 2;
  other.level_hash = std::string(32, 'f');
  tv::write_file_atomically(folder / BestReplayName(2), ReplayToJson(other));

  Open(g, 1);  // looks for a ghost to ride with
  EXPECT_FALSE(fs::exists(folder / BestReplayName(1)));
  EXPECT_TRUE(fs::exists(folder / (BestReplayName(1) + ".damaged")));
  EXPECT_NE(LogOf(g).find(BestReplayName(1)), std::string::npos);

  Open(g, 2);
  EXPECT_TRUE(fs::exists(folder / BestReplayName(2))) << "a replay of another level version is not damaged";
  EXPECT_NE(LogOf(g).find("recorded on another version of level 2"), std::string::npos);
  EXPECT_FALSE(Replays(g).WatchBest(1));
  EXPECT_FALSE(Replays(g).Watching());
}

TEST(ReplayFolder, RunsAreWrittenByTheSaveWriterWhichTellsAFailureAndTriesAgain) {
  std::string error;
  auto s = LoadSolution(1, error);
  ASSERT_TRUE(s) << error;
  ReplayGame g;
  tv::LogCapture log;
  log.set_quiet(true);
  Open(g, 1);
  // A file stands where the replays folder goes: the runs cannot be written.
  const fs::path folder = Replays(g).Folder();
  fs::remove_all(folder);
  ASSERT_TRUE(tv::write_file_atomically(folder, "in the way"));
  g.draw(s->strokes);
  ASSERT_GE(g.ride(*s), 0);
  ASSERT_TRUE(Until(
      g, [&] { return g.gm->CompletedCanvas->active_in_hierarchy(); }, 2000));
  g.frames(5);
  EXPECT_NE(g.gm->node().get<SaveNotice>()->Shown().find("cannot be saved"), std::string::npos)
      << "the player is told";
  EXPECT_TRUE(g.engine().data().writer()->has_failed());
  EXPECT_FALSE(Replays(g).WatchBest(0)) << "nothing to watch yet";
  g.frames(2);
  EXPECT_EQ(g.gm->node().get<SaveNotice>()->Shown().find("could not be read"), std::string::npos)
      << "a run not written is not a damaged one";

  // Once the way is clear, the writer's next try keeps both runs.
  fs::remove(folder);
  g.frames(3 * 60);
  g.engine().data().finish_writes();
  const std::optional<Replay> last = ReadReplay(g, LastReplayName(1)),
                              best = ReadReplay(g, BestReplayName(1));
  ASSERT_TRUE(last && best);
  EXPECT_TRUE(best->result.completed);
  EXPECT_EQ(last->result, best->result);
  EXPECT_FALSE(g.engine().data().writer()->has_failed());
}

// The live rider's poses over a ride of level 7's solution, each frame.
std::vector<std::vector<ReplayPose>> RideLevel7(ReplayGame& g, const LevelSolution& s, int* ghosts_moving) {
  Open(g, 7);
  std::vector<std::vector<ReplayPose>> poses;
  tv::Node* holder = g.lm().Character->parent();
  const auto parts = ReplayManager::RiderParts(*holder);
  std::optional<tv::Vec2> ghost_start;
  // Both rides press Play at the same point of the physics step, or their tilts would fall on
  // other steps.
  Until(
      g, [&] { return g.engine().clock().accumulator() < 1e-6; }, 12);
  g.ride(s, [&](int) {
    poses.push_back(ReplayManager::PosesOf(*holder, parts));
    tv::Node* ghost = g.engine().find_by_name("Ghost Scooter");
    if (!ghost) return;
    EXPECT_EQ(ghost->get<tv::RigidBody>(), nullptr);
    EXPECT_EQ(ghost->get<tv::Collider>(), nullptr);
    if (!ghost_start) ghost_start = ghost->position();
    if ((ghost->position() - *ghost_start).length() > 1) ++*ghosts_moving;
  });
  return poses;
}

TEST(Ghost, RidesAlongWithoutTouchingTheLiveRun) {
  std::string error;
  auto s = LoadSolution(7, error);
  ASSERT_TRUE(s) << error;
  // Two games with the same history, the ghost on in one and off in the other: a ride that
  // follows another ride of the same level need not repeat it bit for bit, so the two runs are
  // compared only with runs of the same history.
  auto ride = [&](bool ghost, int* moving) {
    ReplayGame g;
    Open(g, 7);
    g.draw(s->strokes);
    EXPECT_GE(g.ride(*s), 0);
    EXPECT_TRUE(Until(
        g, [&] { return Replays(g).HasBestReplay(7); }, 600));
    Replays(g).SetGhostEnabled(ghost);
    auto poses = RideLevel7(g, *s, moving);
    if (!ghost) {
      EXPECT_EQ(g.engine().find_by_name("Ghost Scooter"), nullptr);
    }
    return poses;
  };
  int moving_on = 0, moving_off = 0;
  const auto with_ghost = ride(true, &moving_on);
  EXPECT_GT(moving_on, 20) << "the ghost rode along";
  const auto without = ride(false, &moving_off);
  EXPECT_EQ(moving_off, 0);
  ASSERT_EQ(with_ghost.size(), without.size());
  for (size_t f = 0; f < with_ghost.size(); ++f) ASSERT_EQ(with_ghost[f], without[f]) << "frame " << f;
}

// Whatever ran before, a level starts from the same rider and world: a second ride of it in the
// same game repeats the first bit for bit.
TEST(LevelStart, ASecondRideInOneGameRepeatsTheFirst) {
  std::string error;
  auto s = LoadSolution(7, error);
  ASSERT_TRUE(s) << error;
  ReplayGame g;
  Open(g, 7);
  g.draw(s->strokes);
  Replays(g).SetGhostEnabled(false);
  int moving = 0;
  const auto first = RideLevel7(g, *s, &moving);
  const auto second = RideLevel7(g, *s, &moving);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  for (size_t f = 0; f < first.size(); ++f) ASSERT_EQ(first[f], second[f]) << "frame " << f;
}

}  // namespace
}  // namespace tolvane::test

namespace tolvane::test {
namespace {

struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun RunProgram(const std::string& program, const std::string& args) {
  tvtest::TempFolder out;
  const std::string command = std::string(TOLVANE_BINARY_DIR) + "/" + program + " " + args + " > " +
                              (out.path() / "out.txt").string() + " 2>&1";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, tv::read_whole_file(out.path() / "out.txt").value_or("")};
}

TEST(ReplayPrograms, PlayBenchmarkAndCheckARecordedRun) {
  tvtest::TempFolder folder;
  const fs::path file = folder.path() / "run.tvreplay";
  {
    std::string error;
    auto s = LoadSolution(2, error);
    ASSERT_TRUE(s) << error;
    ReplayGame g;
    Open(g, 2);
    g.draw(s->strokes);
    ASSERT_GE(g.ride(*s), 0);
    ASSERT_TRUE(Until(
        g, [&] { return Replays(g).HasBestReplay(2); }, 600));
    g.engine().data().finish_writes();
    fs::copy_file(Replays(g).Folder() / BestReplayName(2), file);
  }
  const std::string data = " --data-dir " + (folder.path() / "data").string();

  ProgramRun bench =
      RunProgram("tolvane", "--headless --size 480x270 --replay " + file.string() + " --benchmark" + data);
  EXPECT_EQ(bench.status, 0) << bench.output;
  EXPECT_NE(bench.output.find("benchmark: "), std::string::npos) << bench.output;
  EXPECT_NE(bench.output.find(" frames per second"), std::string::npos) << bench.output;

  ProgramRun check = RunProgram("tolvane-replay", "check " + file.string());
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("level        2"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("The replay plays to the run it recorded."), std::string::npos) << check.output;

  // Another version of the level: refused by both, with the reason.
  std::string text = tv::read_whole_file(file).value_or("");
  const std::string hash = LevelFileHash(2);
  text.replace(text.find(hash), hash.size(), std::string(32, '0'));
  const fs::path other = folder.path() / "other.tvreplay";
  tv::write_file_atomically(other, text);
  for (const auto& [program, args] : {std::pair{"tolvane", "--headless --replay " + other.string() + data},
                                      std::pair{"tolvane-replay", "check " + other.string()}}) {
    ProgramRun refused = RunProgram(program, args);
    EXPECT_EQ(refused.status, 2) << program;
    EXPECT_NE(refused.output.find("cannot be played: it was recorded on another version of level 2"),
              std::string::npos)
        << refused.output;
  }
  EXPECT_EQ(RunProgram("tolvane", "--benchmark").status, 2);
}

}  // namespace
}  // namespace tolvane::test
