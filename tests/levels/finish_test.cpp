// The finish of a real level scene with real physics, slow-motion zones and the final level's
// event zones; plain bodies stand in for the rider.
#include "levels/finish.h"

#include <gtest/gtest.h>

#include "contents/ball.h"
#include "contents/ball_shooter.h"
#include "game/preference_keys.h"
#include "game/ui_kit.h"
#include "hub/loading_screen_manager.h"
#include "levels/level_file.h"
#include "levels/results_game.h"
#include "levels/slow_mo.h"
#include "levels/the_final_level.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/particle_burst.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/button.h"
#include "replay/replay_file.h"
#include "screens/level_ui.h"
#include "support/temp_folder.h"
#include "wardrobe/catalogues.h"

namespace tolvane {
namespace {

using test::ResultsGame;

// A weightless ball that the test moves about by hand.
tv::RigidBody& ball(tv::Engine& e, std::string name, std::string tag, tv::Vec2 at) {
  tv::Node& n = e.create_node(std::move(name));
  n.set_tag(std::move(tag));
  n.set_position(at);
  n.add<tv::CircleCollider>(0.2f);
  auto& body = n.add<tv::RigidBody>();
  // Without gravity a body stays where the test puts it, so it enters a zone only when the test
  // moves it there.
  body.set_gravity_scale(0);
  return body;
}

// Opens level 1 and puts it in mid-run without a ride: the state is set to "playing" by hand and
// StartTime to the present game time, so the run's time counts from here. The scene keeps a
// reference to the game, so the game must be declared first and outlive it.
struct FinishScene {
  explicit FinishScene(ResultsGame& g) : game(g) {
    g.open(1);
    finish_node = g.engine().find_by_tag("Finish");
    finish = finish_node->get<Finish>();
    g.gm->LevelState = "playing";
    g.lm().StartTime = static_cast<float>(g.engine().clock().game_time());
  }
  // Puts `body` into the finish zone and lets the physics see it.
  void arrive(tv::RigidBody& body) {
    // Setting the position alone reports no contact. The zone reacts once physics has stepped with
    // the body inside it, which is what the two frames are for.
    body.set_position(finish_node->position());
    game.frames(2);
  }
  int bursts() const {
    int n = 0;
    // Adds 1 for a child with the burst's name and 0 for others. Only direct children of the
    // finish are looked at.
    for (const auto& c : finish_node->children()) n += c->name() == "FinishParticles";
    return n;
  }
  ResultsGame& game;
  tv::Node* finish_node = nullptr;
  // Null if the node has no Finish, so the first test asserts it before use.
  Finish* finish = nullptr;
};

TEST(Finish, TheFirstPlayerBodyCompletesTheLevelAndTheResultsFollowHalfAGameSecondLater) {
  ResultsGame g;
  FinishScene s(g);
  tv::Engine& e = g.engine();
  ASSERT_TRUE(s.finish);
  // The three bodies wait 6, 8 and 10 units above the finish, clear of the zone and of one
  // another, so that each touch below is a fresh entry at a moment the test chooses.
  tv::RigidBody& scooter = ball(e, "Frame", "Scooter", s.finish_node->position() + tv::Vec2{0, 6});
  tv::RigidBody& torso = ball(e, "pTORSO", "Player", s.finish_node->position() + tv::Vec2{0, 8});
  tv::RigidBody& head = ball(e, "pHead", "Player", s.finish_node->position() + tv::Vec2{0, 10});
  g.frames(2);
  // Sounds from opening the level are dropped here, so the WinSFX counts below come from the
  // finish alone.
  e.module<tv::Audio>()->clear_calls();

  s.arrive(scooter);
  EXPECT_EQ(g.gm->LevelState, "playing") << "only the rider's body counts";
  EXPECT_FALSE(s.finish->Triggered);

  // Two limbs in the same step: one completion.
  torso.set_position(s.finish_node->position());
  // The torso was moved just above with no frame in between, so physics meets both limbs in the
  // same step.
  s.arrive(head);
  // Both clocks are read after arrive() has run its frames, so the waits measured below begin
  // slightly after the contact. The tolerance of 0.02 on game time leaves room for that.
  const double game_at = e.clock().game_time(), real_at = e.clock().real_time();
  EXPECT_TRUE(s.finish->Triggered);
  EXPECT_EQ(g.gm->LevelState, "completed");
  EXPECT_EQ(g.played("WinSFX"), 1);
  EXPECT_EQ(s.bursts(), 1);
  EXPECT_FALSE(ui::ButtonOf(*g.gm->GameplayCanvas->find("Retry"))->interactable)
      << "no restart of a finished run";
  EXPECT_FALSE(s.finish_node->get<tv::BoxCollider>()) << "the zone is gone";
  EXPECT_LT(e.clock().time_scale(), 1.0f);

  // The torso has to leave and come back: staying inside would be no new entry and would prove
  // nothing about a later touch.
  torso.set_position(s.finish_node->position() + tv::Vec2{0, 8});
  g.frames(2);
  s.arrive(torso);
  EXPECT_EQ(g.played("WinSFX"), 1) << "a later touch changes nothing";
  EXPECT_EQ(s.bursts(), 1);

  // The chest is open and the results wait for half a second of slowed game time.
  EXPECT_TRUE(s.finish_node->find_child("ChestOpened")->active_self());
  EXPECT_FALSE(s.finish_node->find_child("ChestClosed")->active_self());
  // 300 frames is only a ceiling. The wait ends as soon as the results canvas is active, and the
  // test stops here if it never is.
  ASSERT_TRUE(g.frames_until([&] { return g.gm->CompletedCanvas->active_self(); }, 300));
  const double game_waited = e.clock().game_time() - game_at, real_waited = e.clock().real_time() - real_at;
  EXPECT_NEAR(game_waited, 0.5, 0.02);
  // Half a game second takes 0.5 real seconds at full speed and would take 2.5 at a scale of 0.2.
  // The scale falls during the wait, so the real time lies between; 0.55 proves the slowing
  // without fixing the exact course of the ramp.
  EXPECT_GT(real_waited, 0.55) << "slow motion stretches the wait";
  // Level 1 is at index 0 in the saved list.
  EXPECT_TRUE(g.level(0).Completed);

  // The slow motion settles at a fifth of normal speed and stays there.
  g.frames(80);
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.2f);
  // Its burst lasts five seconds of game time (at full speed again, as after a scene load).
  e.clock().set_time_scale(1);
  // At a scale of 0.2 the burst's five game seconds would need 1500 frames. The delay before the
  // results and the 80 slowed frames have already used up part of its life, so four more seconds
  // stop short of the end and one more goes past it.
  g.frames(4 * 60);
  EXPECT_EQ(s.bursts(), 1);
  g.frames(60);
  EXPECT_EQ(s.bursts(), 0);
}

// What a completed level 1 leaves in the data folder.
struct KeptProgress {
  // These defaults stand for "nothing was saved": a missing file or entry leaves them as they are,
  // and the reader reports no error.
  bool completed = false;
  int best_score = 0;
  float best_time = 0;
  int total_score = 0;
  bool helmet_dropped = false;
  int badge = 0;
  bool last_run_kept = false;  // the recorded run, written at exit too
};

// Reads the folder with fresh objects, so it sees what reached the disk and nothing the game
// merely held in memory. Call it after the game on that folder has ended.
KeptProgress kept_in(const std::filesystem::path& dir) {
  KeptProgress k;
  tv::DataFolder folder(dir);
  // Three cases are passed over in turn: no saved list, an empty list, and a list whose first
  // entry is empty. The order matters, as index 0 may be touched only once the list is known to
  // have an entry.
  if (std::optional<SavedLevels> levels = load_levels(folder); levels && !levels->empty() && (*levels)[0]) {
    k.completed = (*levels)[0]->Completed;
    k.best_score = (*levels)[0]->BestScore;
    k.best_time = (*levels)[0]->BestTime;
  }
  // An unknown name gives a negative index, which would turn into a huge number in the cast to
  // size_t; hence the check for helmet >= 0 first. The flags are then fitted to helmet + 1
  // entries, so an index of 4 asks for 5 flags and reading flag 4 stays in range.
  const int helmet = Accessories::GetIndexByName("helmet");
  if (std::optional<AccessorySave> a = load_accessories(folder); a && helmet >= 0)
    k.helmet_dropped =
        fit_flags(a->AccessoriesUnlockedData, static_cast<size_t>(helmet) + 1)[static_cast<size_t>(helmet)];
  tv::Preferences prefs(dir / "preferences.json");
  k.total_score = Get(prefs, keys::TotalScore);
  k.badge = Get(prefs, keys::ShowBadge);
  k.last_run_kept = std::filesystem::is_regular_file(dir / kReplaysFolder / LastReplayName(1));
  return k;
}

// The ways out of a completed level. The last two come before the results are shown, so the
// completion has to be saved by some path other than the results screen.
enum class Leave { AfterTheResults, ByQuitting, ByAnotherScene };

// Rides a stand-in rider into level 1's finish with a known score and time, then leaves the level
// as `leave` says; the game ends with the scope.
void finish_level_one(const std::filesystem::path& dir, Leave leave) {
  tvtest::reset_hub();
  // This object owns the engine and works on the given folder. Its destruction at the end of the
  // function is the game's exit, so saves made on exit are on disk when the caller reads the
  // folder.
  tvtest::Headless h(dir, {});
  tv::Engine& e = h.engine();
  add_modules(e);
  GameManager* gm = tvtest::start_with_levels(h, 3);
  // A failed ASSERT only returns from this function and the caller carries on, which is why the
  // test checks the reference's values again before comparing against them.
  ASSERT_TRUE(tvtest::open_level(h, 1));
  LevelManager& lm = *tvtest::level_manager(e);
  gm->LevelState = "playing";
  // Dated back, so that the run already counts 7.25 seconds when the body reaches the finish.
  lm.StartTime = static_cast<float>(e.clock().game_time()) - 7.25f;
  lm.Score = 420;
  h.frames(1);  // the run is recorded from here
  tv::Node* finish = e.find_by_tag("Finish");
  // The body is created inside the zone, so the next frames complete the level with no move
  // needed.
  ball(e, "pTORSO", "Player", finish->position());
  h.frames(2);
  ASSERT_EQ(gm->LevelState, "completed");
  // Makes sure the results are still pending; otherwise the two early ways out would test the same
  // thing as waiting for them.
  ASSERT_FALSE(gm->CompletedCanvas->active_self());
  switch (leave) {
    case Leave::AfterTheResults:
      ASSERT_TRUE(h.frames_until([&] { return gm->CompletedCanvas->active_self(); }, 300));
      h.frames(2);
      break;
    case Leave::ByQuitting:  // the window closed, a stop signal: the engine goes with the scope
      // Five frames are less than a tenth of a second, well short of the half second that the
      // results wait for.
      h.frames(5);
      break;
    case Leave::ByAnotherScene:
      h.frames(5);
      // Levels come after the other scenes in the scene order, so OtherScenes + 1 is level 1,
      // loaded afresh.
      LoadingScreenManager::LoadScene(e, gm->OtherScenes + 1);
      // The level being left is also number 1, so the number alone cannot tell old from new. The
      // state can: it was "completed" and turns to "drawing" in the new scene. The level manager
      // is checked first because there may be none while scenes change.
      ASSERT_TRUE(h.frames_until(
          [&] { return tvtest::level_manager(e) && gm->CurrentLevel == 1 && gm->LevelState == "drawing"; },
          600));
      EXPECT_FALSE(gm->CompletedCanvas->active_self()) << "nothing more is shown";
      // The completion must also be in the running game's list, not just in the file, as play goes
      // on in the same process.
      EXPECT_TRUE(gm->_lms->AllLevels[0].Completed);
      break;
  }
}

TEST(Finish, ALevelLeftBeforeItsResultsKeepsTheCompletion) {
  tvtest::TempFolder reference_dir;
  finish_level_one(reference_dir.path(), Leave::AfterTheResults);
  const KeptProgress reference = kept_in(reference_dir.path());
  // The reference must hold real values. If nothing had been saved, the comparisons below would
  // set defaults against defaults and pass.
  ASSERT_TRUE(reference.completed);
  ASSERT_EQ(reference.best_score, 420);
  // 7.25 seconds set beforehand plus the half second before the results makes 7.75; the tolerance
  // covers the few frames around the contact.
  ASSERT_NEAR(reference.best_time, 7.75f, 0.05f);
  ASSERT_TRUE(reference.helmet_dropped);
  ASSERT_TRUE(reference.last_run_kept);

  for (Leave leave : {Leave::ByQuitting, Leave::ByAnotherScene}) {
    SCOPED_TRACE(leave == Leave::ByQuitting ? "quit" : "another scene");
    // A new folder for each way out, so no progress carries over from the run before.
    tvtest::TempFolder dir;
    finish_level_one(dir.path(), leave);
    const KeptProgress k = kept_in(dir.path());
    EXPECT_TRUE(k.completed);
    EXPECT_EQ(k.best_score, reference.best_score);
    // An early exit comes at about 7.4 seconds at the latest, yet the saved time must be near
    // 7.75: the half second that never passed is counted in.
    EXPECT_NEAR(k.best_time, reference.best_time, 0.02f) << "timed as the results would have timed it";
    EXPECT_EQ(k.total_score, reference.total_score);
    EXPECT_EQ(k.helmet_dropped, reference.helmet_dropped) << "the reward chest";
    EXPECT_EQ(k.badge, reference.badge) << "the shop's badge for the new accessory";
    EXPECT_TRUE(k.last_run_kept);
  }
}

TEST(Finish, SlowMotionFallsOneStepAFrameToItsTarget) {
  ResultsGame g;
  g.open(1);
  tv::Engine& e = g.engine();
  Finish* finish = e.find_by_tag("Finish")->get<Finish>();
  // The routine takes its first step at once, before a frame has run, so the scale is already 0.99
  // on the next line.
  finish->start_routine(Finish::SlowMo(e.clock(), 0.2f, 0.01f));
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.99f);
  g.frames(40);
  // 41 steps of 0.01 have been taken, the first at the start and 40 in the frames: 1 - 0.41 =
  // 0.59. The step is per frame and does not depend on the time a frame takes.
  EXPECT_NEAR(e.clock().time_scale(), 0.59f, 1e-4);
  g.frames(60);
  // 101 steps would lead to -0.01, but the fall needs just 80 to reach 0.2 and is held there.
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.2f) << "never below the target";
}

