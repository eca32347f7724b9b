// A busy level stepped 1,000 times, through the engine and directly with Box2D.
//
// The scene: a ragdoll of 10 limb bodies on 9 hinges, a scooter body with 2 wheels on wheel joints,
// 50 drawn-line colliders of 40 segments each (stroke outlines), 20 balls and static ground.
//
//   Box2D/1000Steps           the same bodies, fixtures and joints built with Box2D alone, and
//                             b2World::Step(0.02, 8, 3) 1,000 times: the baseline.
//   Engine/FixedStep/1000Steps  PhysicsWorld::fixed_step(0.02) 1,000 times: node-to-body checks,
//                             the Box2D step, body-to-node sync, contact reports to components.
//   Engine/Frame/1000Frames   Engine::step_frame() 1,000 times at a fixed 0.02 s frame (one physics
//                             step each), headless without a display: the whole frame loop.
//   Overhead                  the three measured in turns within one benchmark, so that they see the
//                             same machine state; the counters are the fastest turn of each in
//                             milliseconds per 1,000 steps, their ratios to Box2D, the ratios of the
//                             medians, and the largest position difference between the Box2D and
//                             the engine scene after 1,000 steps (they simulate the same bodies).
//                             box2d_listener_ms: the Box2D scene with an empty contact listener,
//                             which is what Box2D itself spends on reporting contacts.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/layers.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"

namespace {

using tv::Vec2;

constexpr int kSteps = 1000;
constexpr float kDt = 0.02f;

// --- The scene, shared by both builders ------------------------------------------------------

struct LimbSpec {
  const char* name;
  Vec2 position;  // world
  Vec2 size;
  int parent;   // index of the limb it hangs on, -1 for the torso
  Vec2 anchor;  // in its own body's space
};

const Vec2 kRider{0, 9.2f};
const std::vector<LimbSpec> kLimbs = {
    {"pTORSO", {0, 0}, {0.35f, 0.7f}, -1, {}},
    {"pHead", {0, 0.55f}, {0.3f, 0.3f}, 0, {0, -0.15f}},
    {"pTopArm1", {0.12f, 0.15f}, {0.12f, 0.35f}, 0, {0, 0.15f}},
    {"pBottomArm1", {0.12f, -0.2f}, {0.1f, 0.35f}, 2, {0, 0.15f}},
    {"pTopArm2", {-0.12f, 0.15f}, {0.12f, 0.35f}, 0, {0, 0.15f}},
    {"pBottomArm2", {-0.12f, -0.2f}, {0.1f, 0.35f}, 4, {0, 0.15f}},
    {"pTopLeg1", {0.08f, -0.55f}, {0.15f, 0.4f}, 0, {0, 0.18f}},
    {"pBottomLeg1", {0.08f, -0.95f}, {0.13f, 0.4f}, 6, {0, 0.18f}},
    {"pTopLeg2", {-0.08f, -0.55f}, {0.15f, 0.4f}, 0, {0, 0.18f}},
    {"pBottomLeg2", {-0.08f, -0.95f}, {0.13f, 0.4f}, 8, {0, 0.18f}},
};
const Vec2 kScooter{0, 7.9f};
const Vec2 kScooterSize{1.4f, 0.15f};
const float kWheelRadius = 0.25f;
const Vec2 kWheelOffsets[2] = {{-0.55f, -0.3f}, {0.55f, -0.3f}};

// The collider outline the drawing gives a stroke.
std::vector<Vec2> outline(const std::vector<Vec2>& p, float width) {
  auto find_point = [](bool even, float w, Vec2 ab) {
    return Vec2{-ab.y, ab.x} / ab.length() * (even ? w : -w);
  };
  const int n = static_cast<int>(p.size());
  const float h = width * 0.5f;
  std::vector<Vec2> out(2 * n);
  for (int u = 0; u < n; ++u)
    out[u] = p[u] + (u == 0       ? find_point(true, h, p[0] - p[1])
                     : u == n - 1 ? find_point(false, h, p[n - 1] - p[n - 2])
                                  : find_point(true, h, p[u - 1] - p[u + 1]));
  for (int u = n; u < 2 * n; ++u) {
    int j = 2 * n - 1 - u;
    out[u] = p[j] + (j == n - 1 ? find_point(true, h, p[n - 1] - p[n - 2])
                     : j == 0   ? find_point(false, h, p[0] - p[1])
                                : find_point(true, h, p[j + 1] - p[j - 1]));
  }
  return out;
}

// 50 wavy strokes of 41 points (40 segments), sampled every 0.25 units.
std::vector<std::vector<Vec2>> line_paths() {
  std::vector<std::vector<Vec2>> paths;
  for (int i = 0; i < 50; ++i) {
    Vec2 start{-60.0f + 12.0f * (i % 10), 1.0f + 3.0f * (i / 10)};
    std::vector<Vec2> stroke{start};
    float x = start.x;
    while (stroke.size() < 41) {
      x += 0.2f;
      Vec2 target{x, start.y + 0.6f * std::sin((x - start.x) * 0.9f + i)};
      stroke.push_back(stroke.back() + (target - stroke.back()).normalized() * 0.25f);
    }
    paths.push_back(outline(stroke, 0.1f));
  }
  return paths;
}

const std::vector<std::vector<Vec2>>& lines() {
  static const auto paths = line_paths();
  return paths;
}

Vec2 ball_position(int i) {
  return {-58.0f + 6.0f * i, 18.0f + 0.5f * (i % 3)};
}

// --- Directly with Box2D ---------------------------------------------------------------------

constexpr uint16 kPlayerBit = 1u << tolvane::kLayerPlayer;

// Listens to nothing: only what Box2D does for a world that has a listener (it works out and hands
// over every contact's impulses after solving, and calls PreSolve for every touching contact).
struct IdleListener : b2ContactListener {};

struct DirectScene {
  std::unique_ptr<b2World> world;
  std::vector<b2Body*> dynamic;
  IdleListener listener;

