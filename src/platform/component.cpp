/*
 * Switches a component on and off, keeping on_enable and on_disable paired through one flag, and
 * passes its routines to the engine's scheduler.
 */
#include "platform/component.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/node.h"

namespace tv {

Engine& Component::engine() const {
  return node_->engine();
}

void Component::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!node_ || !node_->active_in_hierarchy() || !created_ || destroying_) return;
  if (enabled && !enabled_hook_fired_) {
    // Set before the hook, so that on_enable may disable the component again and still get its
    // on_disable.
    enabled_hook_fired_ = true;
    on_enable();
    // A component disabled before the queue runs is skipped there and queued again when next
    // enabled.
    if (!started_) engine().queue_start(*this);
  } else if (!enabled && enabled_hook_fired_) {
    enabled_hook_fired_ = false;
    on_disable();
  }
}

bool Component::active_and_enabled() const {
  return enabled_ && node_ && node_->active_in_hierarchy() && !destroying_;
}

RoutineHandle Component::start_routine(Routine routine) {
  if (!node_ || !node_->active_in_hierarchy() || destroying_) {
    warningf("A routine of {} cannot start: its node is inactive", node_ ? node_->name() : "?");
    return {};
  }
  return engine().routines().start(*this, std::move(routine));
}

void Component::stop_all_routines() {
  engine().routines().stop_owned_by(*this);
}

}  // namespace tv