TEST(Finish, TheFinalLevelCelebratesAtItsPointsAndShowsTheEnding) {
  ResultsGame g;
  FinishScene s(g);
  tv::Engine& e = g.engine();
  // Level 1 plays the part of the final level: the flag and the celebration points are set on the
  // open scene before the body arrives.
  g.lm().FinalLevel = true;
  g.gm->CurrentLevel = static_cast<int>(g.gm->_lms->AllLevels.size()) - 1;
  const std::vector<tv::Vec2> points{{1, 2}, {4, 5}};
  s.finish->TheEndingParticlesPos = points;
  tv::RigidBody& torso = ball(e, "pTORSO", "Player", s.finish_node->position() + tv::Vec2{0, 8});
  g.frames(2);
  s.arrive(torso);
  EXPECT_EQ(g.gm->LevelState, "completed");
  EXPECT_EQ(s.bursts(), 0) << "no chest burst in the final level";
  std::vector<tv::Vec2> at;
  // The bursts are looked for in the whole scene, as they stand at the given points and not under
  // the finish. Comparing the lists also requires the nodes to be visited in the order of the
  // points.
  e.for_each_node([&](tv::Node& n) {
    if (n.name() == "TheEndingParticles") {
      at.push_back(n.position());
      EXPECT_TRUE(n.get_in_children<tv::ParticleBurst>());
    }
  });
  EXPECT_EQ(at, points);
  ASSERT_TRUE(g.frames_until([&] { return g.gm->EndingCanvas->active_self(); }, 300));
  // The ending takes the place of the usual results canvas; the two must not show together.
  EXPECT_FALSE(g.gm->CompletedCanvas->active_self());
}

