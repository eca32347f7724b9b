// The in-level interface on a real level: Play, the material bonus, loading the next level, pause.
#include <gtest/gtest.h>

#include "drawing/level_game.h"
#include "platform/audio/audio.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {
namespace {

int clicks(tv::Engine& e) {
  int n = 0;
  for (const tv::AudioCall& c : e.module<tv::Audio>()->calls())
    if (c.kind == tv::AudioCall::Kind::EffectPlay && c.clip == "UISFX") ++n;
  return n;
}

TEST(LevelUI, PlayTwiceInAFrameReleasesOnceAndAddsWhatMaterialIsLeft) {
  test::LevelGame game;
  game.open(1);
  game.stroke({-2, 0.5f}, {game.gap(), 0}, 12);
  int spent = game.drawing().TotalDistance;
  ASSERT_GT(spent, 0);
  int budget = game.lm().MaterialAmount;
  tv::Engine& e = game.engine();
  e.module<tv::Audio>()->clear_calls();
  game.gm->_lui->Play();
  game.gm->_lui->Play();
  EXPECT_EQ(game.gm->LevelState, "playing");
  EXPECT_EQ(clicks(e), 1);
  EXPECT_EQ(game.lm().Score, budget - spent);
  EXPECT_EQ(game.gm->ScoreText->text, std::to_string(budget - spent));
  EXPECT_TRUE(game.lm().CameraFollow);
  game.frames(40);
  EXPECT_FALSE(game.gm->DrawingCanvas->active_self()) << "the drawing screen goes once the riding screen is open";
}

TEST(LevelUI, LoadingTheNextLevelAndPausingAtASlowedTimeScale) {
  test::LevelGame game;
  game.open(1);
  tv::Engine& e = game.engine();
  e.clock().set_time_scale(0.3f);
  game.gm->_lui->Pause();
  game.gm->_lui->Pause();
  EXPECT_EQ(e.clock().time_scale(), 0.0f);
  EXPECT_TRUE(game.gm->PauseCanvas->active_self());
  game.gm->_lui->Resume();
  EXPECT_FLOAT_EQ(e.clock().time_scale(), 0.3f);
  EXPECT_FALSE(game.gm->Paused);

  game.gm->_lui->LoadLevel(-1);
  EXPECT_EQ(game.gm->CurrentLevel, 1);
  EXPECT_EQ(e.clock().time_scale(), 1.0f);
  EXPECT_TRUE(game.headless().frames_until([&] {
    tv::Scene* s = e.scenes().active_scene();
    return s && s->name() == "level 2" && game.gm->LevelState == "drawing";
  }));
}

TEST(LevelUI, CollectingTheDropWithoutAnAdvertCollectsAtOnce) {
  test::LevelGame game;
  game.open(1);
  GameManager& gm = *game.gm;
  const auto& drop = gm._lms->AllLevels[0].AccessoriesDrop;
  ASSERT_FALSE(drop.empty()) << "the first level drops something";
  gm.CompletedCanvas->set_active(true);
  gm.CompletedCanvas->find("LeftSide/AccessoriesDrop")->set_active(true);
  gm._lui->CollectAccessories(true);  // adverts are disabled here: nothing to watch
  game.frames(2);
  EXPECT_FALSE(gm.CompletedCanvas->find("LeftSide/AccessoriesDrop")->active_self());
  for (const std::string& name : drop) EXPECT_TRUE(gm._sm->AccessoriesCollectedData[Accessories::GetIndexByName(name)]) << name;
  EXPECT_TRUE(game.engine().data().exists("/AccessoriesData.qz"));
}

}  // namespace
}  // namespace tolvane
