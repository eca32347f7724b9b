#pragma once
// A headless engine with the physics module, one physics step per frame, and helpers that build
// bodies and record contact reports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/geometry/strokes.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "support/headless.h"

namespace tvtest {

inline HeadlessOptions physics_options() {
  HeadlessOptions o;
  o.fixed_dt = 0.02;  // one physics step per frame
  o.open_display = false;
  return o;
}

// Layers these tests number and name for themselves, as a game does with its own.
enum TestLayer : int { kLayerPlayer = 8, kLayerSpikesBall = 11, kLayerLine = 13 };
inline void name_test_layers() {
  tv::set_layer_name(kLayerPlayer, "Player");
  tv::set_layer_name(kLayerSpikesBall, "SpikesBall");
  tv::set_layer_name(kLayerLine, "Line");
}

class PhysicsScene {
 public:
  PhysicsScene() : h_(physics_options()) {
    name_test_layers();
    world_ = &h_.engine().add_module<tv::PhysicsWorld>(h_.engine());
    h_.empty_scene();
  }

  tv::Engine& engine() { return h_.engine(); }
  tv::PhysicsWorld& world() { return *world_; }
  // Steps `n` frames of one physics step each.
  void steps(int n = 1) { h_.frames(n); }
  bool steps_until(const std::function<bool()>& done, int limit = 600) {
    return h_.frames_until(done, limit);
  }

  tv::Node& node(const std::string& name, tv::Vec2 position = {}, tv::Node* parent = nullptr, int layer = 0) {
    tv::Node& n = engine().create_node(name, parent);
    n.set_position(position);
    n.set_layer(layer);
    return n;
  }
  // A static box whose top is at y = top.
  tv::Node& ground(float top = 0, float width = 100, int layer = 0) {
    tv::Node& n = node("Ground", {0, top - 0.5f}, nullptr, layer);
    n.add<tv::BoxCollider>().set_size({width, 1});
    return n;
  }
  tv::Node& box(const std::string& name, tv::Vec2 position, tv::Vec2 size = {1, 1}, int layer = 0) {
    tv::Node& n = node(name, position, nullptr, layer);
    n.add<tv::RigidBody>();
    n.add<tv::BoxCollider>().set_size(size);
    return n;
  }
  tv::Node& ball(const std::string& name, tv::Vec2 position, float radius = 0.5f, int layer = 0) {
    tv::Node& n = node(name, position, nullptr, layer);
    n.add<tv::RigidBody>();
    n.add<tv::CircleCollider>().set_radius(radius);
    return n;
  }

 private:
  Headless h_;
  tv::PhysicsWorld* world_ = nullptr;
};

// Writes every contact report into a journal as "kind:other" ("begin", "stay", "end",
// "trigger_begin", ...), and runs an optional action on each.
class ContactRecorder : public tv::Component {
 public:
  std::vector<std::string> journal;
  std::vector<tv::Collision> collisions;
  std::function<void(const std::string& kind, tv::Collider& other)> action;

  int count(const std::string& kind) const {
    int n = 0;
    for (auto& e : journal)
      if (e.substr(0, e.find(':')) == kind) ++n;
    return n;
  }
  // The journal with runs of one entry folded: "stay:B x3".
  std::vector<std::string> folded() const {
    std::vector<std::string> out;
    int run = 0;
    for (size_t i = 0; i < journal.size(); ++i) {
      ++run;
      if (i + 1 == journal.size() || journal[i + 1] != journal[i]) {
        out.push_back(run > 1 ? journal[i] + " x" + std::to_string(run) : journal[i]);
        run = 0;
      }
    }
    return out;
  }

  void on_collision_begin(const tv::Collision& c) override { note("begin", c); }
  void on_collision_stay(const tv::Collision& c) override { note("stay", c); }
  void on_collision_end(const tv::Collision& c) override { note("end", c); }
  void on_trigger_begin(tv::Collider& other) override { note("trigger_begin", other); }
  void on_trigger_stay(tv::Collider& other) override { note("trigger_stay", other); }
  void on_trigger_end(tv::Collider& other) override { note("trigger_end", other); }

 private:
  void note(const std::string& kind, const tv::Collision& c) {
    collisions.push_back(c);
    note(kind, *c.other);
  }
  void note(const std::string& kind, tv::Collider& other) {
    journal.push_back(kind + ":" + other.node().name());
    if (action) action(kind, other);
  }
};

}  // namespace tvtest