TEST(Finish, TheChestOpensWithThePictureOfItsKind) {
  ResultsGame g;
  FinishScene s(g);
  auto* closed = s.finish_node->find_child("ChestClosed")->get<tv::SpriteRenderer>();
  auto* opened = s.finish_node->find_child("ChestOpened")->get<tv::SpriteRenderer>();
  closed->sprite = "ChestClosed_3";
  // The number in the sprite's name counts from 1 and the list from 0, so "ChestClosed_3" picks
  // entry 2.
  EXPECT_EQ(s.finish->GetChestOpenedSprite(), g.gm->AllChestOpenedSprites[2]);
  // Called directly, with no body in the zone: opening the chest does not depend on the physics.
  s.finish->Finished();
  EXPECT_EQ(opened->sprite, "ChestOpened_3");
  // A chest named against the pattern is reported and keeps its own picture.
  for (const char* bad : {"ChestClosed_", "ChestClosed_9", "ChestClosed_x", "Chest"}) {
    // In turn: no number after the underscore, a number with no picture, a suffix that is no
    // number, and no underscore at all. Each gives an empty name.
    closed->sprite = bad;
    EXPECT_EQ(s.finish->GetChestOpenedSprite(), "") << bad;
  }
}

TEST(SlowMoZone, TheHeadSlowsTimeOnceAndEachExitRestoresTheFirstScale) {
  ResultsGame g;
  g.open(1);
  tv::Engine& e = g.engine();
  tv::Node& zone = e.create_node("SlowZone");
  zone.set_position({0, 20});
  // As a trigger the zone reports bodies without stopping them.
  zone.add<tv::BoxCollider>(tv::Vec2{2, 2}).set_trigger(true);
  auto& slow = zone.add<SlowMo>();
  slow.SlowMoTimeScale = 0.3f;
  // The zone reaches one unit to each side of its centre, so both bodies start well outside, on
  // opposite sides.
  tv::RigidBody& head = ball(e, "pHead", "Player", {10, 20});
  tv::RigidBody& torso = ball(e, "pTORSO", "Player", {-10, 20});
  g.frames(2);
  auto visit = [&](tv::RigidBody& b, tv::Vec2 to) {
    b.set_position(to);
    g.frames(4);
  };

  // A scale other than 1 shows that leaving the zone brings back the remembered value and does not
  // simply set full speed.
  e.clock().set_time_scale(0.8f);
  visit(torso, {0, 20});
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.8f) << "only the head counts";
  visit(head, {0, 20});
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.3f);
  visit(head, {10, 20});
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.8f);

  // A second, different scale tells two behaviours apart: had the zone stored the scale again on
  // this entry, leaving would give 0.5 and not 0.8.
  e.clock().set_time_scale(0.5f);
  visit(head, {0, 20});
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.5f) << "a second entry does not slow again";
  visit(head, {10, 20});
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.8f) << "the scale of the first entry comes back";
}

