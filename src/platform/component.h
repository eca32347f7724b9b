#pragma once
// A component: one feature of a node, with plain fields and lifecycle hooks.
#include <string>

#include "platform/object.h"
#include "platform/routine.h"

namespace tv {

class Node;
class Engine;
class Collider;
struct Collision;

class Component : public Trackable {
 public:
  Component() = default;
  ~Component() override = default;

  Node& node() const { return *node_; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  // Enabled and on a node that is active in the hierarchy.
  bool active_and_enabled() const;
  bool started() const { return started_; }

  // Lifecycle hooks, in the order they fire. on_create runs once, when the component first finds
  // itself on an active node; for a whole instantiated tree every on_create runs before any on_start.
  virtual void on_create() {}
  virtual void on_enable() {}
  // Before the first on_update or on_fixed_update.
  virtual void on_start() {}
  // Every physics step (0.02 s of game time).
  virtual void on_fixed_update() {}
  // Every frame, then on_late_update after routines have resumed.
  virtual void on_update() {}
  virtual void on_late_update() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}

  // Contact reports, delivered after each physics step.
  virtual void on_collision_begin(const Collision&) {}
  virtual void on_collision_stay(const Collision&) {}
  virtual void on_collision_end(const Collision&) {}
  virtual void on_trigger_begin(Collider&) {}
  virtual void on_trigger_stay(Collider&) {}
  virtual void on_trigger_end(Collider&) {}

  // Starts a routine owned by this component: it runs at once up to its first wait. Refused (empty
  // handle, one warning) while the node is inactive.
  RoutineHandle start_routine(Routine routine);
  void stop_all_routines();

  // Shortcuts to the node.
  template <class T>
  T* get() const;

 private:
  friend class Node;
  friend class Engine;
  Node* node_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool enabled_hook_fired_ = false;  // on_enable fired without a matching on_disable
  bool started_ = false;
  bool destroying_ = false;
  int registry_index_ = -1;
};

}  // namespace tv