  explicit DirectScene(bool with_listener = false) {
    world = std::make_unique<b2World>(b2Vec2(0, -9.81f));
    if (with_listener) world->SetContactListener(&listener);
    auto fixture = [](b2Body* body, const b2Shape& shape, int layer, float friction, float bounce) {
      b2FixtureDef def;
      def.shape = &shape;
      def.density = 1;
      def.friction = friction;
      def.restitution = bounce;
      def.filter.categoryBits = static_cast<uint16>(1u << layer);
      def.filter.maskBits =
          layer == tolvane::kLayerPlayer ? static_cast<uint16>(0xFFFF & ~kPlayerBit) : 0xFFFF;
      body->CreateFixture(&def);
    };
    auto body_at = [&](b2BodyType type, Vec2 p) {
      b2BodyDef def;
      def.type = type;
      def.position = {p.x, p.y};
      if (type == b2_dynamicBody) def.angularDamping = 0.05f;
      return world->CreateBody(&def);
    };
    auto box = [](Vec2 size) {
      b2PolygonShape s;
      s.SetAsBox(size.x / 2, size.y / 2);
      return s;
    };
    // Static: the ground and the lines, each its own body (as static colliders are in the engine).
    fixture(body_at(b2_staticBody, {0, -0.5f}), box({400, 1}), 0, 0.4f, 0);
    for (const auto& path : lines()) {
      b2Body* b = body_at(b2_staticBody, {0, 0});
      for (const auto& piece : tv::decompose_polygon(path)) {
        b2Vec2 v[b2_maxPolygonVertices];
        for (size_t i = 0; i < piece.size(); ++i) v[i] = {piece[i].x, piece[i].y};
        b2PolygonShape s;
        s.Set(v, static_cast<int32>(piece.size()));
        fixture(b, s, tolvane::kLayerLine, 0.4f, 0);
      }
    }
    for (int i = 0; i < 20; ++i) {
      b2Body* b = body_at(b2_dynamicBody, ball_position(i));
      b2CircleShape c;
      c.m_radius = 0.3f;
      fixture(b, c, 0, 0.4f, 0.2f);
      dynamic.push_back(b);
    }
    std::vector<b2Body*> limbs;
    for (const LimbSpec& l : kLimbs) {
      b2Body* b = body_at(b2_dynamicBody, kRider + l.position);
      fixture(b, box(l.size), tolvane::kLayerPlayer, 0.4f, 0);
      limbs.push_back(b);
      dynamic.push_back(b);
      if (l.parent < 0) continue;
      b2RevoluteJointDef def;
      def.bodyA = limbs[l.parent];
      def.bodyB = b;
      def.localAnchorB = {l.anchor.x, l.anchor.y};
      def.localAnchorA = def.bodyA->GetLocalPoint(b->GetWorldPoint(def.localAnchorB));
      def.referenceAngle = b->GetAngle() - def.bodyA->GetAngle();
      def.maxMotorTorque = 10000;
      world->CreateJoint(&def);
    }
    b2Body* chassis = body_at(b2_dynamicBody, kScooter);
    fixture(chassis, box(kScooterSize), tolvane::kLayerPlayer, 0.4f, 0);
    chassis->SetLinearVelocity({4, 0});
    dynamic.push_back(chassis);
    for (Vec2 offset : kWheelOffsets) {
      b2Body* w = body_at(b2_dynamicBody, kScooter + offset);
      b2CircleShape c;
      c.m_radius = kWheelRadius;
      fixture(w, c, tolvane::kLayerPlayer, 0.4f, 0);
      dynamic.push_back(w);
      b2WheelJointDef def;
      def.bodyA = chassis;
      def.bodyB = w;
      def.localAnchorA = {offset.x, offset.y};
      def.localAnchorB = w->GetLocalPoint(chassis->GetWorldPoint(def.localAnchorA));
      def.localAxisA = {0, 1};
      def.maxMotorTorque = 10000;
      b2LinearStiffness(def.stiffness, def.damping, 4, 0.7f, chassis, w);
      world->CreateJoint(&def);
    }
  }

