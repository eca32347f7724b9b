#include "rider/player_template.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/bump.h"
#include "game/layers.h"
#include "game/tags.h"
#include "game/ui_kit.h"
#include "platform/node.h"
#include "platform/physics/physics.h"
#include "platform/render/particle_burst.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/text_widget.h"
#include "rider/movement.h"
#include "rider/ragdoll.h"
#include "rider/retry_hint.h"

namespace tolvane {

namespace {

using tv::Vec2;
constexpr float kDeg = 57.29578f;
constexpr float k = rig::kLimbScale;
// SVG units per world unit: the rider's pictures and the scooter's.
constexpr float kRiderPpu = 140.0f;
constexpr float kScooterPpu = 53.7f;
// The rider's hold on the pose, times each joint's own stiffness.
constexpr float kMuscle = 3.0f;
// Small enough that a joint meets the scooter only when the rider is really thrown onto it.
constexpr float kJointTriggerRadius = 0.04f;
constexpr float kSensorAhead = 0.08f;
// Spin dies down once the tilt is let go.
constexpr float kLimbAngularDrag = 1.5f;
constexpr float kFrameAngularDrag = 2.0f;

float angle_of(Vec2 v) {
  return std::atan2(v.y, v.x) * kDeg;
}

// The middle joint of a two-part limb from `a` to `c`, bent to the side `bend` (+1 left of a→c).
Vec2 middle_joint(Vec2 a, Vec2 c, float l1, float l2, float bend) {
  Vec2 d = c - a;
  float dist = std::clamp(d.length(), 0.01f, l1 + l2 - 0.001f);
  float along = (l1 * l1 - l2 * l2 + dist * dist) / (2 * dist);
  float side = std::sqrt(std::max(0.0f, l1 * l1 - along * along));
  Vec2 u = d * (1.0f / d.length());
  Vec2 n{-u.y, u.x};
  return a + u * along + n * (side * bend);
}

tv::Node& sprite_child(tv::Node& parent, const std::string& sprite, Vec2 size, Vec2 pivot, int order,
                       const std::string& name = player_parts::Sprite) {
  tv::Node& s = parent.add_child(name);
  auto& r = s.add<tv::SpriteRenderer>();
  r.sprite = sprite;
  r.size = size;
  r.pivot = pivot;
  r.sorting_layer = sorting::Player;
  r.order_in_layer = order;
  return s;
}

struct Burst {
  const char* name;
  int count;
  float lifetime, speed, spread, gravity, start_size, end_size;
  tv::Color start, end;
  const char* sprite;
};

tv::Node& burst(tv::Node& parent, const Burst& b) {
  tv::Node& n = parent.add_child(b.name);
  auto& p = n.add<tv::ParticleBurst>();
  p.count = b.count;
  p.lifetime = b.lifetime;
  p.speed = b.speed;
  p.spread = b.spread;
  p.direction = 90;
  p.gravity = b.gravity;
  p.start_size = b.start_size;
  p.end_size = b.end_size;
  p.start_color = b.start;
  p.end_color = b.end;
  p.sprite = b.sprite;
  p.sorting_layer = sorting::Effects;
  return n;
}

tv::Node& blood_burst(tv::Node& parent) {
  return burst(parent, {"BloodParticles",
                        26,
                        0.9f,
                        3.2f,
                        120,
                        9,
                        0.13f,
                        0.03f,
                        {0.82f, 0.06f, 0.10f, 1},
                        {0.55f, 0.02f, 0.05f, 0},
                        "Particle"});
}

tv::Node& trick_particles(tv::Node& parent) {
  return burst(parent, {"TrickDoneParticles",
                        30,
                        0.8f,
                        4.5f,
                        360,
                        0,
                        0.16f,
                        0,
                        {1.0f, 0.85f, 0.25f, 1},
                        {1.0f, 0.45f, 0.2f, 0},
                        "Star"});
}

tv::Node& trick_text(tv::Node& overlay) {
  tv::Node& line = ui::Box(overlay, player_parts::TrickDone, {{0.5f, 0.5f}, {0, 0}, {900, 80}});
  ui::Label(line, "TrickDone", {{0.5f, 0.5f}, {0, 0}, {900, 80}}, "", 54, ui::palette::kWhite);
  return line;
}

struct Limb {
  tv::Node* node = nullptr;
  tv::RigidBody* body = nullptr;
  tv::Collider* collider = nullptr;
};

// A limb hanging from `top` towards `bottom`: its node sits at the joint, turned so that its
// picture (drawn hanging down) points along the limb.
Limb make_limb(tv::Node& player, const std::string& name, Vec2 top, Vec2 bottom, const std::string& sprite,
               Vec2 svg_size, float mass, float thickness, int order) {
  tv::Node& n = player.add_child(name);
  n.set_tag(tags::Player);
  n.set_layer(kLayerPlayer);
  n.set_local_position(top);
  n.set_local_rotation(angle_of(bottom - top) + 90.0f);
  n.set_local_scale({k, k});
  auto& body = n.add<tv::RigidBody>();
  body.set_mass(mass);
  body.set_interpolate(true);
  body.set_angular_drag(kLimbAngularDrag);
  float length = (bottom - top).length();
  auto& capsule = n.add<tv::CapsuleCollider>(Vec2{thickness / k, (length + thickness) / k},
                                             tv::CapsuleDirection::Vertical);
  capsule.set_offset({0, -length / 2 / k});
  capsule.set_friction(0.6f);
  float w = svg_size.x / kRiderPpu, h = svg_size.y / kRiderPpu;
  float end = svg_size.x / 2 / svg_size.y;  // the joint sits at the centre of the rounded top
  sprite_child(n, sprite, {w / k, h / k}, {0.5f, 1.0f - end}, order);
  return {&n, &body, &capsule};
}

tv::HingeJoint& hinge(Limb& own, tv::RigidBody& to, Vec2 anchor, float lower, float upper, float stiffness) {
  auto& j = own.node->add<tv::HingeJoint>();
  j.set_connected_body(&to);
  j.set_anchor(anchor);
  j.set_limits(lower, upper);
  j.set_use_limits(true);
  // A motor holding the pose stands for the rider's muscles: firm enough that a hard landing does
  // not fold the rider onto the handlebar, weak enough to go limp in a crash.
  j.set_use_motor(stiffness > 0);
  j.set_motor_speed(0);
  j.set_max_motor_torque(stiffness * kMuscle);
  return j;
}

// A trigger at the limb's joint: scenery touching it tears the limb off.
void joint_trigger(Limb& limb, Vec2 local_world_offset = {}) {
  tv::Node& t = limb.node->add_child("JointCollider");
  t.set_layer(kLayerPlayer);
  t.set_local_position(local_world_offset * (1.0f / k));
  auto& c = t.add<tv::CircleCollider>(kJointTriggerRadius / k);
  c.set_trigger(true);
  t.add<PlayerJointCollider>();
}

JointBreak& joint_break(Limb& limb, tv::HingeJoint& joint, const std::vector<tv::Node*>& takes_along = {}) {
  auto& jb = limb.node->add<JointBreak>();
  jb.Joint = tv::Weak<tv::HingeJoint>(&joint);
  jb.ParticlesTemplate = blood_burst;
  jb.Particles.push_back({joint.anchor() * (1.0f / k), 0, 1.0f / k, 5, nullptr});
  for (tv::Node* n : takes_along) jb.BreakTheseObjects.emplace_back(n);
  return jb;
}

}  // namespace

AccessoryLook AccessoryLookFor(std::string_view name) {
  if (name == "glassesShirt") return {61, {0.73f, 0.93f}};
  if (name == "glassesPants") return {100, {0.57f, 1.49f}};
  if (name == "watch" || name == "sweatbandHand") return {130, {0.72f, 2.47f}};
  if (name == "fidgetSpinner1" || name == "fidgetSpinner2") return {70, {0.66f, 1.49f}};
  return {};
}

void BuildPlayer(tv::Node& root) {
  // --- The scooter. Its node sits between the axles; x points forward.
  tv::Node& scooter = root.add_child(player_parts::Scooter);
  scooter.set_tag(tags::Scooter);
  // The scooter is not ground for its own wheel rays.
  scooter.set_layer(tv::kLayerIgnoreRaycast);
  auto& frame_body = scooter.add<tv::RigidBody>();
  frame_body.set_mass(rig::kFrameMass);
  frame_body.set_interpolate(true);
  frame_body.set_angular_drag(kFrameAngularDrag);
  frame_body.set_constraints(tv::kFreezeAll);
  // Deck and steering column (scooter picture: axles at (30, 111) and (132, 111) of 160 x 128).
  auto svg = [](float x, float y) { return Vec2{(x - 81.0f) / kScooterPpu, (111.0f - y) / kScooterPpu}; };
  auto& deck = scooter.add<tv::PolygonCollider>();
  deck.set_path(0, {svg(20, 98), svg(120, 98), svg(120, 89), svg(20, 89)});
  deck.set_path(1, {svg(122, 98), svg(132, 98), svg(126, 14), svg(116, 14)});
  deck.set_friction(0.5f);

  tv::Node& look = scooter.add_child(player_parts::Sprite);
  look.set_layer(tv::kLayerIgnoreRaycast);
  auto& frame_sprite = look.add<tv::SpriteRenderer>();
  frame_sprite.sprite = "scooter1Frame";
  frame_sprite.size = {160 / kScooterPpu, 128 / kScooterPpu};
  frame_sprite.pivot = {81.0f / 160.0f, 1.0f - 111.0f / 128.0f};
  frame_sprite.sorting_layer = sorting::Player;
  frame_sprite.order_in_layer = 4;
  tv::Node& handle =
      sprite_child(look, "scooterHandle", {0.5f, 0.125f}, {0.5f, 0.5f}, 5, player_parts::Handle);
  handle.set_local_position(svg(106, 14));
  handle.set_local_rotation(90);

  tv::RigidBody* wheel_bodies[2] = {};
  const NodeName wheel_names[2] = {player_parts::BackWheel, player_parts::FrontWheel};
  const NodeName wheel_sprites[2] = {player_parts::BWheelSprite, player_parts::FWheelSprite};
  Vec2 axles[2] = {svg(30, 111), svg(132, 111)};
  for (int i = 0; i < 2; ++i) {
    tv::Node& w = look.add_child(wheel_names[i]);
    w.set_tag(tags::Wheel);
    w.set_layer(tv::kLayerIgnoreRaycast);
    w.set_local_position(axles[i]);
    auto& body = w.add<tv::RigidBody>();
    body.set_mass(rig::kWheelMass);
    body.set_interpolate(true);
    auto& tyre = w.add<tv::CircleCollider>(rig::kWheelRadius);
    tyre.set_friction(1.2f);
    tv::Node& ws = sprite_child(w, "scooter1Wheel", {2 * rig::kWheelRadius, 2 * rig::kWheelRadius},
                                {0.5f, 0.5f}, 6, wheel_sprites[i]);
    (void)ws;
    wheel_bodies[i] = &body;

    auto& suspension = scooter.add<tv::WheelJoint>();
    suspension.set_connected_body(&body);
    suspension.set_anchor(axles[i]);
    suspension.set_axis({0, 1});
    suspension.set_frequency(14.0f);
    suspension.set_damping_ratio(0.9f);
    // The travel stops short of the break distance: only a crash tears a wheel off.
    suspension.set_limits(-0.15f, 0.15f);
    suspension.set_use_limits(true);
    tv::Node& breaker = look.add_child(std::string(wheel_names[i]) + "JointCollider");
    breaker.set_layer(tv::kLayerIgnoreRaycast);
    // The sensor sits inside the tyre a little ahead of the axle: a wall that drives the wheel back
    // into the frame reaches it, the ground pushing the wheel up its travel on a landing or a kink
    // does not.
    breaker.set_local_position(axles[i] + Vec2{kSensorAhead, 0});
    auto& sensor = breaker.add<tv::CircleCollider>(0.05f);
    sensor.set_trigger(true);
    auto& wb = breaker.add<WheelBreak>();
    wb.Joint = tv::Weak<tv::WheelJoint>(&suspension);
  }

  // --- The rider, standing on the deck, hands on the grip.
  tv::Node& player = root.add_child(player_parts::Player);
  const float deck_top = (111.0f - 89.0f) / kScooterPpu;
  const Vec2 grip = svg(104, 16);
  const float top_arm = 64 / kRiderPpu, low_arm = 68 / kRiderPpu;
  const float top_leg = 68 / kRiderPpu, low_leg = 62 / kRiderPpu;

  Vec2 ankle_back{-0.55f, deck_top + 0.16f}, ankle_front{-0.05f, deck_top + 0.16f};
  Vec2 hip{-0.42f, deck_top + 0.16f + 0.82f};
  float lean = -14.0f;  // degrees, forward
  Vec2 up = tv::rotate(Vec2{0, 1}, lean);
  float torso_h = 158 / kRiderPpu;
  Vec2 torso_c = hip + up * (torso_h * 0.40f);
  Vec2 shoulder = hip + up * (torso_h * 0.72f);
  Vec2 neck = hip + up * (torso_h * 0.86f);
  Vec2 head_c = neck + tv::rotate(Vec2{0.04f, 0.40f}, lean * 0.5f);

  // Torso.
  tv::Node& torso = player.add_child(player_parts::pTORSO);
  torso.set_tag(tags::Player);
  torso.set_layer(kLayerPlayer);
  torso.set_local_position(torso_c);
  torso.set_local_rotation(lean);
  torso.set_local_scale({k, k});
  auto& torso_body = torso.add<tv::RigidBody>();
  torso_body.set_mass(1.5f);
  torso_body.set_interpolate(true);
  torso_body.set_angular_drag(kLimbAngularDrag);
  auto& torso_shape =
      torso.add<tv::CapsuleCollider>(Vec2{0.46f / k, torso_h / k}, tv::CapsuleDirection::Vertical);
  torso_shape.set_friction(0.6f);
  sprite_child(torso, "pTORSO", {72 / kRiderPpu / k, torso_h / k}, {0.5f, 0.5f}, 7);
  Limb torso_limb{&torso, &torso_body, &torso_shape};
  auto local_of = [](const tv::Node& n, Vec2 p) {
    return tv::rotate(p - n.local_position(), -n.local_rotation());
  };

  // Head.
  tv::Node& head = player.add_child(player_parts::pHead);
  head.set_tag(tags::Player);
  head.set_layer(kLayerPlayer);
  head.set_local_position(head_c);
  head.set_local_rotation(lean * 0.5f);
  head.set_local_scale({k, k});
  auto& head_body = head.add<tv::RigidBody>();
  head_body.set_mass(0.5f);
  head_body.set_interpolate(true);
  head_body.set_angular_drag(kLimbAngularDrag);
  auto& head_shape = head.add<tv::CircleCollider>(0.36f / k);
  head_shape.set_friction(0.6f);
  tv::Node& head_sprite = sprite_child(head, "Male", {}, {0.5f, 0.5f}, 9);
  head_sprite.set_local_scale({2.1875f, 2.1875f});
  head_sprite.get<tv::SpriteRenderer>()->pixels_per_unit = rig::kAccessoryPpu;
  Limb head_limb{&head, &head_body, &head_shape};

  // Legs: 1 is the near side (drawn in front), 2 the far side.
  Vec2 knee_back = middle_joint(hip, ankle_back, top_leg, low_leg, 1);
  Vec2 knee_front = middle_joint(hip, ankle_front, top_leg, low_leg, 1);
  Limb top_leg2 = make_limb(player, "pTopLeg2", hip, knee_back, "pTopLeg", {36, 104}, 0.45f, 0.22f, 1);
  Limb low_leg2 =
      make_limb(player, "pBottomLeg2", knee_back, ankle_back, "pBottomLeg", {50, 112}, 0.4f, 0.2f, 0);
  Limb top_leg1 = make_limb(player, "pTopLeg1", hip, knee_front, "pTopLeg", {36, 104}, 0.45f, 0.22f, 11);
  Limb low_leg1 =
      make_limb(player, "pBottomLeg1", knee_front, ankle_front, "pBottomLeg", {50, 112}, 0.4f, 0.2f, 10);

  // Arms to the grip.
  Vec2 hand = grip;
  Vec2 elbow = middle_joint(shoulder, hand, top_arm, low_arm, -1);
  Vec2 hand2 = grip + Vec2{-0.04f, 0.02f};
  Vec2 elbow2 = middle_joint(shoulder, hand2, top_arm, low_arm, -1);
  Limb top_arm2 = make_limb(player, "pTopArm2", shoulder, elbow2, "pTopArm", {32, 96}, 0.25f, 0.16f, 2);
  Limb low_arm2 = make_limb(player, "pBottomArm2", elbow2, hand2, "pBottomArm", {32, 106}, 0.2f, 0.15f, 3);
  Limb top_arm1 = make_limb(player, "pTopArm1", shoulder, elbow, "pTopArm", {32, 96}, 0.25f, 0.16f, 13);
  Limb low_arm1 = make_limb(player, "pBottomArm1", elbow, hand, "pBottomArm", {32, 106}, 0.2f, 0.15f, 12);

  // The joints, each limb to its parent limb.
  tv::HingeJoint& neck_j = hinge(head_limb, torso_body, local_of(head, neck), -35, 35, 6);
  tv::HingeJoint& hip2 = hinge(top_leg2, torso_body, {}, -70, 100, 30);
  tv::HingeJoint& knee2 = hinge(low_leg2, *top_leg2.body, {}, -130, 5, 25);
  tv::HingeJoint& hip1 = hinge(top_leg1, torso_body, {}, -70, 100, 30);
  tv::HingeJoint& knee1 = hinge(low_leg1, *top_leg1.body, {}, -130, 5, 25);
  tv::HingeJoint& shoulder2 = hinge(top_arm2, torso_body, {}, -160, 160, 4);
  tv::HingeJoint& elbow2_j = hinge(low_arm2, *top_arm2.body, {}, -5, 150, 3);
  tv::HingeJoint& shoulder1 = hinge(top_arm1, torso_body, {}, -160, 160, 4);
  tv::HingeJoint& elbow1_j = hinge(low_arm1, *top_arm1.body, {}, -5, 150, 3);
  (void)torso_limb;

  // Hands and feet hold on to the scooter.
  auto grip_joint = [&](Limb& limb, Vec2 at) -> tv::HingeJoint& {
    auto& j = limb.node->add<tv::HingeJoint>();
    j.set_connected_body(&frame_body);
    j.set_anchor(local_of(*limb.node, at));
    return j;
  };
  tv::HingeJoint& grip_hand1 = grip_joint(low_arm1, hand);
  tv::HingeJoint& grip_hand2 = grip_joint(low_arm2, hand2);
  tv::HingeJoint& grip_foot1 = grip_joint(low_leg1, ankle_front);
  tv::HingeJoint& grip_foot2 = grip_joint(low_leg2, ankle_back);

  // Upper limbs take the lower part's joint along (markers named after the lower limb).
  auto marker = [](Limb& upper, const char* lower) -> tv::Node* { return &upper.node->add_child(lower); };
  JointBreak& jb_head = joint_break(head_limb, neck_j);
  JointBreak& jb_top_leg2 = joint_break(top_leg2, hip2, {marker(top_leg2, "pBottomLeg2")});
  JointBreak& jb_low_leg2 = joint_break(low_leg2, knee2);
  JointBreak& jb_top_leg1 = joint_break(top_leg1, hip1, {marker(top_leg1, "pBottomLeg1")});
  JointBreak& jb_low_leg1 = joint_break(low_leg1, knee1);
  JointBreak& jb_top_arm2 = joint_break(top_arm2, shoulder2, {marker(top_arm2, "pBottomArm2")});
  JointBreak& jb_low_arm2 = joint_break(low_arm2, elbow2_j);
  JointBreak& jb_top_arm1 = joint_break(top_arm1, shoulder1, {marker(top_arm1, "pBottomArm1")});
  JointBreak& jb_low_arm1 = joint_break(low_arm1, elbow1_j);
  (void)jb_top_leg2;
  (void)jb_top_leg1;
  (void)jb_top_arm2;
  (void)jb_top_arm1;

  for (Limb* l :
       {&head_limb, &top_leg1, &top_leg2, &low_leg1, &low_leg2, &top_arm1, &top_arm2, &low_arm1, &low_arm2})
    joint_trigger(*l, l == &head_limb ? local_of(head, neck) : Vec2{});

  // Watchers: both hands gone lets go of the grip; both legs or the head gone makes the rider fall.
  auto& arms = player.add_child("ArmsWatcher").add<WhenJointsBreak>();
  arms.Signals = {&jb_low_arm1, &jb_low_arm2};
  arms.ShouldDestroy = true;
  arms.BreakTheseObjects = {tv::Weak<tv::Joint>(&grip_hand1), tv::Weak<tv::Joint>(&grip_hand2)};
  auto& legs = player.add_child("LegsWatcher").add<WhenJointsBreak>();
  legs.Signals = {&jb_low_leg1, &jb_low_leg2};
  legs.MakePlayerFall = true;
  legs.ShouldDestroy = true;
  legs.BreakTheseObjects = {tv::Weak<tv::Joint>(&grip_foot1), tv::Weak<tv::Joint>(&grip_foot2)};
  auto& neck_w = player.add_child("HeadWatcher").add<WhenJointsBreak>();
  neck_w.Signals = {&jb_head};
  neck_w.MakePlayerFall = true;
  // The watchers may start after their limbs: the limbs know them from the start.
  for (JointBreak* s : {&jb_low_arm1, &jb_low_arm2}) s->SignalTo = &arms;
  for (JointBreak* s : {&jb_low_leg1, &jb_low_leg2}) s->SignalTo = &legs;
  jb_head.SignalTo = &neck_w;

  // Limbs collide neither with each other (they overlap at the joints) nor with the scooter they
  // stand on; body contacts with the world reach the rider control.
  std::vector<Limb*> limbs = {&torso_limb, &head_limb, &top_leg1, &top_leg2, &low_leg1,
                              &low_leg2,   &top_arm1,  &top_arm2, &low_arm1, &low_arm2};
  std::vector<tv::Collider*> scooter_parts = {&deck};
  for (tv::RigidBody* w : wheel_bodies)
    if (auto* c = w->node().get<tv::CircleCollider>()) scooter_parts.push_back(c);
  for (size_t i = 0; i < limbs.size(); ++i) {
    auto& ic = limbs[i]->node->add<IgnoreCollision>();
    ic.OriginCollider = limbs[i]->collider;
    ic.CollidersToIgnore = scooter_parts;
    for (size_t j = i + 1; j < limbs.size(); ++j) ic.CollidersToIgnore.push_back(limbs[j]->collider);
  }

  auto& m = scooter.add<Movement>();
  scooter.add<RetryHint>();

  // Impact sounds: parts sound whatever they hit once they have come off the rider.
  tv::Weak<Movement> rider(&m);
  auto dismounted = [rider] {
    Movement* mv = rider.get();
    return mv && mv->Dismounted;
  };
  scooter.add<Bump>().Loose = dismounted;
  for (int i = 0; i < 2; ++i) {
    tv::Node& wheel = wheel_bodies[i]->node();
    tv::Weak<WheelBreak> wb(
        look.find_child(std::string(wheel_names[i]) + "JointCollider")->get<WheelBreak>());
    wheel.add<Bump>().Loose = [wb] {
      WheelBreak* b = wb.get();
      return b && b->Broke;
    };
  }
  for (Limb* l : limbs) {
    tv::Weak<JointBreak> jb(l->node->get<JointBreak>());
    l->node->add<Bump>().Loose = [jb, dismounted] {
      JointBreak* b = jb.get();
      return (b && b->Detached) || dismounted();
    };
  }
  m.TrickDoneText = trick_text;
  m.TrickDoneParticles = trick_particles;
  m.TiltTorque = rig::kTiltTorque;
  m.GroundDetectLength = rig::kGroundDetectLength;
  m.DismountBoost = rig::kDismountBoost;
  m.GroundedRotReducer = rig::kGroundedRotReducer;
  m.GripToScooter = {tv::Weak<tv::Joint>(&grip_hand1), tv::Weak<tv::Joint>(&grip_hand2),
                     tv::Weak<tv::Joint>(&grip_foot1), tv::Weak<tv::Joint>(&grip_foot2)};
}

}  // namespace tolvane
