// The camera's conversions between world, viewport and screen, and which camera is the main one.
#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include "platform/log.h"
#include "render_fixture.h"

namespace {

using tv::Vec2;
using tv::Vec3;

void expect_near(Vec3 a, Vec3 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class CameraTest : public tvtest::RenderTest {};

TEST_F(CameraTest, KnownPointsOfTheView) {
  camera().node().set_position({3, -2});
  // 640 x 360 output, size 5: the view is 10 units high and 17.78 wide, 36 pixels per unit.
  EXPECT_FLOAT_EQ(camera().pixels_per_unit(), 36);
  EXPECT_NEAR(camera().view_size().x, 10 * 640.0f / 360.0f, 1e-4f);
  expect_near(camera().world_to_screen(Vec3{3, -2, 0}), {320, 180, 10});
  expect_near(camera().world_to_screen(Vec3{3, 3, 0}), {320, 0, 10});      // the top edge, y down
  expect_near(camera().world_to_screen(Vec3{4, -2, 5}), {356, 180, 15});   // one unit right
  expect_near(camera().world_to_viewport(Vec3{3, -7, 0}), {0.5f, 0, 10});  // the bottom edge
  expect_near(camera().screen_to_world(Vec3{0, 360, 10}), {3 - 80.0f / 9, -7, 0});
}

// Every conversion and its inverse bring a point back, depth included, for cameras that are
// moved, turned, zoomed and drawing into part of the output.
TEST_F(CameraTest, ConversionsRoundTrip) {
  struct Setup {
    Vec2 position;
    float rotation, size;
    SDL_FRect rect;
  };
  const Setup setups[] = {
      {{0, 0}, 0, 5, {0, 0, 1, 1}},
      {{12.5f, -3}, 0, 6.667f, {0, 0, 1, 1}},
      {{-4, 7}, 30, 2, {0, 0, 1, 1}},
      {{1, 1}, -90, 10, {0.25f, 0.5f, 0.5f, 0.5f}},
  };
  const Vec3 points[] = {{0, 0, 0}, {1.5f, -2.25f, 3}, {-100, 40, -7}, {0.001f, 1000, 10}};
  for (const Setup& s : setups) {
    camera().node().set_position(s.position);
    camera().node().set_rotation(s.rotation);
    camera().orthographic_size = s.size;
    camera().rect = s.rect;
    SCOPED_TRACE(testing::Message() << "camera at " << s.position.x << "," << s.position.y << " turned "
                                    << s.rotation << " size " << s.size);
    for (Vec3 p : points) {
      const float tolerance = 1e-3f * (1 + std::fabs(p.x) + std::fabs(p.y));
      expect_near(camera().screen_to_world(camera().world_to_screen(p)), p, tolerance);
      expect_near(camera().viewport_to_world(camera().world_to_viewport(p)), p, tolerance);
      const Vec3 screen = camera().world_to_screen(p);
      expect_near(camera().viewport_to_screen(camera().screen_to_viewport(screen)), screen, tolerance * 40);
      // The one-transform form agrees with the step-by-step conversion.
      const Vec2 fast = camera().world_to_screen_transform().apply(p.xy());
      EXPECT_NEAR(fast.x, screen.x, tolerance * 40);
      EXPECT_NEAR(fast.y, screen.y, tolerance * 40);
    }
  }
}

TEST_F(CameraTest, TurnedCameraSeesTheWorldTurnedBack) {
  camera().node().set_rotation(90);  // the camera's up is the world's -x
  const Vec3 s = camera().world_to_screen(Vec3{-1, 0, 0});
  EXPECT_NEAR(s.x, 320, 1e-3f);
  EXPECT_NEAR(s.y, 180 - 36, 1e-3f);
}

TEST_F(CameraTest, BadSizeWarnsOnceAndActsAsFive) {
  tv::LogCapture log;
  camera().orthographic_size = 0;
  EXPECT_FLOAT_EQ(camera().pixels_per_unit(), 36);
  camera().world_to_screen(Vec2{1, 1});
  EXPECT_EQ(log.count("orthographic size"), 1);
}

TEST_F(CameraTest, MainCameraIsTheTaggedOneElseTheFirstEnabled) {
  tv::Node& other = engine().create_node("Other");
  auto& second = other.add<tv::Camera>();
  EXPECT_EQ(tv::Camera::main(engine()), &camera());
  camera().node().set_tag("Untagged");
  EXPECT_EQ(tv::Camera::main(engine()), &camera());  // first enabled
  camera().set_enabled(false);
  EXPECT_EQ(tv::Camera::main(engine()), &second);
  other.set_active(false);
  EXPECT_EQ(tv::Camera::main(engine()), nullptr);
}

}  // namespace
