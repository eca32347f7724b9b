/*
 * Runs a ball from creation to removal: it is held still if asked, released when the level plays,
 * breaks at most one rider limb and is destroyed once outside the bounds. Two routines run side by
 * side, WaitForPlay from on_create and CheckTheBounds from on_start, and started_ makes the first
 * wait for the pointers that on_start fills. The physics callbacks all lead to touched(). The
 * templates, parser and builder further down assemble the nodes that carry the component.
 */
#include "contents/ball.h"

#include <fmt/format.h>

#include "game/layers.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/area_bounds.h"
#include "levels/level_object_kinds.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/sprite_renderer.h"
#include "rider/ragdoll.h"

namespace tolvane {

void Ball::on_create() {
  rb = node().get<tv::RigidBody>();
  if (ActivateOnPlay && rb) rb->set_constraints(tv::kFreezeAll);
  start_routine(WaitForPlay());
}

void Ball::on_start() {
  _gm = GameManager::gm;
  if (tv::Node* lm = engine().find_by_tag(tags::LevelManager)) _ab = lm->get<AreaBounds>();
  // Set after _gm, because WaitForPlay reads _gm once it sees this; reading it earlier would find
  // null and release the ball before Play.
  started_ = true;
  start_routine(CheckTheBounds());
}

tv::Routine Ball::WaitForPlay() {
  bool* started = &started_;
  co_await tv::wait_until([started] { return *started; });
  // Without the game's rules around it (a scene on its own) there is no Play to wait for.
  if (_gm) {
    GameManager** hub = &_gm;
    co_await tv::wait_until([hub] { return !*hub || (*hub)->LevelState == "playing"; });
  }
  if (rb) rb->set_constraints(tv::kFreezeNone);
}

// The position is looked at only every 3 s: a ball that leaves 4 s after its start is noticed at 6
// s and gone at 8 s. leaving_ limits the removal to one request. With no AreaBounds the ball is
// never removed here.
tv::Routine Ball::CheckTheBounds() {
  for (;;) {
    co_await tv::wait_seconds(3);
    if (!leaving_ && _ab && !_ab->CheckIfInBounds(node().position())) {
      leaving_ = true;
      engine().destroy(node(), 2);
    }
  }
}

// The one hit is spent on the first node tagged Player, even if that node has no JointBreak; other
// contacts leave the ball armed. Begin and stay can both report the same contact, and AlreadyHit
// makes the repeats return at once.
void Ball::touched(tv::Node& other) {
  if (AlreadyHit || !other.compare_tag(tags::Player)) return;
  if (auto* jb = other.get<JointBreak>()) jb->Break = true;
  AlreadyHit = true;
}

void Ball::on_trigger_begin(tv::Collider& other) {
  touched(other.node());
}
void Ball::on_trigger_stay(tv::Collider& other) {
  touched(other.node());
}
// Limbs and balls meet as solids on most levels: the same rule holds.
void Ball::on_collision_begin(const tv::Collision& c) {
  if (c.other_node) touched(*c.other_node);
}
void Ball::on_collision_stay(const tv::Collision& c) {
  if (c.other_node) touched(*c.other_node);
}

namespace {

void BallTemplate(tv::Node& n, tv::Color color, float bounciness) {
  n.set_tag(tags::Ball);
  n.set_layer(tolvane::kLayerSpikesBall);
  auto& body = n.add<tv::RigidBody>();
  body.set_mass(balls::kMass);
  body.set_bullet(true);
  body.set_interpolate(true);
  body.set_angular_drag(0.3f);
  auto& shape = n.add<tv::CircleCollider>(balls::kRadius);
  shape.set_bounciness(bounciness);
  shape.set_friction(0.5f);
  n.add<Ball>();
  // Must stay the first child and keep its name: BallShooter::Fire tints child(0) and BuildBall
  // looks for "Picture".
  auto& look = n.add_child("Picture").add<tv::SpriteRenderer>();
  look.sprite = "Ball";
  look.size = {2 * balls::kRadius, 2 * balls::kRadius};
  look.color = color;
  look.sorting_layer = sorting::Foreground;
}

}  // namespace

void IronBallTemplate(tv::Node& n) {
  BallTemplate(n, {0.36f, 0.39f, 0.46f, 1}, 0.1f);
}
void RubberBallTemplate(tv::Node& n) {
  BallTemplate(n, {0.93f, 0.33f, 0.27f, 1}, 0.75f);
}

// --- The level-object kind -----------------------------------------------------------------------

namespace {

// A "ball" entry of a level file: its members, units and defaults are listed at the top of
// ball.h.
struct BallSettings {
  float radius = 0.3f;
  bool activate_on_play = true;
  bool bouncy = false;
  std::optional<tv::Color> color;
};

void ParseBall(LevelFieldReader& r, const nlohmann::json& e, const std::string& field, BallSettings& s) {
  float radius = s.radius;
  // check is given the failing condition, and only a value it passes is stored, so a radius of 0
  // keeps the default 0.3.
  if (r.read(e, "radius", field, radius) && r.check(radius <= 0, field + ".radius", "must be above 0"))
    s.radius = radius;
  r.read(e, "activate_on_play", field, s.activate_on_play);
  r.read(e, "bouncy", field, s.bouncy);
  tv::Color c;
  if (LevelFieldReader::maybe(e, "color") && r.read(e, "color", field, c)) s.color = c;
}

tv::Node& BuildBall(const LevelObjectBuild& b, const BallSettings& s) {
  // ActivateOnPlay is read at creation, so it is set before the ball joins the scene.
  tv::Template build = [&s](tv::Node& n) {
    (s.bouncy ? RubberBallTemplate : IronBallTemplate)(n);
    n.get<Ball>()->ActivateOnPlay = s.activate_on_play;
    // kRadius is 1, so a radius of 0.3 becomes a scale of 0.3, for collider and picture alike.
    n.set_local_scale({s.radius / balls::kRadius, s.radius / balls::kRadius});
    if (s.color)
      if (tv::Node* pic = n.find_child("Picture")) pic->get<tv::SpriteRenderer>()->color = *s.color;
  };
  return b.root.engine().instantiate(build, &b.root, b.object.position, b.object.rotation,
                                     fmt::format("Ball{}", b.index));
}

}  // namespace

LevelObjectKind BallKind() {
  return MakeLevelObjectKind<BallSettings>("ball", ParseBall, BuildBall);
}

}  // namespace tolvane