  void step() { world->Step(kDt, 8, 3); }
};

// --- Through the engine ----------------------------------------------------------------------

struct EngineScene {
  std::filesystem::path dir;
  std::unique_ptr<tv::Engine> engine;
  tv::PhysicsWorld* physics = nullptr;
  std::vector<tv::RigidBody*> dynamic;

  EngineScene() {
    char pattern[] = "/tmp/tolvane-physics-bench-XXXXXX";
    dir = mkdtemp(pattern);
    tv::EngineConfig config;
    config.headless = true;
    config.open_display = false;
    config.fixed_dt = kDt;
    config.data_dir = dir;
    engine = std::make_unique<tv::Engine>(config);
    engine->init();
    physics = &engine->add_module<tv::PhysicsWorld>(*engine);
    engine->scenes().set_build_list({{"Bench", nullptr, 1}});
    engine->scenes().load(0);
    engine->step_frame();
    physics->set_layer_collision(tolvane::kLayerPlayer, tolvane::kLayerPlayer, true);

    tv::Engine& e = *engine;
    tv::Node& ground = e.create_node("Ground");
    ground.set_position({0, -0.5f});
    ground.add<tv::BoxCollider>().set_size({400, 1});
    tv::Node& drawing = e.create_node("Drawing");
    int n = 0;
    for (const auto& path : lines()) {
      tv::Node& line = e.create_node("Line" + std::to_string(++n) + "/40", &drawing);
      line.set_layer(tolvane::kLayerLine);
      line.set_tag("Drawing");
      line.add<tv::PolygonCollider>().set_path(0, path);
    }
    for (int i = 0; i < 20; ++i) {
      tv::Node& ball = e.create_node("Ball");
      ball.set_position(ball_position(i));
      dynamic.push_back(&ball.add<tv::RigidBody>());
      auto& c = ball.add<tv::CircleCollider>();
      c.set_radius(0.3f);
      c.set_bounciness(0.2f);
    }
    tv::Node& holder = e.create_node("PlayerHolder");
    tv::Node& player = e.create_node("Player", &holder);
    std::vector<tv::RigidBody*> limbs;
    for (const LimbSpec& l : kLimbs) {
      tv::Node& limb = e.create_node(l.name, &player);
      limb.set_position(kRider + l.position);
      limb.set_layer(tolvane::kLayerPlayer);
      limb.set_tag("Player");
      auto& rb = limb.add<tv::RigidBody>();
      limb.add<tv::BoxCollider>().set_size(l.size);
      limbs.push_back(&rb);
      dynamic.push_back(&rb);
      if (l.parent < 0) continue;
      auto& hinge = limb.add<tv::HingeJoint>();
      hinge.set_connected_body(limbs[l.parent]);
      hinge.set_anchor(l.anchor);
    }
    tv::Node& scooter = e.create_node("Scooter", &holder);
    scooter.set_position(kScooter);
    scooter.set_layer(tolvane::kLayerPlayer);
    scooter.set_tag("Scooter");
    auto& chassis = scooter.add<tv::RigidBody>();
    scooter.add<tv::BoxCollider>().set_size(kScooterSize);
    chassis.set_velocity({4, 0});
    dynamic.push_back(&chassis);
    tv::Node& sprite = e.create_node("Sprite", &scooter);
    for (int i = 0; i < 2; ++i) {
      tv::Node& wheel = e.create_node(i == 0 ? "BackWheel" : "FrontWheel", &sprite);
      wheel.set_position(kScooter + kWheelOffsets[i]);
      wheel.set_layer(tolvane::kLayerPlayer);
      wheel.set_tag("Wheel");
      auto& rb = wheel.add<tv::RigidBody>();
      wheel.add<tv::CircleCollider>().set_radius(kWheelRadius);
      dynamic.push_back(&rb);
      auto& joint = scooter.add<tv::WheelJoint>();
      joint.set_connected_body(&rb);
      joint.set_anchor(kWheelOffsets[i]);
      joint.set_frequency(4);
      joint.set_damping_ratio(0.7f);
    }
    // The components start before the first measured frame.
    engine->step_frame(0);
  }

