/*
 * Fires balls from a cannon in a chain of routines: Shoot waits, calls Fire, waits one interval
 * and starts its own successor. DidShoot, set by Fire, tells the first round with its extra waits
 * from the later ones. Fire builds the ball from the template chosen by BallNr, lets it pass the
 * cannon's own collider and launches it. The level-object half turns a file entry into settings
 * and then into a node that stays idle until StartShooting or StartBallShooters is called.
 */
#include "contents/ball_shooter.h"

#include <fmt/format.h>

#include <cmath>

#include "contents/ball.h"
#include "game/layers.h"
#include "game/tags.h"
#include "levels/level_object_kinds.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/polygon_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/particle_burst.h"
#include "platform/render/sprite_renderer.h"

namespace tolvane {

namespace {

void MuzzleSmoke(tv::Node& n) {
  auto& p = n.add<tv::ParticleBurst>();
  p.count = 14;
  p.lifetime = 0.7f;
  p.speed = 2.2f;
  p.direction = 0;  // out along the barrel
  p.spread = 70;
  p.gravity = -1;  // smoke drifts up
  p.start_size = 0.35f;
  p.end_size = 0.7f;
  p.start_color = {0.93f, 0.93f, 0.95f, 0.9f};
  p.end_color = {0.8f, 0.8f, 0.85f, 0};
  p.sprite = "Particle";
  p.sorting_layer = sorting::Effects;
}

}  // namespace

// With StartDelay 1 and an interval of 3, the first ball leaves at 1 + 3 = 4 s, or at 1 s with
// ShootAtStart, and the next ones follow 3 s apart. Later rounds skip both leading waits because
// DidShoot is true. The node may be destroyed during a wait, hence the checks before firing and
// before starting the next round.
tv::Routine BallShooter::Shoot() {
  if (StartDelay > 0 && !DidShoot) co_await tv::wait_seconds(StartDelay);
  if (!ShootAtStart && !DidShoot) co_await tv::wait_seconds(ShootBallEvery_Seconds);
  if (node().destroying()) co_return;
  Fire();
  co_await tv::wait_seconds(ShootBallEvery_Seconds);
  if (!node().destroying()) start_routine(Shoot());
}

tv::Node* BallShooter::Fire() {
  if (BallNr < 0 || BallNr >= static_cast<int>(BallTemplates.size()) ||
      !BallTemplates[static_cast<size_t>(BallNr)]) {
    tv::warningf("{}: no ball number {} to fire", node().name(), BallNr);
    return nullptr;
  }
  const tv::Template& ball_template = BallTemplates[static_cast<size_t>(BallNr)];
  // A cannon at file scale 1 has a node scale of 0.45, and 0.45 / 1.5 = 0.3 is the ball's radius,
  // since balls::kRadius is 1. At scale 2 the ball gets 0.6.
  tv::Vec2 scale = node().local_scale() * (1 / 1.5f);
  tv::Color color = BallColor;
  tv::Template build = [&](tv::Node& n) {
    ball_template(n);
    n.set_local_scale(scale);
    if (n.child_count() > 0)
      if (auto* look = n.child(0).get<tv::SpriteRenderer>()) look->color = color;
  };
  tv::Node& ball =
      engine().instantiate(build, nullptr, node().transform_point(SpawnPoint), node().rotation(), "Ball");
  // The ball appears overlapping the barrel: at scale 1 and rotation 0 its centre is 2.7 * 0.45 =
  // 1.215 from the cannon's middle and its radius 0.3, while the muzzle edge is at 2.45 * 0.45 =
  // 1.1025. Unless this pair is ignored, the shot begins in contact with the cannon.
  if (auto* world = engine().module<tv::PhysicsWorld>())
    if (auto* launcher = node().get<tv::PolygonCollider>())
      if (auto* shape = ball.get<tv::CircleCollider>()) world->ignore_collision(*launcher, *shape);
  if (auto* body = ball.get<tv::RigidBody>()) {
    body->add_impulse(node().transform_direction({1, 0}) * (10000 * ForceMultiplier));
    body->add_angular_impulse(Torque);
  }
  // A puff of smoke at the muzzle, so that the shot is seen even with the sound off.
  tv::Node& puff = engine().instantiate(MuzzleSmoke, nullptr, node().transform_point(SpawnPoint),
                                        node().rotation(), "MuzzleSmoke");
  engine().destroy(puff, 1.5f);
  DidShoot = true;
  return &ball;
}

// Each call starts a separate firing loop, so call it once per shooter; a second call adds its own
// shots to the first's.
bool StartShooting(tv::Node& shooter) {
  auto* s = shooter.get<BallShooter>();
  if (!s) return false;
  s->start_routine(s->Shoot());
  return true;
}

void StartBallShooters(tv::Engine& engine) {
  for (tv::Node* n : engine.find_all_by_tag(tags::BallShooter)) StartShooting(*n);
}

// --- The level-object kind -----------------------------------------------------------------------

namespace {

// A "ball_shooter" entry of a level file: its members, units and defaults are listed at the top of
// ball_shooter.h.
struct BallShooterSettings {
  float interval = 3;
  float start_delay = 0;
  bool shoot_at_start = false;
  float force = 1;
  float torque = 0;
  int ball = 0;
  std::optional<tv::Color> ball_color;
  float scale = 1;
  // Taken from a default component, so that the default is written in one place.
  tv::Vec2 spawn_point = BallShooter().SpawnPoint;
  std::string name = "BallShooter";
};

void ParseBallShooter(LevelFieldReader& r, const nlohmann::json& e, const std::string& field,
                      BallShooterSettings& s) {
  // The interval must be positive because Shoot waits that long between shots and would otherwise
  // fire without pause. A checked value goes through a local first, so a rejected one leaves the
  // default in place.
  float interval = s.interval;
  if (r.require(e, "interval", field, interval) &&
      r.check(interval <= 0, field + ".interval", "must be above 0"))
    s.interval = interval;
  float delay = s.start_delay;
  if (r.read(e, "start_delay", field, delay) &&
      r.check(delay < 0, field + ".start_delay", "must be 0 or more"))
    s.start_delay = delay;
  r.read(e, "shoot_at_start", field, s.shoot_at_start);
  float force = s.force;
  if (r.read(e, "force", field, force) && r.check(force <= 0, field + ".force", "must be above 0"))
    s.force = force;
  r.read(e, "torque", field, s.torque);
  int ball = s.ball;
  // These numbers index the BallTemplates list set in BuildBallShooter; a new kind of ball needs
  // both changed.
  if (r.read(e, "ball", field, ball) &&
      r.check(ball != 0 && ball != 1, field + ".ball", "must be 0 (iron) or 1 (rubber)"))
    s.ball = ball;
  tv::Color c;
  if (LevelFieldReader::maybe(e, "ball_color") && r.read(e, "ball_color", field, c)) s.ball_color = c;
  float scale = s.scale;
  if (r.read(e, "scale", field, scale) && r.check(scale <= 0, field + ".scale", "must be above 0"))
    s.scale = scale;
  r.read(e, "spawn_point", field, s.spawn_point);
  std::string name = s.name;
  if (r.read(e, "name", field, name) && r.check(name.empty(), field + ".name", "must not be empty"))
    s.name = name;
}

tv::Node& BuildBallShooter(const LevelObjectBuild& b, const BallShooterSettings& s) {
  tv::Node& n = b.root.add_child(s.name);
  n.set_tag(tags::BallShooter);
  n.set_layer(tolvane::kLayerCollidable);
  n.set_position(b.object.position);
  n.set_rotation(b.object.rotation);
  float k = kShooterBaseScale * s.scale;
  n.set_local_scale({k, k});
  // The barrel along the x axis (its muzzle at 2.45, its axis at -0.15) on a stand below it, in
  // the cannon's own units. A cannon aimed to the left is drawn the other way up, so that its stand
  // stays under it.
  bool flipped = std::cos(b.object.rotation * 3.14159265f / 180) < 0;
  // Mirrors the stand across the barrel axis y = -0.15: -2.95 becomes 2.65, and -1.15 becomes
  // 0.85, the barrel's other edge. With the node turned by 180 degrees, those points end up below
  // the barrel.
  auto stand_y = [flipped](float y) { return flipped ? -0.3f - y : y; };
  n.add<tv::PolygonCollider>().set_paths({{{-2.2f, -1.15f}, {2.45f, -1.15f}, {2.45f, 0.85f}, {-2.2f, 0.85f}},
                                          {{-1.9f, stand_y(-2.95f)},
                                           {1.9f, stand_y(-2.95f)},
                                           {0.9f, stand_y(-1.15f)},
                                           {-0.9f, stand_y(-1.15f)}}});
  auto& shooter = n.add<BallShooter>();
  shooter.BallTemplates = {IronBallTemplate, RubberBallTemplate};
  shooter.BallNr = s.ball;
  shooter.ShootAtStart = s.shoot_at_start;
  shooter.StartDelay = s.start_delay;
  shooter.ShootBallEvery_Seconds = s.interval;
  shooter.Torque = s.torque;
  shooter.ForceMultiplier = s.force;
  // Fire paints the picture with BallColor whatever tint the template chose, so the rubber ball's
  // red has to be repeated here.
  if (s.ball_color)
    shooter.BallColor = *s.ball_color;
  else if (s.ball == 1)
    shooter.BallColor = {0.93f, 0.33f, 0.27f, 1};
  shooter.SpawnPoint = s.spawn_point;
  tv::Node& look = n.add_child("Picture");
  // The picture's barrel axis lies 0.73 of these units above its middle.
  look.set_local_position({0, flipped ? 0.58f : -0.88f});
  auto& sprite = look.add<tv::SpriteRenderer>();
  // Flipping puts the axis 0.73 below the picture's middle, so 0.58 - 0.73 gives the same -0.15 as
  // -0.88 + 0.73 does upright.
  sprite.flip_y = flipped;
  sprite.sprite = "BallShooter";
  sprite.size = {5.8f, 5.8f};
  sprite.sorting_layer = sorting::Foreground;
  sprite.order_in_layer = 5;
  return n;
}

}  // namespace

LevelObjectKind BallShooterKind() {
  return MakeLevelObjectKind<BallShooterSettings>("ball_shooter", ParseBallShooter, BuildBallShooter);
}

}  // namespace tolvane