TEST(FinalLevelZone, EachEventHappensOnceWhenTheHeadArrives) {
  ResultsGame g;
  g.open(1);
  tv::Engine& e = g.engine();
  tv::Node& ragdoll = e.create_node("Ragdoll");
  std::vector<tv::RigidBody*> limbs;
  for (const char* limb : {"rHead", "rTorso", "rArm"}) {
    tv::Node& n = ragdoll.add_child(limb);
    // The count is read before the limb is added, so the limbs stand at x = 30, 31 and 32, too far
    // apart for their 0.2 radii to touch.
    n.set_position({30 + static_cast<float>(limbs.size()), 30});
    n.add<tv::CircleCollider>(0.2f);
    auto& body = n.add<tv::RigidBody>();
    body.set_gravity_scale(0);
    limbs.push_back(&body);
  }
  // The head starts frozen, so finding it unfrozen later can only be the zone's doing.
  limbs[0]->set_constraints(tv::kFreezeAll);
  tv::Node& shooter = e.create_node("BallShooter");
  shooter.set_position({-30, 30});
  auto& cannon = shooter.add<BallShooter>();
  cannon.BallTemplates = {IronBallTemplate};
  cannon.ShootAtStart = true;
  // The interval is far longer than the test runs, so the only shot that can be seen is the one
  // fired at the start.
  cannon.ShootBallEvery_Seconds = 100;
  auto shots = [&] { return static_cast<int>(e.find_all_by_tag("Ball").size()); };

  // Builds a trigger zone whose event is chosen by the flags, Part2 for the throw and Part3 for
  // the shooter. Both kinds get the ragdoll and the shooter, so a zone that ran the wrong event
  // would be noticed.
  auto zone = [&](tv::Vec2 at, bool part2, bool part3) -> TheFinalLevel& {
    tv::Node& n = e.create_node("Event");
    n.set_position(at);
    n.add<tv::BoxCollider>(tv::Vec2{2, 2}).set_trigger(true);
    auto& ev = n.add<TheFinalLevel>();
    ev.Part2 = part2;
    ev.Part3 = part3;
    ev.AddForce = {0, 5};
    ev.Ragdoll = tv::Weak<tv::Node>(ragdoll);
    ev.BallShooter = tv::Weak<tv::Node>(shooter);
    return ev;
  };
  TheFinalLevel& throw_zone = zone({0, 20}, true, false);
  TheFinalLevel& shoot_zone = zone({0, 40}, false, true);
  tv::RigidBody& head = ball(e, "pHead", "Player", {10, 20});
  tv::RigidBody& torso = ball(e, "pTORSO", "Player", {10, 30});
  g.frames(2);
  auto visit = [&](tv::RigidBody& b, tv::Vec2 to) {
    b.set_position(to);
    g.frames(2);
  };

  visit(torso, {0, 20});
  EXPECT_TRUE(throw_zone.Part2) << "only the head sets it off";
  visit(head, {0, 20});
  // The flag doubles as the "still to do" mark: the event clears it, and that is why a later visit
  // does nothing.
  EXPECT_FALSE(throw_zone.Part2);
  EXPECT_EQ(limbs[0]->constraints(), tv::kFreezeNone) << "the ragdoll's head is let go";
  // The limbs have no gravity and were at rest, so upward speed can only come from the force of
  // {0, 5}.
  for (tv::RigidBody* b : limbs) EXPECT_GT(b->velocity().y, 0) << b->node().name();
  // Stopped by hand, so that a second throw would show as a speed other than 0.
  for (tv::RigidBody* b : limbs) b->set_velocity({});
  visit(head, {10, 20});
  visit(head, {0, 20});
  for (tv::RigidBody* b : limbs) EXPECT_EQ(b->velocity().y, 0) << "thrown once";
  // The shooter is set to fire at its start, yet no ball exists so far: it waits for its zone, and
  // the throw zone leaves it alone.
  EXPECT_EQ(shots(), 0);

  visit(head, {0, 40});
  visit(head, {10, 40});
  visit(head, {0, 40});
  EXPECT_FALSE(shoot_zone.Part3);
  EXPECT_EQ(shots(), 1) << "the zone starts the shooter once, and it fires at once";
}

