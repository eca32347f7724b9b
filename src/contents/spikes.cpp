#include "contents/spikes.h"

#include <fmt/format.h>

#include <cmath>

#include "audio/sound_manager.h"
#include "game/layers.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/level_object_kinds.h"
#include "platform/clock.h"
#include "platform/node.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/line_renderer.h"
#include "platform/render/particle_burst.h"
#include "platform/render/sprite_renderer.h"

namespace tolvane {

namespace {
constexpr const char* kBloodName = "Spikes_BloodParticles";
// A limb faster than this is stopped dead first and pinned at its next contact.
constexpr float kPinSpeed = 10;
}  // namespace

void Spikes::on_start() {
  _gm = GameManager::gm;
}

void Spikes::on_trigger_begin(tv::Collider& other) {
  touched(other);
}
void Spikes::on_trigger_stay(tv::Collider& other) {
  touched(other);
}

void Spikes::touched(tv::Collider& other) {
  tv::Node& limb = other.node();
  auto* body = limb.get<tv::RigidBody>();
  bool player = limb.compare_tag(tags::Player);
  if (!body || (!player && !limb.compare_tag(tags::Ragdoll))) return;
  if (!limb.find_child(kBloodName)) {
    tv::Vec2 from = node().position();
    tv::Vec2 at = limb.position();
    if (auto* world = engine().module<tv::PhysicsWorld>())
      if (auto hit = world->raycast(from, at - from, tv::PhysicsWorld::kUnlimited,
                                    tv::layer_bit(player ? tolvane::kLayerPlayer : tolvane::kLayerRagdoll)))
        at = hit->point;
    SpawnBloodParticles(limb, at);
  }
  if (MovingSpikes) return;
  if (body->speed() > kPinSpeed) {
    body->set_velocity({});
    return;
  }
  body->set_constraints(tv::kFreezeAll);
  for (tv::Collider* c : limb.get_all<tv::Collider>()) c->remove();
}

void Spikes::SpawnBloodParticles(tv::Node& other, tv::Vec2 spawnPos) {
  if (!CantPlaySfx) {
    if (_gm && _gm->_som) _gm->_som->PlaySfx("SpikesSFX");
    start_routine(ResetSFX(0.1f));
  }
  const tv::Template& look = BloodParticles ? BloodParticles : tv::Template(SpikesBloodTemplate);
  tv::Node& blood = engine().instantiate(look, &other, spawnPos, node().rotation(), kBloodName);
  // Limbs are scaled down; the burst keeps its own size.
  tv::Vec2 s = other.lossy_scale();
  if (s.x != 0 && s.y != 0) blood.set_local_scale({1 / s.x, 1 / s.y});
  engine().destroy(blood, 5);
}

tv::Routine Spikes::ResetSFX(float time) {
  CantPlaySfx = true;
  co_await tv::wait_seconds(time);
  CantPlaySfx = false;
}

void SpikesBloodTemplate(tv::Node& n) {
  auto& spurt = n.add<tv::ParticleBurst>();
  spurt.count = 22;
  spurt.lifetime = 0.7f;
  spurt.speed = 2.6f;
  spurt.direction = 90;  // out of the teeth, along the spikes' up axis
  spurt.spread = 110;
  spurt.gravity = 9;
  spurt.start_size = 0.14f;
  spurt.end_size = 0.04f;
  spurt.start_color = {0.82f, 0.06f, 0.10f, 1};
  spurt.end_color = {0.55f, 0.02f, 0.05f, 0};
  spurt.sprite = "Particle";
  spurt.sorting_layer = sorting::Effects;
  // The wound keeps dripping for a while after the first spurt.
  auto& drip = n.add_child("Drip").add<tv::ParticleBurst>();
  drip.count = 0;
  drip.rate = 9;
  drip.duration = 3;
  drip.lifetime = 0.45f;
  drip.speed = 0.4f;
  drip.direction = -90;
  drip.spread = 50;
  drip.gravity = 3;
  drip.start_size = 0.09f;
  drip.end_size = 0.05f;
  drip.start_color = {0.75f, 0.04f, 0.08f, 1};
  drip.end_color = {0.5f, 0.02f, 0.05f, 0};
  drip.sprite = "Particle";
  drip.sorting_layer = sorting::Effects;
}

// --- PathMover -----------------------------------------------------------------------------------

void PathMover::on_fixed_update() {
  auto* body = node().get<tv::RigidBody>();
  if (!body || Points.size() < 2 || Speed <= 0) return;
  float dt = engine().clock().fixed_delta();
  // Velocity, not teleports: what the spikes carry or push feels them move.
  float left = Speed * dt;
  tv::Vec2 at = body->position();
  for (int guard = 0; guard < 64 && left > 0; ++guard) {
    tv::Vec2 to = Points[target_];
    float d = (to - at).length();
    if (d > left) {
      at = at + (to - at) * (left / d);
      left = 0;
      break;
    }
    at = to;
    left -= d;
    // The next point: on along the path, turning back at its ends (or round, when looping).
    if (Loop) {
      target_ = (target_ + 1) % Points.size();
    } else {
      if (target_ + 1 >= Points.size())
        step_ = -1;
      else if (target_ == 0)
        step_ = 1;
      target_ = static_cast<size_t>(static_cast<int>(target_) + step_);
    }
  }
  body->set_velocity((at - body->position()) * (1.0f / dt));
}

// --- The level-object kind -----------------------------------------------------------------------

namespace {

constexpr float kHeight = 0.6f;      // the picture's height
constexpr float kBedHeight = 0.14f;  // the solid bed under the teeth
constexpr float kTeethTop = 0.5f;    // the trigger reaches up to just under the tips
constexpr float kTileWidth = 2.4f;   // one picture holds eight teeth

// A "spikes" entry of a level file: its members, units and defaults are listed at the top of
// spikes.h.
struct SpikesSettings {
  float width = kTileWidth;
  std::vector<tv::Vec2> path;
  float speed = 2;
  bool loop = false;
};

void ParseSpikes(LevelFieldReader& r, const nlohmann::json& e, const std::string& field, SpikesSettings& s) {
  float width = s.width;
  if (r.read(e, "width", field, width) && r.check(width < 0.3f, field + ".width", "must be at least 0.3"))
    s.width = width;
  if (LevelFieldReader::maybe(e, "path")) r.read(e, "path", field, s.path);
  float speed = s.speed;
  if (r.read(e, "speed", field, speed) && r.check(speed <= 0, field + ".speed", "must be above 0"))
    s.speed = speed;
  r.read(e, "loop", field, s.loop);
  if ((LevelFieldReader::maybe(e, "speed") || LevelFieldReader::maybe(e, "loop")) && s.path.empty())
    r.fail(field + ".path", "is missing: speed and loop are for moving spikes, which need a path");
}

tv::Node& BuildSpikes(const LevelObjectBuild& b, const SpikesSettings& s) {
  tv::Node& n = b.root.add_child(fmt::format("Spikes{}", b.index));
  n.set_tag(tags::Spikes);
  n.set_layer(tolvane::kLayerCollidable);
  n.set_position(b.object.position);
  n.set_rotation(b.object.rotation);
  // The bed is solid ground; the teeth above it are the trigger. The teeth sit on a layer that the
  // rider's joint triggers do not take for scenery, so a limb is pinned rather than torn off.
  n.add<tv::BoxCollider>(tv::Vec2{s.width, kBedHeight}).set_offset({0, kBedHeight / 2});
  bool moving = !s.path.empty();
  if (moving) {
    n.add<tv::RigidBody>(tv::BodyType::Kinematic).set_interpolate(true);
    auto& mover = n.add<PathMover>();
    mover.Points.push_back(b.object.position);
    for (tv::Vec2 p : s.path) mover.Points.push_back(b.object.position + p);
    mover.Speed = s.speed;
    mover.Loop = s.loop;
    // The way they go, faintly, so that it is no surprise.
    auto& trail = b.root.add_child(fmt::format("Spikes{}Path", b.index)).add<tv::LineRenderer>();
    std::vector<tv::Vec2> points = mover.Points;
    if (s.loop) points.push_back(points.front());
    trail.set_positions(std::move(points));
    trail.start_width = trail.end_width = 0.07f;
    trail.start_color = trail.end_color = {1, 1, 1, 0.35f};
    trail.corner_vertices = trail.cap_vertices = 4;
    trail.sorting_layer = sorting::Background;
    trail.order_in_layer = 1000;
  }
  tv::Node& teeth = n.add_child("Teeth");
  teeth.set_tag(tags::Spikes);
  teeth.set_layer(tv::kLayerDefault);
  float teeth_height = kTeethTop - kBedHeight;
  teeth.set_local_position({0, kBedHeight + teeth_height / 2});
  teeth.add<tv::BoxCollider>(tv::Vec2{s.width * 0.98f, teeth_height}).set_trigger(true);
  teeth.add<Spikes>().MovingSpikes = moving;

  int tiles = std::max(1, static_cast<int>(std::lround(s.width / kTileWidth)));
  float tile = s.width / static_cast<float>(tiles);
  for (int i = 0; i < tiles; ++i) {
    tv::Node& look = n.add_child(fmt::format("Look{}", i));
    look.set_local_position({-s.width / 2 + tile * (static_cast<float>(i) + 0.5f), 0});
    auto& sprite = look.add<tv::SpriteRenderer>();
    sprite.sprite = "Spikes";
    sprite.size = {tile, kHeight};
    sprite.pivot = {0.5f, 0};
    // In front of the rider, so that a pinned limb is run through rather than lying on the tips.
    sprite.sorting_layer = sorting::Foreground;
    sprite.order_in_layer = 20;
  }
  return n;
}

}  // namespace

LevelObjectKind SpikesKind() {
  return MakeLevelObjectKind<SpikesSettings>("spikes", ParseSpikes, BuildSpikes);
}

}  // namespace tolvane
