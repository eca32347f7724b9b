/*
 * Runs coroutines for components: a co_await that suspends records in the routine's RoutineState
 * what it waits for, and two passes, resume_due() and resume_end_of_frame(), resume those whose
 * wait is over. A new routine runs at once, up to its first wait. Ending goes through finish(),
 * which destroys the coroutine frame and then wakes the routines waiting for it. Finished entries
 * stay listed until compact() drops them, which it does only while no routine is being resumed.
 */
#include "platform/routine.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/component.h"
#include "platform/log.h"

namespace tv {

namespace {
RoutineState& state_of(Routine::Handle h) {
  return *h.promise().state;
}

// Stamps the frame in which the wait began. resume_due() passes over it until a later frame, so a
// wait begun in frame 10 ends there in frame 11 at the earliest, even one of zero seconds.
void suspend_for(Routine::Handle h, WaitKind kind, double until = 0) {
  RoutineState& s = state_of(h);
  s.wait = kind;
  s.until = until;
  s.wait_frame = s.scheduler->clock().frame();
}
}  // namespace

void NextFrame::await_suspend(Routine::Handle h) const {
  suspend_for(h, WaitKind::NextFrame);
}
void EndOfFrame::await_suspend(Routine::Handle h) const {
  suspend_for(h, WaitKind::EndOfFrame);
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
  const Clock& clock = state_of(h).scheduler->clock();
  if (real_time)
    suspend_for(h, WaitKind::RealTime, clock.real_time() + seconds);
  else
    suspend_for(h, WaitKind::GameTime, clock.game_time() + seconds);
}

void WaitUntil::await_suspend(Routine::Handle h) {
  suspend_for(h, WaitKind::Condition);
  state_of(h).condition = std::move(condition);
}

// Returning false goes on without suspending: a routine that has already ended would never wake
// its waiter.
bool WaitForRoutine::await_suspend(Routine::Handle h) const {
  auto other_state = other.state_.lock();
  if (!other_state || other_state->finished) return false;
  suspend_for(h, WaitKind::Routine);
  other_state->waiters.push_back(state_of(h).self);
  return true;
}

Routine::ChildAwaiter Routine::promise_type::await_transform(Routine child) {
  return ChildAwaiter{{}, std::move(child)};
}

bool Routine::ChildAwaiter::await_suspend(Routine::Handle h) {
  RoutineState& parent = state_of(h);
  // The child runs inside this call up to its first wait, with the parent still marked running; if
  // it ends there, the parent never suspends.
  auto child_state = parent.scheduler->start_child(parent, std::move(child));
  if (!child_state || child_state->finished) return false;  // ended at once: go straight on
  suspend_for(h, WaitKind::Routine);
  return true;
}

// --- Handle ---------------------------------------------------------------------------------

void RoutineHandle::stop() {
  if (auto s = state_.lock()) s->scheduler->stop(*s);
}

bool RoutineHandle::running() const {
  auto s = state_.lock();
  return s && !s->finished;
}

// --- Scheduler ------------------------------------------------------------------------------

RoutineScheduler::~RoutineScheduler() {
  stop_all();
}

RoutineHandle RoutineScheduler::start(Component& owner, Routine routine) {
  auto state = std::make_shared<RoutineState>();
  state->handle = routine.release();
  if (!state->handle) return {};
  state->handle.promise().state = state.get();
  state->owner = Weak<Component>(&owner);
  state->owner_key = &owner;
  state->scheduler = this;
  state->self = state;
  // Listed before its first run, so that stop_owned_by() called from inside that run finds it.
  routines_.push_back(state);
  std::weak_ptr<RoutineState> weak = state;
  resume(*state);
  return RoutineHandle(weak);
}

std::shared_ptr<RoutineState> RoutineScheduler::start_child(RoutineState& parent, Routine child) {
  Component* owner = parent.owner.get();
  if (!owner) return nullptr;
  auto state = std::make_shared<RoutineState>();
  state->handle = child.release();
  if (!state->handle) return nullptr;
  state->handle.promise().state = state.get();
  state->owner = parent.owner;
  state->owner_key = parent.owner_key;
  state->scheduler = this;
  routines_.push_back(state);
  state->self = state;
  state->waiters.push_back(parent.self);
  resume(*state);
  return state->finished ? nullptr : state;
}

void RoutineScheduler::resume(RoutineState& state) {
  if (state.finished || state.running) return;
  state.wait = WaitKind::None;
  state.condition = nullptr;
  state.running = true;
  // Nests when one routine starts another. While it is above zero compact() leaves the list alone,
  // since callers further up the stack still hold references to its states.
  ++resuming_;
  state.handle.resume();
  --resuming_;
  state.running = false;
  // The coroutine also suspends at its end, so done() can be read here and finish() has a frame to
  // destroy.
  if (state.handle.done() || state.stop_requested) finish(state);
}

void RoutineScheduler::finish(RoutineState& state) {
  if (state.finished) return;
  // Set before the frame is destroyed, so a stop() called by a destructor in it returns early.
  state.finished = true;
  if (state.handle) {
    state.handle.destroy();
    state.handle = {};
  }
  auto waiters = std::move(state.waiters);
  // A child that ends inside start_child() finds its parent's wait still None and skips it, as
  // that parent carries on by itself. A waiter whose owner is gone is finished instead, which
  // passes on to its own waiters.
  for (auto& w : waiters)
    if (auto waiter = w.lock(); waiter && !waiter->finished && waiter->wait == WaitKind::Routine) {
      if (waiter->owner)
        resume(*waiter);
      else
        finish(*waiter);
    }
}

void RoutineScheduler::stop(RoutineState& state) {
  if (state.finished) return;
  if (state.running) {
    // It is on the stack: end it as soon as it next waits.
    state.stop_requested = true;
    return;
  }
  finish(state);
}

void RoutineScheduler::stop_owned_by(const Component& owner) {
  // The size is read anew each round, because a woken waiter can start more routines. A parent is
  // listed before its child, so it is finished first and the child's end does not wake it.
  for (size_t i = 0; i < routines_.size(); ++i) {
    auto state = routines_[i];
    if (state->owner_key == &owner) stop(*state);
  }
}

void RoutineScheduler::stop_all() {
  for (size_t i = 0; i < routines_.size(); ++i) {
    auto state = routines_[i];
    stop(*state);
  }
  compact();
}

size_t RoutineScheduler::count() const {
  size_t n = 0;
  for (auto& r : routines_) n += !r->finished;
  return n;
}

void RoutineScheduler::resume_due() {
  const long frame = clock_.frame();
  // A wait due within this much ends in this frame: the frames' start times wobble by about as
  // much (a sleep wakes a little late, a frame's length is rounded), and a wait that missed by
  // microseconds would last a whole frame longer.
  constexpr double kTolerance = 1e-3;
  // For example, a wait until 12.5005 is over at game time 12.5, since 12.501 is compared.
  const double game = clock_.game_time() + kTolerance, real = clock_.real_time() + kTolerance;
  size_t count = routines_.size();  // routines started meanwhile wait for the next pass
  for (size_t i = 0; i < count; ++i) {
    RoutineState* s = routines_[i].get();
    if (s->finished || s->running || s->wait_frame >= frame) continue;
    bool due = false;
    switch (s->wait) {
      case WaitKind::NextFrame:
        due = true;
        break;
      case WaitKind::GameTime:
        due = game >= s->until;
        break;
      case WaitKind::RealTime:
        due = real >= s->until;
        break;
      case WaitKind::Condition:
        due = !s->condition || s->condition();
        break;
      // EndOfFrame belongs to the other pass, and a Routine wait ends through finish().
      default:
        break;
    }
    if (!due) continue;
    if (!s->owner) {
      finish(*s);
      continue;
    }
    auto keep = routines_[i];
    resume(*keep);
  }
  compact();
}

// There is no test of wait_frame here, so a wait begun in this frame can end in it.
void RoutineScheduler::resume_end_of_frame() {
  size_t count = routines_.size();
  for (size_t i = 0; i < count; ++i) {
    RoutineState* s = routines_[i].get();
    if (s->finished || s->running || s->wait != WaitKind::EndOfFrame) continue;
    auto keep = routines_[i];
    if (!s->owner)
      finish(*s);
    else
      resume(*keep);
  }
  compact();
}

void RoutineScheduler::compact() {
  if (resuming_ > 0) return;
  std::erase_if(routines_, [](const std::shared_ptr<RoutineState>& s) { return s->finished; });
}

}  // namespace tv
