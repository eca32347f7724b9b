// Colour and material pickups on the real engine: a rider released on a flat meadow rides through
// them; what they award, what they save and when, and what a later visit of the level finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "contents/color_pickup.h"
#include "contents/material_pickup.h"
#include "drawing/level_game.h"
#include "game/preference_keys.h"
#include "levels/finish.h"
#include "levels/level_file.h"
#include "levels/level_manager.h"
#include "levels/levels_manager.h"
#include "platform/audio/audio.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/collider.h"
#include "platform/render/graphics.h"
#include "platform/render/particle_burst.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/sprites.h"
#include "rider/movement.h"
#include "screens/level_ui.h"
#include "support/levels.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane::test {
namespace {

// The meadow: the rider runs along it from the spawn point. Pickups 0 to 2 float high above it,
// out of reach; pickup 3 and the colour pickup wait on the way.
const char* kMeadow = R"({
  "camera": {"position": [0, 0], "size": 7},
  "play_area": [[-16, -10], [40, 18]],
  "no_draw_zone": [[-11.5, -1], [-5.8, 2.6]],
  "spawn": [-8.6, -0.66], "finish": [30, -0.4],
  "ground": [{"points": [[-16, -6], [34, -6], [34, -1], [-16, -1]]}],
  "objects": [
    {"type": "material_pickup", "position": [0, 12], "award": 5},
    {"type": "material_pickup", "position": [2, 12], "award": 6},
    {"type": "material_pickup", "position": [4, 12], "award": 7},
    {"type": "material_pickup", "position": [-3.5, 0.4], "award": 40},
    {"type": "color_pickup", "position": [-1, 0.4], "color": "purple1"}
  ]
})";

constexpr const char* kColour = "purple1";

class Pickups : public ::testing::Test {
 protected:
  // The meadow is level 1 of the game's scene list; the shipped level 2 is the one to leave to.
  explicit Pickups(const std::filesystem::path& data_dir = {}) : g(data_dir) {
    std::string error;
    auto level = ParseLevelFile(kMeadow, "level1.json", error);
    EXPECT_TRUE(level) << error;
    if (level) tvtest::use_level(g.engine(), 1, *level);
  }

  Level& record() { return g.gm->_lms->AllLevels[0]; }
  tv::Node* find(const char* name) { return g.engine().find_by_name(name); }
  bool owned() {
    ShopManager& shop = *g.gm->_sm;
    int c = Colors::GetColorIndexByName(kColour);
    return static_cast<int>(shop.ColorsData.size()) > c && shop.ColorsData[static_cast<size_t>(c)];
  }
  int pickup_sounds() {
    int n = 0;
    for (const auto& c : g.engine().module<tv::Audio>()->calls())
      n += c.kind == tv::AudioCall::Kind::EffectPlay && c.clip == "PickupSFX";
    return n;
  }
  void play() {
    g.frames(30);
    g.engine().input().button_down("Continue");
    g.frames(1);
    g.engine().input().button_up("Continue");
  }
  // Opens `level` (0 is the meadow) through the level list's way in, and waits for its drawing.
  void load(int level) {
    g.gm->_lui->LoadLevel(level);
    ASSERT_TRUE(g.headless().frames_until([&] {
      return g.engine().scenes().active_scene()->build_index() == 3 + level && g.gm->LevelState == "drawing";
    }));
    g.frames(2);
  }
  // Leaves for level 2 and comes back.
  void reopen() {
    load(1);
    load(0);
  }
  // Rides until `done` or 400 frames.
  bool ride_until(const std::function<bool()>& done) { return g.headless().frames_until(done, 400); }

  LevelGame g;
};

