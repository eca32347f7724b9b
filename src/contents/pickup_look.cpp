/*
 * Builds and serves the pickups of a level: a node with a trigger circle, under which a child
 * "Bob" carries the pictures, and an animator that moves that child and not the node itself. A
 * level entry is first read into PickupSettings, which BuildPickupNode then turns into nodes. The
 * remaining functions answer what a touch needs to know (who touched, whether collecting still
 * counts, which level record is concerned, whether a replay runs) and spray the sparks. They keep
 * no state of their own and read it from the GameManager passed in, which may be null.
 */
#include "contents/pickup_look.h"

#include <cmath>

#include "game/layers.h"
#include "game/level_state.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/level.h"
#include "levels/level_fields.h"
#include "levels/level_manager.h"
#include "levels/level_object_kinds.h"
#include "levels/levels_manager.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/collider.h"
#include "platform/render/particle_burst.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene.h"
#include "platform/ui/animator.h"

namespace tolvane {

namespace {

constexpr float kPictureSize = 1.1f;
constexpr float kBobHeight = 0.16f;
constexpr float kBobSeconds = 1.6f;

// The clips address nodes by path, so "Bob" and "Bob/Glow" must match the names BuildPickupNode
// gives. The idle clip ends on the values it starts with, so the loop has no jump: height 0 at 0
// s, 0.16 at 0.8 s, 0 again at 1.6 s.
std::shared_ptr<tv::AnimatorController> PickupController(const std::string& collect_state) {
  auto c = std::make_shared<tv::AnimatorController>();
  c->add_bool("PickedUp");
  auto& base = c->add_layer("Base");
  base.add_state("Idle", tv::AnimationClip{kBobSeconds, true}
                             .position("Bob", 0, {0, 0}, tv::Ease::InOut)
                             .position("Bob", kBobSeconds * 0.5f, {0, kBobHeight}, tv::Ease::InOut)
                             .position("Bob", kBobSeconds, {0, 0})
                             .scale("Bob/Glow", 0, 1.0f, tv::Ease::InOut)
                             .scale("Bob/Glow", kBobSeconds * 0.5f, 1.12f, tv::Ease::InOut)
                             .scale("Bob/Glow", kBobSeconds, 1.0f));
  // A pop, then the pickup shrinks away spinning, as if sucked up by the rider.
  base.add_state(collect_state, tv::AnimationClip{0.42f}
                                    .scale("Bob", 0, 1.0f)
                                    .scale("Bob", 0.1f, 1.4f, tv::Ease::Out)
                                    .scale("Bob", 0.42f, 0.0f, tv::Ease::In)
                                    .rotation("Bob", 0, 0)
                                    .rotation("Bob", 0.1f, -12, tv::Ease::Out)
                                    .rotation("Bob", 0.42f, 200, tv::Ease::In)
                                    .position("Bob", 0, {0, kBobHeight * 0.5f})
                                    .position("Bob", 0.42f, {0, 0.7f}, tv::Ease::In));
  // No transition leads back, so clearing the flag later does not return the pickup to its
  // bobbing.
  base.add_transition("Idle", collect_state).when("PickedUp");
  return c;
}

tv::Node& AddPicture(tv::Node& parent, std::string name, std::string sprite, float size, int order,
                     tv::Color color) {
  tv::Node& n = parent.add_child(std::move(name));
  auto& r = n.add<tv::SpriteRenderer>();
  r.sprite = std::move(sprite);
  r.size = {size, size};
  r.sorting_layer = sorting::Default;
  r.order_in_layer = order;
  r.color = color;
  return n;
}

}  // namespace

// A value that fails the check leaves s.radius as it was, so a bad entry still has a usable
// radius.
void ReadPickupRadius(LevelFieldReader& r, const nlohmann::json& e, const std::string& field,
                      PickupSettings& s) {
  float radius = s.radius;
  if (r.read(e, "radius", field, radius) && r.check(radius <= 0, field + ".radius", "must be above 0"))
    s.radius = radius;
}

tv::Node& BuildPickupNode(const LevelObjectBuild& b, const PickupSettings& s, std::string name,
                          const std::string& tag, const std::string& picture_name, const std::string& sprite,
                          const std::string& collect_state, tv::Color glow) {
  tv::Node& n = b.root.add_child(std::move(name));
  n.set_tag(tag);
  n.set_position(b.object.position);
  n.set_rotation(b.object.rotation);
  // On the node and not on "Bob", so the touch area stays put while the picture bobs.
  n.add<tv::CircleCollider>(s.radius).set_trigger(true);
  tv::Node& bob = n.add_child("Bob");
  // Glow, picture and added layers take orders 20, 21 and 22, which stacks them in that sequence.
  AddPicture(bob, "Glow", "Glow", kPictureSize * 1.6f, 20, glow);
  AddPicture(bob, picture_name, sprite, kPictureSize, 21, {1, 1, 1, 1});
  auto& animator = n.add<tv::Animator>(PickupController(collect_state));
  // Pickups side by side bob out of step, as things floating in the wind would.
  float phase = b.object.position.x * 0.37f + b.object.position.y * 0.21f;
  // Subtracting the floor keeps the start within 0 to 1, for negative places too: at (4, -1) the
  // phase 1.27 gives 0.27, at (-1, 0) the phase -0.37 gives 0.63.
  animator.play("Idle", 0, phase - std::floor(phase));
  return n;
}

Level* CurrentLevelRecord(GameManager* gm) {
  if (!gm || !gm->_lms) return nullptr;
  int i = gm->CurrentLevel;
  if (i < 0 || i >= static_cast<int>(gm->_lms->AllLevels.size())) return nullptr;
  return &gm->_lms->AllLevels[static_cast<size_t>(i)];
}

tv::Node& AddPickupLayer(tv::Node& pickup, std::string name, std::string sprite) {
  tv::Node* bob = pickup.find_child("Bob");
  return AddPicture(bob ? *bob : pickup, std::move(name), std::move(sprite), kPictureSize, 22, {1, 1, 1, 1});
}

bool WatchingAReplay(const GameManager* gm) {
  return gm && gm->_lm && gm->_lm->Replaying;
}

// Without a manager there is no finish to wait for, so the pickup can be collected.
bool CanBeCollected(const GameManager* gm) {
  return !gm || gm->LevelState != level_state::Completed;
}

bool TouchedByRider(const tv::Collider& other) {
  return other.node().compare_tag(tags::Player);
}

void PickupSparks(tv::Node& pickup, tv::Color color) {
  // Beside the pickup, not under it: the sparks outlive it.
  tv::Node* parent = pickup.parent();
  // A pickup without a parent puts its sparks under the scene's root; with no scene either, there
  // are none.
  if (!parent && pickup.scene()) parent = &pickup.scene()->root();
  if (!parent) return;
  tv::Node& n = parent->add_child(pickup.name() + "Sparks");
  n.set_position(pickup.position());
  auto& burst = n.add<tv::ParticleBurst>();
  burst.count = 16;
  burst.speed = 4.5f;
  burst.speed_spread = 0.6f;
  burst.spread = 360;
  burst.gravity = 3;
  burst.lifetime = 0.7f;
  burst.lifetime_spread = 0.4f;
  burst.start_size = 0.34f;
  burst.end_size = 0.08f;
  burst.start_color = color;
  // The same colour at zero alpha, so sparks fade out without changing hue.
  burst.end_color = {color.r, color.g, color.b, 0};
  burst.sprite = "Star";
  burst.sorting_layer = sorting::Effects;
  // 1.2 seconds leaves room for the 0.7 lifetime and its 0.4 spread, so no spark is cut off.
  pickup.engine().destroy(n, 1.2f);
}

}  // namespace tolvane