  ~EngineScene() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Largest difference between the two scenes' dynamic bodies, to show they simulate the same thing.
float largest_difference(const DirectScene& d, const EngineScene& e) {
  float most = 0;
  for (size_t i = 0; i < d.dynamic.size() && i < e.dynamic.size(); ++i) {
    b2Vec2 p = d.dynamic[i]->GetPosition();
    most = std::max(most, tv::distance({p.x, p.y}, e.dynamic[i]->position()));
  }
  return most;
}

// --- Benchmarks ------------------------------------------------------------------------------

void BM_Box2D(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<DirectScene>();
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) scene->step();
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Box2D)->Name("Box2D/1000Steps")->Unit(benchmark::kMillisecond);

void BM_EngineFixedStep(benchmark::State& state) {
  tv::LogCapture quiet;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<EngineScene>();
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) scene->physics->fixed_step(kDt);
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EngineFixedStep)->Name("Engine/FixedStep/1000Steps")->Unit(benchmark::kMillisecond);

void BM_EngineFrame(benchmark::State& state) {
  tv::LogCapture quiet;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<EngineScene>();
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) scene->engine->step_frame();
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EngineFrame)->Name("Engine/Frame/1000Frames")->Unit(benchmark::kMillisecond);

void BM_Overhead(benchmark::State& state) {
  tv::LogCapture quiet;
  using clock = std::chrono::steady_clock;
  // Turns of the three runs in rotating order; the fastest turn of each is its figure (the least
  // disturbed by whatever else the machine does), the median is given too.
  std::vector<double> box2d, listening, fixed, frame;
  float difference = 0;
  double touching = 0;
  long round = 0;
  auto timed = [](auto&& body) {
    auto t0 = clock::now();
    body();
    return std::chrono::duration<double, std::milli>(clock::now() - t0).count();
  };
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) {
      switch ((round + k) % 4) {
        case 0: {
          DirectScene d;
          box2d.push_back(timed([&] {
            for (int i = 0; i < kSteps; ++i) d.step();
          }));
          EngineScene e;
          long pairs = 0;
          for (int i = 0; i < kSteps; ++i) {
            e.physics->fixed_step(kDt);
            pairs += e.physics->contact_pair_count();
          }
          touching = static_cast<double>(pairs) / kSteps;
          difference = std::max(difference, largest_difference(d, e));
          break;
        }
        case 1: {
          EngineScene e;
          fixed.push_back(timed([&] {
            for (int i = 0; i < kSteps; ++i) e.physics->fixed_step(kDt);
          }));
          break;
        }
        case 2: {
          EngineScene e;
          frame.push_back(timed([&] {
            for (int i = 0; i < kSteps; ++i) e.engine->step_frame();
          }));
          break;
        }
        case 3: {
          DirectScene d(true);
          listening.push_back(timed([&] {
            for (int i = 0; i < kSteps; ++i) d.step();
          }));
          break;
        }
      }
    }
    ++round;
  }
  auto fastest = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["box2d_ms"] = fastest(box2d);
  state.counters["box2d_listener_ms"] = fastest(listening);
  state.counters["fixed_step_ms"] = fastest(fixed);
  state.counters["frame_ms"] = fastest(frame);
  state.counters["fixed_step_ratio"] = fastest(fixed) / fastest(box2d);
  state.counters["frame_ratio"] = fastest(frame) / fastest(box2d);
  state.counters["median_fixed_step_ratio"] = median(fixed) / median(box2d);
  state.counters["median_frame_ratio"] = median(frame) / median(box2d);
  state.counters["max_position_difference"] = difference;
  state.counters["touching_pairs"] = touching;  // colliders touching, on average over the steps
}
BENCHMARK(BM_Overhead)->Name("Overhead")->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
