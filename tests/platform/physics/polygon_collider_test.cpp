// Polygon colliders: a path that leaves nothing, a ball on a drawn line.
#include <gtest/gtest.h>

#include <cmath>

#include "physics_scene.h"

namespace {

using tv::Vec2;

TEST(PolygonCollider, PathThatLeavesNothingIsRefusedWithOneWarning) {
  tvtest::PhysicsScene s;
  tv::Node& n = s.node("Line1/", {0, 0}, nullptr, tvtest::kLayerLine);
  auto& poly = n.add<tv::PolygonCollider>();
  auto outline = tvtest::drawn_line_outline(tvtest::wavy_stroke({0, 0}, 41, 0.25f), 0.1f);
  ASSERT_TRUE(poly.set_path(0, outline));
  EXPECT_EQ(poly.fixtures().size(), poly.pieces().size());
  EXPECT_EQ(poly.path(0), outline);  // the path itself is kept as given
  const size_t fixtures = poly.fixtures().size();
  tv::LogCapture log;
  EXPECT_FALSE(poly.set_path(0, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}));
  EXPECT_FALSE(poly.set_path(1, {{0, 0}, {std::nanf(""), 1}, {1, 0}}));
  EXPECT_FALSE(poly.set_path(5, outline));
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(poly.path_count(), 1);
  EXPECT_EQ(poly.fixtures().size(), fixtures);
  // A second path adds pieces; the line's points lie on the collider.
  ASSERT_TRUE(poly.set_path(1, {{10, 10}, {11, 10}, {11, 11}}));
  EXPECT_EQ(poly.path_count(), 2);
  s.steps(1);
  auto hit = s.world().raycast({10.8f, 20}, {0, -1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->node, &n);
}

TEST(PolygonCollider, ABallRestsOnADrawnLine) {
  tvtest::PhysicsScene s;
  tv::Node& line = s.node("Line1/57", {0, 0}, nullptr, tvtest::kLayerLine);
  std::vector<Vec2> points;
  for (int i = 0; i <= 40; ++i) points.push_back({-4 + i * 0.2f, 0.02f * (i - 20) * (i - 20) * 0.1f});
  line.add<tv::PolygonCollider>().set_path(0, tvtest::drawn_line_outline(points, 0.1f));
  tv::Node& ball = s.ball("Ball", {1.3f, 3}, 0.25f);
  s.steps(300);
  // It rolls down into the dip and stays on the line.
  EXPECT_NEAR(ball.position().x, 0.0f, 0.5f);
  EXPECT_GT(ball.position().y, 0.2f);
}

}  // namespace