TEST_F(Pickups, TheRideCollectsWhatItTouchesOnceAndSavesItAtOnce) {
  g.open(1);
  ASSERT_NE(find("MaterialPickup3"), nullptr);
  ASSERT_NE(find("ColorPickup4"), nullptr);
  EXPECT_EQ(record().MaterialInfo, std::vector<bool>(4, false)) << "one flag per material pickup";
  EXPECT_FALSE(owned());
  const int material = g.lm().MaterialAmount;
  play();
  auto* pickup = find("MaterialPickup3")->get<MaterialPickup>();
  ASSERT_TRUE(ride_until([&] { return pickup->PickedUp; }));
  EXPECT_EQ(pickup->MaterialObjectIndex, 3);
  // The score and the budget rise at once, the slot of "MaterialPickup3" is written and saved.
  EXPECT_EQ(g.lm().MaterialAmount, material + 40);
  EXPECT_GE(g.lm().Score, 40);
  EXPECT_EQ(record().MaterialInfo, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(record().ConfirmedPickups, 1);
  g.frames(1);
  tv::Node* sparks = find("MaterialPickup3Sparks");
  ASSERT_NE(sparks, nullptr);
  EXPECT_GT(sparks->get<tv::ParticleBurst>()->alive(), 0) << "sparks fly where it was";
  ASSERT_TRUE(ride_until([&] { return owned(); }));
  EXPECT_EQ(record().ConfirmedPickups, 2);
  EXPECT_EQ(pickup_sounds(), 2);
  // Each plays its collect animation to the end, then goes; the ones out of reach stay.
  EXPECT_TRUE(ride_until([&] { return !find("MaterialPickup3") && !find("ColorPickup4"); }));
  EXPECT_NE(find("MaterialPickup0"), nullptr);

  // Saved, not only in memory: a fresh read of the files has both.
  g.gm->_sm->ColorsData.clear();
  g.gm->_sm->LoadColors();
  EXPECT_TRUE(owned());
  record().MaterialInfo.clear();
  record().ConfirmedPickups = 0;
  g.gm->_lms->LoadLevels();
  EXPECT_EQ(record().MaterialInfo, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(record().ConfirmedPickups, 2);

  // The next visit starts with the award in the budget and without the two pickups; the count of
  // collectables is not raised again.
  reopen();
  EXPECT_EQ(find("MaterialPickup3"), nullptr);
  EXPECT_EQ(find("ColorPickup4"), nullptr);
  EXPECT_NE(find("MaterialPickup2"), nullptr);
  EXPECT_EQ(g.lm().MaterialAmount, material + 40);
  EXPECT_EQ(g.lm().Drawing->DistanceLimit, material + 40);
  EXPECT_EQ(record().ConfirmedPickups, 2);
}

TEST_F(Pickups, TwoLimbsInOneFrameCollectOnce) {
  g.open(1);
  play();
  g.frames(1);
  tv::Node* body = g.lm().Character;
  ASSERT_NE(body, nullptr);
  auto* head = body->find_child("pHead")->get<tv::Collider>();
  auto* torso = body->find_child("pTORSO") ? body->find_child("pTORSO")->get<tv::Collider>() : nullptr;
  ASSERT_TRUE(head && torso);
  auto* material = find("MaterialPickup0")->get<MaterialPickup>();
  auto* colour = find("ColorPickup4")->get<ColorPickup>();
  const int amount = g.lm().MaterialAmount;
  // The two contacts reach the pickups in the same physics step, before either has run.
  for (tv::Collider* limb : {head, torso}) {
    material->on_trigger_begin(*limb);
    colour->on_trigger_begin(*limb);
  }
  g.frames(1);
  EXPECT_EQ(g.lm().MaterialAmount, amount + 5);
  EXPECT_EQ(record().ConfirmedPickups, 2);
  EXPECT_EQ(pickup_sounds(), 2);
  // The scooter is not the rider: it collects nothing.
  auto* other = find("MaterialPickup1")->get<MaterialPickup>();
  other->on_trigger_begin(*g.lm().ScooterObject->get<tv::Collider>());
  EXPECT_FALSE(other->PickedUp);
}

// The shop has been opened before: its colour list is built and the new colour loses its lock mark
// the moment it is collected, as it is owned and saved.
TEST_F(Pickups, AColourCollectedWithTheShopOpenIsUnlockedThereAtOnce) {
  g.open(1);
  ShopManager& shop = *g.gm->_sm;
  shop.ShopOpened = true;
  tv::Node& list = g.gm->ShopCanvas->add_child("ColoursForTheTest");
  tv::Node& locked = list.add_child(kColour).add_child("Locked");
  tv::Node& other = list.add_child("red2").add_child("Locked");
  shop.ColorsContent = &list;
  play();
  ASSERT_TRUE(ride_until([&] { return owned(); }));
  EXPECT_FALSE(locked.active_self());
  EXPECT_TRUE(other.active_self());
  EXPECT_EQ(Get(g.engine().prefs(), keys::ShowBadge), 1) << "the shop's badge tells of the new colour";
  shop.ColorsData.clear();
  shop.LoadColors();
  EXPECT_TRUE(owned());
  g.engine().destroy(list);
}

// Collected, then the level is left before the pickups' animations end: what they gave stays.
TEST_F(Pickups, LeavingDuringTheCollectAnimationKeepsWhatWasCollected) {
  g.open(1);
  play();
  auto* colour = find("ColorPickup4")->get<ColorPickup>();
  ASSERT_TRUE(ride_until([&] { return colour->PickedUp; }));
  ASSERT_NE(find("ColorPickup4"), nullptr) << "still playing its animation";
  load(1);
  g.gm->_sm->ColorsData.clear();
  g.gm->_sm->LoadColors();
  EXPECT_TRUE(owned());
  g.gm->_lms->LoadLevels();
  EXPECT_EQ(record().MaterialInfo, (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(record().ConfirmedPickups, 2);
  load(0);
  EXPECT_EQ(find("ColorPickup4"), nullptr);
  EXPECT_EQ(find("MaterialPickup3"), nullptr);
}

// The finish reached first (the ragdoll tumbles on): pickups met after it give nothing, change no
// colour and save nothing.
TEST_F(Pickups, AfterTheFinishNothingIsCollected) {
  g.open(1);
  play();
  g.frames(2);
  const int material = g.lm().MaterialAmount, score = g.lm().Score;
  g.engine().find_by_tag("Finish")->get<Finish>()->Finished();
  ASSERT_EQ(g.gm->LevelState, "completed");
  Movement& rider = *g.gm->_m.get();
  ASSERT_TRUE(ride_until([&] { return rider.node().position().x > 1; }))
      << "the rider rides on through both pickups";
  tv::Node* material_pickup = find("MaterialPickup3");
  tv::Node* colour_pickup = find("ColorPickup4");
  ASSERT_TRUE(material_pickup && colour_pickup) << "both wait where they were";
  EXPECT_FALSE(material_pickup->get<MaterialPickup>()->PickedUp);
  EXPECT_FALSE(colour_pickup->get<ColorPickup>()->PickedUp);
  EXPECT_EQ(g.lm().MaterialAmount, material);
  EXPECT_EQ(g.lm().Score, score);
  EXPECT_EQ(pickup_sounds(), 0);
  EXPECT_EQ(record().ConfirmedPickups, 0);
  EXPECT_FALSE(owned());
  g.gm->_sm->ColorsData.clear();
  g.gm->_sm->LoadColors();
  EXPECT_FALSE(owned());
  g.gm->_lms->LoadLevels();
  EXPECT_EQ(record().MaterialInfo, std::vector<bool>(4, false));
}

// A bigger award looks it: the drop grows with its award, and one worth more than the usual 30
// glows gold under its award written over it.
TEST(MaterialPickupLook, ARicherDropIsDrawnBiggerWithItsAward) {
  LevelGame g;
  std::string error;
  auto level = ParseLevelFile(R"({
    "camera": {"position": [0, 0], "size": 7}, "play_area": [[-16, -10], [40, 18]],
    "no_draw_zone": [[-11.5, -1], [-5.8, 2.6]], "spawn": [-8.6, -0.66], "finish": [30, -0.4],
    "ground": [{"points": [[-16, -6], [34, -6], [34, -1], [-16, -1]]}],
    "objects": [
      {"type": "material_pickup", "position": [0, 5], "award": 10},
      {"type": "material_pickup", "position": [2, 5]},
      {"type": "material_pickup", "position": [4, 5], "award": 40},
      {"type": "material_pickup", "position": [6, 5], "award": 70}
    ]})",
                              "level1.json", error);
  ASSERT_TRUE(level) << error;
  tvtest::use_level(g.engine(), 1, *level);
  g.open(1);
  const char* award_sprites[] = {"", "", "MaterialAward40", "MaterialAward70"};
  float last = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    tv::Node* drop = g.engine().find_by_name("MaterialPickup" + std::to_string(i));
    ASSERT_NE(drop, nullptr);
    float size = drop->find("Bob/Sprite")->get<tv::SpriteRenderer>()->size.x;
    EXPECT_GT(size, last) << "bigger than the drop before";
    last = size;
    EXPECT_EQ(drop->get<tv::CircleCollider>()->radius(), 0.6f) << "it is collected as before";
    tv::Node* award = drop->find("Bob/Award");
    ASSERT_EQ(award != nullptr, *award_sprites[i] != 0);
    if (!award) continue;
    EXPECT_EQ(award->get<tv::SpriteRenderer>()->sprite, award_sprites[i]);
    auto* graphics = g.engine().module<tv::Graphics>();
    ASSERT_NE(graphics, nullptr);
    EXPECT_GT(graphics->sprites().natural_size(award_sprites[i]).x, 0) << "its picture is a readable SVG";
  }
}

}  // namespace
}  // namespace tolvane::test