TEST(LevelFileZones, SlowMotionAndFinalLevelObjectsAreCheckedAndBuilt) {
  // The text breaks off inside the objects list. Each case supplies the objects and the loop
  // closes it with "]}", so an error can only come from the objects under test.
  const std::string head = R"({
  "camera": {"position": [0, 0], "size": 5},
  "play_area": [[-10, -8], [30, 12]],
  "no_draw_zone": [[-10, -1], [-5, 3]],
  "spawn": [-7, 0], "finish": [8, 0],
  "ending_particles": [[1, 2], [3, 4]],
  "ground": [{"points": [[-10, -5], [10, -5], [10, -1], [-10, -1]]}],
  "objects": [)";
  struct Case {
    const char* objects;
    const char* error;  // "" when the file is good
  };
  // An error names the file, the object's index in the list, the field and the rule it breaks; the
  // whole text is compared.
  const Case cases[] = {
      {R"({"type": "slow_mo", "position": [2, 1], "size": [3, 4], "time_scale": 0.25},
          {"type": "final_level", "position": [5, 1], "event": "throw", "force": [0, 40]})",
       ""},
      {R"({"type": "slow_mo", "position": [2, 1], "time_scale": 0})",
       "level9.json: objects[0].time_scale: must be above 0 and at most 1"},
      {R"({"type": "slow_mo", "position": [2, 1], "size": [3, -1]})",
       "level9.json: objects[0].size: must be above 0 in both directions"},
      {R"({"type": "final_level", "position": [5, 1]})", "level9.json: objects[0].event: is missing"},
      {R"({"type": "final_level", "position": [5, 1], "event": "explode"})",
       "level9.json: objects[0].event: must be \"throw\" or \"shoot\""},
  };
  for (const Case& c : cases) {
    std::string error;
    auto level = ParseLevelFile(head + c.objects + "]}", "level9.json", error);
    EXPECT_EQ(error, c.error);
    // A case that expects an error ends here, since there is no level to build from it.
    if (*c.error) continue;
    ASSERT_TRUE(level);
    EXPECT_EQ(level->ending_particles, (std::vector<tv::Vec2>{{1, 2}, {3, 4}}));
    tvtest::Headless h;
    add_modules(h.engine());
    tv::Scene& scene = h.empty_scene();
    tv::Node& root = scene.root();
    BuildLevelNodes(scene, *level);
    h.frames(1);
    SlowMo* slow = nullptr;
    TheFinalLevel* event = nullptr;
    // Takes the first node of each kind among the root's children, whatever order the builder adds
    // them in.
    for (const auto& n : root.children()) {
      if (!slow) slow = n->get<SlowMo>();
      if (!event) event = n->get<TheFinalLevel>();
    }
    ASSERT_TRUE(slow && event);
    EXPECT_FLOAT_EQ(slow->SlowMoTimeScale, 0.25f);
    EXPECT_TRUE(slow->node().get<tv::BoxCollider>()->is_trigger());
    // In the file "throw" becomes Part2 and "shoot" Part3; only the chosen one may be set.
    EXPECT_TRUE(event->Part2);
    EXPECT_FALSE(event->Part3);
    EXPECT_EQ(event->AddForce, (tv::Vec2{0, 40}));
  }
}

