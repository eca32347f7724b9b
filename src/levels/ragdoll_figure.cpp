#include "levels/ragdoll_figure.h"

#include <optional>

#include "game/layers.h"
#include "levels/level_object_kinds.h"
#include "platform/node.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/sprite_renderer.h"

namespace tolvane {

namespace {

struct RagdollSettings {
  std::string name = "Ragdoll";
  std::optional<tv::Color> color;
  float scale = 1;
  std::string head = "Male";
  std::string hat;
  std::optional<tv::Color> hat_color;
};

void ParseRagdoll(LevelFieldReader& r, const nlohmann::json& e, const std::string& field,
                  RagdollSettings& s) {
  std::string name = s.name;
  if (r.read(e, "name", field, name) && r.check(name.empty(), field + ".name", "must not be empty"))
    s.name = name;
  tv::Color c;
  if (LevelFieldReader::maybe(e, "color") && r.read(e, "color", field, c)) s.color = c;
  float scale = s.scale;
  if (r.read(e, "scale", field, scale) && r.check(scale <= 0, field + ".scale", "must be above 0"))
    s.scale = scale;
  for (auto [key, out] : {std::pair{"head", &s.head}, std::pair{"hat", &s.hat}}) {
    std::string sprite;
    if (LevelFieldReader::maybe(e, key) && r.read(e, key, field, sprite) &&
        r.check(sprite.empty(), field + "." + key, "must be a sprite name"))
      *out = sprite;
  }
  if (LevelFieldReader::maybe(e, "hat_color") && r.read(e, "hat_color", field, c)) s.hat_color = c;
}

struct Part {
  const char* name;
  const char* sprite;
  tv::Vec2 centre;  // above the feet, at scale 1
  tv::Vec2 size;    // the collider box (the head: its width is the diameter)
  tv::Vec2 picture;
  float mass;
  int order;
};

// Drawn back to front: the far arm and leg behind the body, the near ones before it.
constexpr Part kParts[] = {
    {"rHead", "Male", {0, 1.62f}, {0.5f, 0.5f}, {0.62f, 0.62f}, 0.5f, 9},
    {"rBody", "pTORSO", {0, 1.05f}, {0.36f, 0.66f}, {0.46f, 0.8f}, 1.2f, 5},
    {"rArm1", "pTopArm", {0.12f, 1.06f}, {0.14f, 0.62f}, {0.2f, 0.7f}, 0.3f, 8},
    {"rArm2", "pTopArm", {-0.12f, 1.06f}, {0.14f, 0.62f}, {0.2f, 0.7f}, 0.3f, 2},
    {"rLeg1", "pTopLeg", {0.08f, 0.38f}, {0.18f, 0.76f}, {0.24f, 0.84f}, 0.5f, 7},
    {"rLeg2", "pTopLeg", {-0.08f, 0.38f}, {0.18f, 0.76f}, {0.24f, 0.84f}, 0.5f, 1},
};

tv::Node& BuildRagdoll(const LevelObjectBuild& b, const RagdollSettings& s) {
  tv::Node& root = b.root.add_child(s.name);
  root.set_position(b.object.position);
  const float k = s.scale;
  tv::RigidBody* body_of[std::size(kParts)] = {};
  for (size_t i = 0; i < std::size(kParts); ++i) {
    const Part& p = kParts[i];
    tv::Node& n = root.add_child(p.name);
    n.set_layer(kLayerRagdoll);
    n.set_tag("Ragdoll");
    n.set_position(b.object.position + p.centre * k);
    auto& body = n.add<tv::RigidBody>();
    body.set_mass(p.mass * k * k);
    body.set_interpolate(true);
    body.set_angular_drag(1.0f);
    if (i == 0) {
      n.add<tv::CircleCollider>(p.size.x / 2 * k).set_friction(0.6f);
      // Held up by the head until an event of the scene lets go.
      body.set_constraints(tv::kFreezeAll);
    } else {
      n.add<tv::BoxCollider>(p.size * k).set_friction(0.6f);
    }
    tv::Node& look = n.add_child("Picture");
    auto& sprite = look.add<tv::SpriteRenderer>();
    sprite.sprite = i == 0 ? s.head : p.sprite;
    sprite.size = p.picture * k;
    // The colour is the figure's clothes: the face keeps its own.
    if (s.color && i != 0) sprite.color = *s.color;
    sprite.sorting_layer = std::string(sorting::Player);
    sprite.order_in_layer = p.order;
    body_of[i] = &body;
    if (i == 0 && !s.hat.empty()) {
      // Worn as the rider wears one: over the top of the head, down to the brow.
      tv::Node& hat = n.add_child("Hat");
      hat.set_local_position(tv::Vec2{0, 0.25f} * k);
      auto& worn = hat.add<tv::SpriteRenderer>();
      worn.sprite = s.hat;
      worn.size = p.picture * k;
      if (s.hat_color) worn.color = *s.hat_color;
      worn.sorting_layer = std::string(sorting::Player);
      worn.order_in_layer = p.order + 1;
    }
  }
  // Head on the body at the neck; arms at the shoulders, legs at the hips.
  auto hinge = [&](size_t own, size_t to, tv::Vec2 anchor, float lower, float upper) {
    auto& j = root.children()[own]->add<tv::HingeJoint>();
    j.set_connected_body(body_of[to]);
    j.set_anchor(anchor * k);
    j.set_limits(lower, upper);
    j.set_use_limits(true);
  };
  hinge(1, 0, {0, 0.33f}, -30, 30);
  hinge(2, 1, {0, 0.28f}, -150, 150);
  hinge(3, 1, {0, 0.28f}, -150, 150);
  hinge(4, 1, {0, 0.36f}, -80, 80);
  hinge(5, 1, {0, 0.36f}, -80, 80);
  return root;
}

}  // namespace

LevelObjectKind RagdollKind() {
  return MakeLevelObjectKind<RagdollSettings>("ragdoll", ParseRagdoll, BuildRagdoll);
}

}  // namespace tolvane
