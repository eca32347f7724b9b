// Ray casts: the first hit, layer masks, triggers skipped, limited and unlimited lengths.
#include <gtest/gtest.h>

#include "physics_scene.h"

namespace {

using tvtest::PhysicsScene;

class Raycast : public ::testing::Test {
 protected:
  void SetUp() override {
    ground = &s.ground(0, 100, tvtest::kLayerLine);
    tv::Node& zone = s.node("Zone", {0, 4}, nullptr, tv::kLayerDefault);
    auto& z = zone.add<tv::BoxCollider>();
    z.set_size({10, 1});
    z.set_trigger(true);
    limb = &s.box("pTORSO", {0, 2}, {1, 1}, tvtest::kLayerPlayer);
    limb->get<tv::RigidBody>()->set_constraints(tv::kFreezeAll);
    tv::Node& hidden = s.node("Hidden", {3, 2}, nullptr, tv::kLayerIgnoreRaycast);
    hidden.add<tv::BoxCollider>();
    s.steps(1);
  }
  PhysicsScene s;
  tv::Node* ground = nullptr;
  tv::Node* limb = nullptr;
};

TEST_F(Raycast, FirstSolidHitWithPointNormalAndDistance) {
  auto hit = s.world().raycast({0, 10}, {0, -2});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->node, limb);  // the trigger zone above it is skipped
  EXPECT_EQ(hit->body, limb->get<tv::RigidBody>());
  EXPECT_EQ(hit->collider, limb->get<tv::Collider>());
  EXPECT_NEAR(hit->point.y, 2.5f, 1e-4f);
  EXPECT_NEAR(hit->distance, 7.5f, 1e-4f);
  EXPECT_NEAR(hit->normal.y, 1.0f, 1e-5f);
}

TEST_F(Raycast, MaskSkipsLayers) {
  // The rider's ground rays: every layer except "Player" and "Ignore Raycast".
  tv::LayerMask ground_rays = tv::kAllLayers & ~tv::layer_mask({"Player", "Ignore Raycast"});
  auto hit = s.world().raycast({0, 10}, {0, -1}, tv::PhysicsWorld::kUnlimited, ground_rays);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->node, ground);
  EXPECT_NEAR(hit->distance, 10.0f, 1e-4f);
  // A spike's ray meets only "Player".
  hit = s.world().raycast({-5, 2}, {1, 0}, tv::PhysicsWorld::kUnlimited, tv::layer_mask({"Player"}));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->node, limb);
  EXPECT_NEAR(hit->point.x, -0.5f, 1e-4f);
  EXPECT_FALSE(s.world().raycast({-5, 2}, {1, 0}, tv::PhysicsWorld::kUnlimited, tv::layer_mask({"Water"})));
  // "Ignore Raycast" is left out unless asked for.
  EXPECT_EQ(s.world().raycast({3, 10}, {0, -1})->node, ground);
  EXPECT_EQ(s.world().raycast({3, 10}, {0, -1}, 100, tv::kAllLayers)->node->name(), "Hidden");
}

TEST_F(Raycast, LengthLimitsAndUnlimited) {
  EXPECT_FALSE(s.world().raycast({0, 10}, {0, -1}, 7.4f));
  EXPECT_TRUE(s.world().raycast({0, 10}, {0, -1}, 7.6f));
  // Far away, still found without a length.
  auto far = s.world().raycast({40, 5000}, {0, -1});
  ASSERT_TRUE(far);
  EXPECT_EQ(far->node, ground);
  EXPECT_NEAR(far->distance, 5000.0f, 0.01f);
  EXPECT_FALSE(s.world().raycast({0, 10}, {0, 1}));  // nothing above
}

TEST_F(Raycast, StartingInsideAColliderHitsItAtOnce) {
  auto hit = s.world().raycast({0, 2}, {0, -1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->node, limb);
  EXPECT_EQ(hit->distance, 0.0f);
  s.world().set_queries_start_in_colliders(false);
  hit = s.world().raycast({0, 2}, {0, -1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->node, ground);
  // A trigger is never hit, not even from inside.
  EXPECT_EQ(s.world().raycast({4, 4}, {0, -1})->node, ground);
}

}  // namespace