// The figure of the last level: six loose parts on their own bodies, held up by the frozen head
// until an event lets go; the events find it by name. Bad members are named.
// The figure is dressed as a rider is: its colour is its clothes, its face keeps its own, and a hat
// sits on its head.
// A level with ground and a start, its objects' list left open for a figure or two.
const std::string kFigureLevelHead = R"({
  "camera": {"position": [0, 0], "size": 5},
  "play_area": [[-10, -8], [30, 12]],
  "no_draw_zone": [[-10, -1], [-5, 3]],
  "spawn": [-7, 0], "finish": [8, 0],
  "ground": [{"points": [[-10, -5], [10, -5], [10, -1], [-10, -1]]}],
  "objects": [)";

TEST(LevelFileZones, TheRagdollFigureIsDressed) {
  std::string error;
  auto level = ParseLevelFile(kFigureLevelHead + R"({"type": "ragdoll", "position": [2, -1],
      "color": [40, 170, 150], "head": "Female", "hat": "beanie", "hat_color": [255, 214, 90]}]})",
                              "level9.json", error);
  ASSERT_TRUE(level) << error;
  tvtest::Headless h;
  add_modules(h.engine());
  tv::Scene& scene = h.empty_scene();
  BuildLevelNodes(scene, *level);
  h.frames(1);
  // The file gives no name here, so the figure goes by its default one.
  tv::Node* figure = scene.root().find_child("Ragdoll");
  ASSERT_TRUE(figure);
  // Looks up a path such as "rHead/Picture" under the figure and gives null when the node or its
  // renderer is absent, so a part is asserted before its fields are read.
  auto picture = [&](const char* part, const char* child = "Picture") {
    tv::Node* n = figure->find(std::string(part) + "/" + child);
    return n ? n->get<tv::SpriteRenderer>() : nullptr;
  };
  // Files give colours from 0 to 255 and the renderer uses 0 to 1, so 40 becomes about 0.157.
  // Alpha is 1 when the file gives three numbers.
  const tv::Color clothes{40 / 255.0f, 170 / 255.0f, 150 / 255.0f, 1};
  ASSERT_TRUE(picture("rHead"));
  EXPECT_EQ(picture("rHead")->sprite, "Female");
  EXPECT_EQ(picture("rHead")->color, (tv::Color{1, 1, 1, 1})) << "the face is not dyed";
  for (const char* part : {"rBody", "rArm1", "rArm2", "rLeg1", "rLeg2"}) {
    ASSERT_TRUE(picture(part)) << part;
    EXPECT_EQ(picture(part)->color, clothes) << part;
  }
  tv::SpriteRenderer* hat = picture("rHead", "Hat");
  ASSERT_TRUE(hat);
  EXPECT_EQ(hat->sprite, "beanie");
  EXPECT_EQ(hat->color, (tv::Color{1, 214 / 255.0f, 90 / 255.0f, 1}));
  EXPECT_GT(hat->order_in_layer, picture("rHead")->order_in_layer) << "over the head";
  EXPECT_GT(hat->node().position().y, picture("rHead")->node().position().y) << "on top of it";
}

