// The results of a completed run on the real hub and level scene: bests and total score, what is
// sent to the stats server, stars, the reward chest, offers and adverts, and the final level.
#include <gtest/gtest.h>

#include "game/preference_keys.h"
#include "game/ui_kit.h"
#include "levels/results_game.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {
namespace {

using test::ResultsGame;
using test::ResultsOptions;

// A null root or a path that finds nothing counts as not shown, so a false result covers an absent
// node as well as an inactive one. Just the node's own flag is asked for, not those of its
// parents.
bool shown(tv::Node* root, const char* path) {
  tv::Node* n = root ? root->find(path) : nullptr;
  return n && n->active_self();
}

std::string text_at(tv::Node* root, const char* path) {
  tv::Node* n = root ? root->find(path) : nullptr;
  return n && n->get<tv::TextWidget>() ? n->get<tv::TextWidget>()->text : "<none>";
}

// A run of `seconds` game seconds that scored `score`, finished now.
void complete(ResultsGame& g, int score, float seconds) {
  LevelManager& lm = g.lm();
  lm.Score = score;
  // The start is moved back from the present game time, so the run's length comes out as `seconds`
  // without playing it: at 3 s on the clock, a 20 s run starts at -17. It must be set before
  // GameOver, which ends the run.
  lm.StartTime = static_cast<float>(g.engine().clock().game_time()) - seconds;
  // The state has to be in place before GameOver, because the stars light later and stay dark if
  // the level is not "completed" by then.
  g.gm->LevelState = "completed";
  lm.GameOver();
}

// The level results the stats server has received.
std::vector<std::vector<std::pair<std::string, std::string>>> posts(ResultsGame& g) {
  std::vector<std::vector<std::pair<std::string, std::string>>> out;
  // The requests are kept for the server's whole life, so the result holds every post since the
  // game was made, oldest first.
  for (const auto& r : g.server.requests_to("/set")) out.push_back(tvtest::parse_form(r.body));
  return out;
}

// Each case plays one 20 s run against a stored record, then checks the level's fields, the
// screen, the list entry, the server and the save in turn.
TEST(Results, BestsTotalScoreAndWhatIsSent) {
  struct Case {
    const char* name;
    int best_score;
    float best_time;
    int score;
    float seconds;
    int want_score;
    float want_time;
    // The total grows by the gain over the old best score, not by the run's score: 300 beaten by
    // 500 gives 1000 + 200 = 1200, and a better time alone leaves it at 1000.
    int want_total;  // "TotalScore" started at 1000
    // The two go together in these cases: a run that beats either record shows the badge and is
    // posted, and one that beats neither does no more than show its own score and time.
    bool best_shown, sent;
  };
  const Case cases[] = {
      {"first completion", 0, 0, 500, 20, 500, 20, 1500, true, true},
      {"better score, slower", 300, 15, 500, 20, 500, 15, 1200, true, true},
      {"faster, lower score", 800, 30, 500, 20, 800, 20, 1000, true, true},
      {"no improvement", 800, 15, 500, 20, 800, 15, 1000, false, false},
      // Faster by less than the shown hundredth: both read 00:20.00, so nothing is new.
      {"faster unseen", 800, 20.004f, 500, 20, 800, 20.004f, 1000, false, false},
      {"faster by a hundredth", 800, 20.01f, 500, 20, 800, 20, 1000, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new game for each case keeps posts, preferences and bests from leaking into the next one;
    // the post counts below rely on that.
    ResultsGame g;
    g.open(1);
    Level& l = g.level(0);
    l.BestScore = c.best_score;
    l.BestTime = c.best_time;
    // A best time of 0 stands for a level not yet finished, so the first case starts uncompleted
    // and the others completed.
    l.Completed = c.best_time > 0;
    Set(g.engine().prefs(), keys::TotalScore, 1000);
    complete(g, c.score, c.seconds);

    EXPECT_TRUE(l.Completed);
    EXPECT_EQ(l.BestScore, c.want_score);
    // The tolerance is tight enough to tell 20 from 20.004, so the "faster unseen" case fails if
    // the old record is replaced.
    EXPECT_NEAR(l.BestTime, c.want_time, 1e-3);
    EXPECT_EQ(Get(g.engine().prefs(), keys::TotalScore), c.want_total);
    tv::Node* block = g.gm->CompletedCanvas->find("LeftSide/ScoreBlock");
    EXPECT_TRUE(g.gm->CompletedCanvas->active_self());
    EXPECT_FALSE(g.gm->EndingCanvas->active_self());
    EXPECT_EQ(shown(block, "Best"), c.best_shown);
    // The screen shows this run's own score and time, even where the stored bests are better.
    EXPECT_EQ(text_at(block, "ScoreText"), std::to_string(c.score));
    EXPECT_EQ(text_at(block, "TimeText"), "00:20.00");
    g.frames(2);
    EXPECT_EQ(g.gm->CompletedCanvas->get<tv::Animator>()->current_state_name(), "OpenFinish")
        << "the leaderboard's list waits for this state";
    // The list entry shows the new bests at once.
    g.frames(3);
    // The entry is checked only when the list has one for this level; a null entry skips the
    // check.
    if (tv::Node* entry = g.gm->_lms->FindLevelTransformByIndex(0)) {
      EXPECT_EQ(text_at(entry, "RightSide/ScoreHolder/Score"), std::to_string(c.want_score));
    }

    if (c.sent) {
      // The post goes out over several frames, so up to 300 are allowed. The assert also guards
      // the index below: with no post there would be no element 0.
      ASSERT_TRUE(g.frames_until([&] { return !posts(g).empty(); }, 300));
      auto form = posts(g)[0];
      EXPECT_EQ(tvtest::form_value(form, "TablePOST"), "level_1");
      // The run's score is sent, not the best: in "faster, lower score" the server gets 500 while
      // the stored best stays 800.
      EXPECT_EQ(tvtest::form_value(form, "highScorePOST"), std::to_string(c.score));
    } else {
      // An unwanted post gets 60 frames to turn up before the count is taken, as zero straight
      // after the run would prove little.
      g.frames(60);
    }
    EXPECT_EQ(posts(g).size(), c.sent ? 1u : 0u);

    // What was decided is in the save file: the progress read back from it matches.
    l.BestScore = -1;
    l.BestTime = -1;
    l.Completed = false;
    // The fields were just overwritten with values no case expects, so a match after loading can
    // come only from the save.
    g.gm->_lms->LoadLevels();
    EXPECT_TRUE(l.Completed);
    EXPECT_EQ(l.BestScore, c.want_score);
    EXPECT_NEAR(l.BestTime, c.want_time, 1e-3);
  }
}

TEST(Results, OneStarPerThresholdReachedEachAfterItsRealTimeDelay) {
  struct Case {
    int pickups;
    bool lit[3];
    // The hint to pick up more is up until the third star is earned, so it is false only for the
    // last case.
    bool info;
  };
  const Case cases[] = {{0, {false, false, false}, true},
                        {1, {true, false, false}, true},
                        {2, {true, true, false}, true},
                        {5, {true, true, true}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pickups);
    ResultsGame g;
    g.open(1);
    LevelManager& lm = g.lm();
    lm.Star1Threshold = 1;
    lm.Star2Threshold = 2;
    // The gap between 2 and 4 lets two pickups stop at the second star, while five go past the
    // last threshold and still light three.
    lm.Star3Threshold = 4;
    g.level(0).ConfirmedPickups = c.pickups;
    // As after the finish: time is slowed, which the stars do not wait for.
    g.engine().clock().set_time_scale(0.2f);
    // Sounds made while the level was opening are forgotten, so the count at the end holds just
    // those that follow the finish.
    g.engine().module<tv::Audio>()->clear_calls();
    complete(g, 100, 10);
    tv::Node* block = g.gm->CompletedCanvas->find("LeftSide/ScoreBlock");
    EXPECT_EQ(shown(block, "Info"), c.info);
    // The wording is compared in every case, also when the hint is hidden, because text_at does
    // not look at the active flag.
    EXPECT_EQ(text_at(block, "Info"), "PICK UP MORE COLLECTABLES");
    EXPECT_FALSE(shown(block, "StarsHolder/Star2")) << "the second star waits a quarter of a second";

    // Star k lights 0.25 (k - 1) s of real time after the results, then plays its pop.
    const double start = g.engine().clock().real_time();
    double second_at = -1;
    // The predicate does the measuring: it notes the first frame on which the second star is lit
    // and ends the wait after 1.5 s. That leaves room for the third star, due at 0.5 s, and its
    // pop.
    g.frames_until([&] {
      if (second_at < 0 && shown(block, "StarsHolder/Star2")) second_at = g.engine().clock().real_time();
      return g.engine().clock().real_time() - start > 1.5;
    });
    int lit = 0;
    for (int k = 0; k < 3; ++k) {
      std::string path = "StarsHolder/Star" + std::to_string(k + 1);
      EXPECT_EQ(shown(block, path.c_str()), c.lit[k]) << path;
      lit += c.lit[k];
    }
    if (c.lit[1]) {
      // At a time scale of 0.2, a delay counted in game time would take 0.25 / 0.2 = 1.25 s of
      // real time and miss this window.
      EXPECT_NEAR(second_at - start, 0.25, 0.02);
    }
    EXPECT_EQ(g.played("UISFX"), lit) << "one click per star, once its pop has played";
  }
}

TEST(Results, StarsStayDarkWhenTheLevelIsNoLongerCompleted) {
  ResultsGame g;
  g.open(1);
  tv::Node* star = g.gm->CompletedCanvas->find("LeftSide/ScoreBlock/StarsHolder/Star1");
  g.gm->LevelState = "playing";
  // The routine is started directly, without GameOver, so the level's state is the thing that
  // keeps the star dark.
  g.lm().start_routine(g.lm().TurnOnStar(star, 0));
  g.frames(60);
  EXPECT_FALSE(star->active_self());
}

TEST(Results, TheChestDropsEachAccessoryOnce) {
  ResultsGame g({"linux", false});
  g.open(1);
  GameManager& gm = *g.gm;
  ShopManager& shop = *gm._sm;
  // The accessory data has to be loaded before the helmet's flag is set in it.
  if (!shop.AccessoriesLoaded()) shop.LoadAccessories();
  Level& l = g.level(0);
  l.AccessoriesDrop = {"helmet", "cap", "beanie"};
  // The helmet is first in the drop list but already unlocked, so it is passed over and the cap
  // and beanie become items 0 and 1.
  shop.AccessoriesUnlockedData[Accessories::GetIndexByName("helmet")] = true;
  complete(g, 100, 10);

  tv::Node* completed = gm.CompletedCanvas;
  tv::Node* items = completed->find("LeftSide/AccessoriesDrop/Drop");
  ASSERT_EQ(items->child_count(), 2u) << "the helmet had dropped before";
  for (size_t i = 0; i < 2; ++i) {
    const char* name = i == 0 ? "cap" : "beanie";
    auto* icon = items->child(i).find("DropIcon")->get<tv::ImageWidget>();
    EXPECT_EQ(icon->sprite, gm.GetAccessorySprite(name));
    EXPECT_TRUE(shop.AccessoriesUnlockedData[Accessories::GetIndexByName(name)]);
  }
  EXPECT_TRUE(shown(completed, "LeftSide/AccessoriesDrop"));
  auto* rect = completed->find("LeftSide/ScoreBlock")->get<tv::RectTransform>();
  // With a chest below it the score block sits at its normal place, both offsets zero; once the
  // chest is gone both become -240, which moves the block down without changing its size.
  EXPECT_EQ(rect->offset_min(), (tv::Vec2{0, 0}));
  EXPECT_EQ(rect->offset_max(), (tv::Vec2{0, 0}));
  EXPECT_EQ(Get(g.engine().prefs(), keys::ShowBadge), 1);
  EXPECT_TRUE(g.engine().data().exists("/AccessoriesData.qz"));
  // No adverts on the desktop: what dropped is the player's at once, and the button says so.
  EXPECT_TRUE(shop.AccessoriesCollectedData[Accessories::GetIndexByName("cap")]);
  EXPECT_TRUE(shown(completed, "LeftSide/AccessoriesDrop/Collect/CheckIcon"));
  EXPECT_FALSE(shown(completed, "LeftSide/AccessoriesDrop/Collect/AdIcon"));

  // Collecting takes the chest's box away, and the score block goes back to the middle of the
  // panel rather than leaving a hole under it.
  ui::ButtonOf(*completed->find("LeftSide/AccessoriesDrop/Collect"))->click();
  g.frames(30);
  EXPECT_FALSE(shown(completed, "LeftSide/AccessoriesDrop"));
  EXPECT_EQ(rect->offset_min(), (tv::Vec2{0, -240}));
  EXPECT_EQ(rect->offset_max(), (tv::Vec2{0, -240}));

  // A second completion: nothing is left to drop, so there is no chest.
  gm._lui->ResetUI();
  g.frames(1);
  complete(g, 50, 12);
  // Zero children also shows that the two icons of the first completion were cleared, not just
  // that no new ones were added.
  EXPECT_EQ(items->child_count(), 0u);
  EXPECT_FALSE(shown(completed, "LeftSide/AccessoriesDrop"));
}

TEST(Results, WithARewardedAdvertTheDropWaitsToBeCollected) {
  ResultsGame g({"android", true});
  g.open(1);
  GameManager& gm = *g.gm;
  // With adverts disabled the drop would not have to wait for one, so the test stops here if the
  // setup is wrong.
  ASSERT_FALSE(gm.AdsDisabled);
  Level& l = g.level(0);
  l.AccessoriesDrop = {"cap"};
  // The next level waits behind a rewarded advert: Continue says so.
  g.level(1).HasToBeUnlocked = true;
  g.level(1).Unlocked = false;
  complete(g, 100, 10);
  tv::Node* completed = gm.CompletedCanvas;
  const int cap = Accessories::GetIndexByName("cap");
  // Unlocked and collected are separate flags: the drop sets the first at once, and the second
  // waits for the player to press Collect and the advert to end.
  EXPECT_TRUE(gm._sm->AccessoriesUnlockedData[cap]);
  EXPECT_FALSE(gm._sm->AccessoriesCollectedData[cap]);
  EXPECT_TRUE(shown(completed, "LeftSide/AccessoriesDrop/Collect/AdIcon"));
  EXPECT_FALSE(shown(completed, "LeftSide/AccessoriesDrop/Collect/CheckIcon"));
  EXPECT_FALSE(shown(completed, "RightSide/Continue/PlayIcon"));
  EXPECT_TRUE(shown(completed, "RightSide/Continue/AdIcon"));
  EXPECT_TRUE(shown(completed, "RightSide/Rate")) << "phones can rate the game";

  // The next level's chest: its Collect asks for one rewarded advert, not one per level played.
  gm._lui->ResetUI();
  g.frames(1);
  gm.CurrentLevel = 1;
  g.level(1).AccessoriesDrop = {"beanie"};
  complete(g, 100, 10);
  ui::ButtonOf(*completed->find("LeftSide/AccessoriesDrop/Collect"))->click();
  const int beanie = Accessories::GetIndexByName("beanie");
  // The reward arrives some frames after the click, when the advert has run, so the flag is polled
  // instead of read at once.
  ASSERT_TRUE(g.frames_until([&] { return gm._sm->AccessoriesCollectedData[beanie]; }, 120));
  // The cap's chest was left uncollected, so the count covers two completed levels but one press
  // of Collect.
  EXPECT_EQ(g.adverts_shown("rewardedVideo"), 1);
}

TEST(Results, OffersAndAdvertsOnlyFromTheSixthLevelOn) {
  struct Case {
    const char* name;
    // This is an index from 0, so 4 is the fifth level and 6 the seventh, one on each side of the
    // limit.
    int level;
    bool improves;
    // Possible means seen at least once over the eight seeds; false means not seen in any of them.
    bool offers_possible, adverts_possible;
  };
  const Case cases[] = {
      {"first levels", 4, true, false, false},
      {"new best", 6, true, true, true},
      {"no improvement", 6, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultsGame g({"android", true});
    g.open(1);
    GameManager& gm = *g.gm;
    int offers = 0, runs_with_both = 0;
    int adverts_before = 0;
    // Offers and adverts depend on chance, so several fixed seeds give each a turn while the
    // outcome stays repeatable.
    for (unsigned seed = 1; seed <= 8; ++seed) {
      gm._lui->ResetUI();
      gm.CurrentLevel = c.level;
      Level& l = g.level(c.level);
      // The record is rewritten on every pass because the run before may have changed it. A run of
      // 100 points in 10 s beats 0 and 0 but cannot beat 1000 points in 1 s.
      l.BestScore = c.improves ? 0 : 1000;
      l.BestTime = c.improves ? 0 : 1;
      g.engine().random().seed(seed);
      const int turns = gm._ppm->AvailablePopupTurn;
      complete(g, 100, 10);
      g.frames(20);  // the advert follows 0.3 s later
      // The popup turn counter is the sign of an offer: it rises when one is made, so it is read
      // before the run and compared after.
      const bool offered = gm._ppm->AvailablePopupTurn > turns;
      // The advert count runs on through the whole game, so an advert belongs to this run only if
      // the count has grown since the last pass.
      const bool advert = g.adverts_shown() > adverts_before;
      adverts_before = g.adverts_shown();
      offers += offered;
      runs_with_both += offered && advert;
    }
    EXPECT_EQ(runs_with_both, 0) << "an offer or an advert, never both";
    EXPECT_EQ(offers > 0, c.offers_possible);
    EXPECT_EQ(g.adverts_shown() > 0, c.adverts_possible);
  }
}

TEST(Results, AdvertsOffMeansNoAdvertAfterTheLevel) {
  ResultsGame g({"android", true});
  g.open(1);
  g.gm->AdsDisabled = true;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    g.gm->CurrentLevel = 7;
    // A late level with an unbeatable record is the case in which adverts can follow, so a count
    // of zero is down to the disabled setting.
    g.level(7).BestScore = 1000;
    g.level(7).BestTime = 1;
    g.engine().random().seed(seed);
    complete(g, 100, 10);
    g.frames(30);
  }
  EXPECT_EQ(g.adverts_shown(), 0);
}

TEST(Results, TheFinalLevelShowsOnlyTheEnding) {
  ResultsGame g({"android", true});
  g.open(1);
  GameManager& gm = *g.gm;
  const int last = static_cast<int>(gm._lms->AllLevels.size()) - 1;
  gm.CurrentLevel = last;
  g.lm().FinalLevel = true;
  Level& l = g.level(last);
  // A drop is set up on purpose, so its absence later shows that the ending skips the chest and
  // not that there was nothing to give.
  l.AccessoriesDrop = {"cap"};
  int turns = gm._ppm->AvailablePopupTurn;
  // Repeating the finish with different seeds gives a random offer or advert six chances to appear
  // where none may.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    g.engine().random().seed(seed);
    complete(g, 900, 30);
    g.frames(30);
  }
  EXPECT_TRUE(gm.EndingCanvas->active_self());
  EXPECT_TRUE(gm.EndingCanvas->get<tv::Animator>()->get_bool("OpenFinish"));
  EXPECT_FALSE(gm.CompletedCanvas->active_self());
  EXPECT_TRUE(l.Completed);
  // The ending marks the level completed but records no bests: 900 points in 30 s leave both
  // fields at 0.
  EXPECT_EQ(l.BestScore, 0);
  EXPECT_EQ(l.BestTime, 0);
  // The ending may not have needed the accessory data, so it is loaded before its flags are read.
  if (!gm._sm->AccessoriesLoaded()) gm._sm->LoadAccessories();
  EXPECT_FALSE(gm._sm->AccessoriesUnlockedData[Accessories::GetIndexByName("cap")]) << "no chest";
  EXPECT_EQ(gm.CompletedCanvas->find("LeftSide/AccessoriesDrop/Drop")->child_count(), 0u);
  EXPECT_EQ(gm._ppm->AvailablePopupTurn, turns);
  EXPECT_EQ(g.adverts_shown(), 0);
  g.frames(30);
  EXPECT_TRUE(posts(g).empty());
  // Clearing the flag in memory means the load must bring it back from the save.
  l.Completed = false;
  gm._lms->LoadLevels();
  EXPECT_TRUE(l.Completed) << "saved";
}

// The ending's subtitle tells the truth about the campaign: how many levels are done when some
// are not, and whether every star is won when all are.
TEST(Results, TheEndingSaysHowFarTheCampaignIs) {
  ResultsGame g;
  g.open(1);
  GameManager& gm = *g.gm;
  const int count = static_cast<int>(gm._lms->AllLevels.size());
  struct Case {
    // The last level is finished by the run itself and adds one to the count: 0 before it reads "1
    // of", and all but two before it still leaves one to do.
    int done;  // levels completed before the last one, from the first on
    bool every_star;
    std::string subtitle;
  };
  const Case cases[] = {
      {0, false, "Levels done: 1 of " + std::to_string(count) + ". Can you finish the rest?"},
      {count - 2, true,
       "Levels done: " + std::to_string(count - 1) + " of " + std::to_string(count) +
           ". Can you finish the rest?"},
      {count - 1, false, "Every level is done. Can you win every star?"},
      {count - 1, true, "Every level is done and every star is won!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtitle);
    for (int i = 0; i < count; ++i) {
      Level& l = g.level(i);
      l.Completed = i < c.done;
      // Without every_star the first level alone gets no pickups, so a single level short of its
      // third star is enough to change the subtitle.
      l.ConfirmedPickups = c.every_star || i > 0 ? l.Star3Threshold : 0;
    }
    gm.CurrentLevel = count - 1;
    g.lm().FinalLevel = true;
    complete(g, 0, 30);
    // The second case has every star but one level undone, and the subtitle still speaks of
    // levels: stars are mentioned only once all levels are finished.
    EXPECT_EQ(text_at(gm.EndingCanvas, "Panel/Subtitle"), c.subtitle);
  }
}

}  // namespace
}  // namespace tolvane
