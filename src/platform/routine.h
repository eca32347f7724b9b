#pragma once
// Routines: code that waits and resumes, written as C++20 coroutines and owned by a component.
//
//   tv::Routine Blink() {
//     co_await tv::wait_seconds(0.5f);      // game time: slowed and frozen by the time scale
//     co_await tv::wait_real_seconds(1.0f); // real time
//     co_await tv::next_frame();
//     co_await tv::wait_until([this] { return ready_; });
//     co_await OtherRoutine();              // runs it under the same owner and waits for its end
//   }
//   handle_ = start_routine(Blink());
#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/object.h"

namespace tv {

class Component;
class Clock;
class RoutineScheduler;
struct RoutineState;

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct ChildAwaiter;
  struct promise_type {
    RoutineState* state = nullptr;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
    ChildAwaiter await_transform(Routine child);
    template <class Awaitable>
    Awaitable&& await_transform(Awaitable&& a) {
      return static_cast<Awaitable&&>(a);
    }
  };

  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

enum class WaitKind { None, NextFrame, EndOfFrame, GameTime, RealTime, Condition, Routine };

struct RoutineState {
  Routine::Handle handle;
  Weak<Component> owner;
  const Component* owner_key = nullptr;
  RoutineScheduler* scheduler = nullptr;
  WaitKind wait = WaitKind::None;
  long wait_frame = 0;
  double until = 0;
  std::function<bool()> condition;
  std::weak_ptr<RoutineState> self;
  std::vector<std::weak_ptr<RoutineState>> waiters;  // routines waiting for this one to end
  bool running = false;
  bool finished = false;
  bool stop_requested = false;
};

// Stops a routine or asks whether it is still going; empty once the routine has ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> state) : state_(std::move(state)) {}
  void stop();
  bool running() const;
  bool valid() const { return !state_.expired(); }
  explicit operator bool() const { return running(); }

 private:
  friend struct Routine::ChildAwaiter;
  friend struct WaitForRoutine;
  std::weak_ptr<RoutineState> state_;
};

class RoutineScheduler {
 public:
  explicit RoutineScheduler(const Clock& clock) : clock_(clock) {}
  ~RoutineScheduler();

  RoutineHandle start(Component& owner, Routine routine);
  // Resumes the routines whose wait is over: next frame, game and real time, conditions.
  void resume_due();
  void resume_end_of_frame();
  void stop(RoutineState& state);
  void stop_owned_by(const Component& owner);
  void stop_all();
  size_t count() const;
  const Clock& clock() const { return clock_; }
  // Starts `child` for the owner of `parent` and reports whether the child has already ended.
  std::shared_ptr<RoutineState> start_child(RoutineState& parent, Routine child);

 private:
  void resume(RoutineState& state);
  void finish(RoutineState& state);
  void compact();

  const Clock& clock_;
  std::vector<std::shared_ptr<RoutineState>> routines_;
  int resuming_ = 0;
};

// --- Waits ----------------------------------------------------------------------------------

struct WaitBase {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};
struct NextFrame : WaitBase {
  void await_suspend(Routine::Handle h) const;
};
struct EndOfFrame : WaitBase {
  void await_suspend(Routine::Handle h) const;
};
struct WaitSeconds : WaitBase {
  float seconds;
  bool real_time;
  void await_suspend(Routine::Handle h) const;
};
struct WaitUntil : WaitBase {
  std::function<bool()> condition;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h);
};
struct WaitForRoutine : WaitBase {
  RoutineHandle other;
  bool await_ready() const { return !other.running(); }
  bool await_suspend(Routine::Handle h) const;
};
struct Routine::ChildAwaiter : WaitBase {
  Routine child;
  bool await_suspend(Routine::Handle h);
};

inline NextFrame next_frame() {
  return {};
}
inline EndOfFrame end_of_frame() {
  return {};
}
inline WaitSeconds wait_seconds(float game_seconds) {
  return {{}, game_seconds, false};
}
inline WaitSeconds wait_real_seconds(float real_seconds) {
  return {{}, real_seconds, true};
}
// Tested once a frame from the next frame on.
//
// g++ 12 destroys a lambda written straight into a co_await expression twice. That is harmless for
// a lambda that captures only pointers and plain values, so only those may be passed in place; a
// condition that captures more (a Weak, a string) must be a named variable first.
template <class Condition>
WaitUntil wait_until(Condition&& condition) {
  static_assert(std::is_lvalue_reference_v<Condition> ||
                    std::is_trivially_destructible_v<std::remove_cvref_t<Condition>>,
                "name this condition before co_await: it captures something with a destructor");
  return {{}, std::function<bool()>(std::forward<Condition>(condition))};
}
inline WaitForRoutine wait_for(RoutineHandle other) {
  return {{}, std::move(other)};
}

}  // namespace tv