TEST(LevelFileZones, TheRagdollFigureStandsUntilLetGo) {
  const std::string& head = kFigureLevelHead;
  for (auto [objects, want] : {std::pair{R"({"type": "ragdoll", "position": [2, -1], "scale": 0})",
                                         "level9.json: objects[0].scale: must be above 0"},
                               std::pair{R"({"type": "ragdoll", "position": [2, -1], "name": ""})",
                                         "level9.json: objects[0].name: must not be empty"},
                               std::pair{R"({"type": "ragdoll", "position": [2, -1], "hat": ""})",
                                         "level9.json: objects[0].hat: must be a sprite name"}}) {
    // Declared inside the loop, so a message from one case cannot pass for the next one's.
    std::string error;
    EXPECT_FALSE(ParseLevelFile(head + objects + "]}", "level9.json", error));
    EXPECT_EQ(error, want);
  }

  std::string error;
  // The event refers to the figure by the name given in the file, so a figure with a name of its
  // own must still be found.
  auto level = ParseLevelFile(head + R"({"type": "ragdoll", "position": [2, -1], "name": "Friend"},
      {"type": "final_level", "position": [0, 1], "event": "throw", "force": [0, 5], "ragdoll": "Friend"}]})",
                              "level9.json", error);
  ASSERT_TRUE(level) << error;
  tvtest::Headless h;
  add_modules(h.engine());
  tv::Scene& scene = h.empty_scene();
  BuildLevelNodes(scene, *level);
  h.frames(1);
  tv::Node* figure = scene.root().find_child("Friend");
  ASSERT_TRUE(figure);
  EXPECT_EQ(figure->child_count(), 6u);
  for (const auto& part : figure->children()) EXPECT_TRUE(part->get<tv::RigidBody>()) << part->name();
  tv::Node* head_part = figure->find_child("rHead");
  tv::Node* body = figure->find_child("rBody");
  ASSERT_TRUE(head_part && body);
  EXPECT_EQ(head_part->get<tv::RigidBody>()->constraints(), tv::kFreezeAll);
  TheFinalLevel* event = nullptr;
  for (const auto& n : scene.root().children())
    if (!event) event = n->get<TheFinalLevel>();
  ASSERT_TRUE(event);
  // The builder has turned the name into a handle on this very node, not on another of the same
  // kind.
  EXPECT_EQ(event->Ragdoll.get(), figure);

  // Two seconds on, the figure still stands where it was placed.
  const tv::Vec2 head_at = head_part->position(), body_at = body->position();
  // At 60 frames a second. The positions above were copied first, so the checks below measure the
  // drift since then.
  h.frames(120);
  // The frozen head may hardly move, while the body hangs from it on its own rigid body and is
  // allowed to settle a little, up to 0.2.
  EXPECT_LT((head_part->position() - head_at).length(), 0.01f);
  EXPECT_LT((body->position() - body_at).length(), 0.2f);
}

}  // namespace
}  // namespace tolvane
