// Routines: every wait, stopping by handle, by destroy and by deactivation, time scale 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/headless.h"

namespace {

class Host : public tv::Component {
 public:
  // Each routine notes a step once a wait has ended, so the last entry tells which wait is still
  // pending.
  std::vector<std::string> steps;
  bool flag = false;

  tv::Routine Waits() {
    steps.push_back("begin");
    co_await tv::next_frame();
    steps.push_back("next frame " + std::to_string(engine().clock().frame()));
    co_await tv::wait_seconds(0.5f);
    steps.push_back("half a second");
    // The condition reads the member through this at each check, so a test can end the wait by
    // setting flag between frames.
    co_await tv::wait_until([this] { return flag; });
    steps.push_back("flag");
    // The child's steps run in place of the parent's; the parent goes on in the same frame in
    // which the child finishes.
    co_await Child();
    steps.push_back("after child");
  }
  tv::Routine Child() {
    steps.push_back("child");
    co_await tv::next_frame();
    steps.push_back("child done");
  }
  // Counts before it waits: once at the start and once per frame, so 3 frames give 4. The counter
  // belongs to the caller and must outlive the routine.
  tv::Routine Forever(int* counter) {
    while (true) {
      ++*counter;
      co_await tv::next_frame();
    }
  }
  tv::Routine Timers(bool real) {
    co_await (real ? tv::wait_real_seconds(1.0f) : tv::wait_seconds(1.0f));
    steps.push_back(real ? "real" : "game");
  }
  tv::Routine Wait(float seconds) {
    co_await tv::wait_seconds(seconds);
    steps.push_back("waited");
  }
  tv::Routine EndOfFrame(std::vector<std::string>* journal) {
    co_await tv::end_of_frame();
    journal->push_back("end of frame " + std::to_string(engine().clock().frame()));
  }
};

// Notes its update hook, so that the order against end-of-frame routines shows.
class UpdateNoter : public tv::Component {
 public:
  std::vector<std::string>* journal = nullptr;
  void on_update() override { journal->push_back("update " + std::to_string(engine().clock().frame())); }
};

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.empty_scene();
    node = &h.engine().create_node("host");
    host = &node->add<Host>();
  }
  tvtest::Headless h;
  tv::Node* node = nullptr;
  Host* host = nullptr;
};

TEST_F(RoutineTest, EveryWaitInTurn) {
  long start = h.engine().clock().frame();
  auto handle = host->start_routine(host->Waits());
  // No frame has run yet: start_routine itself carries the body to its first co_await.
  EXPECT_EQ(host->steps, (std::vector<std::string>{"begin"})) << "runs at once up to its first wait";
  h.frames(1);
  ASSERT_EQ(host->steps.size(), 2u);
  EXPECT_EQ(host->steps[1], "next frame " + std::to_string(start + 1));
  // The half second began in the previous frame. With frames of 1/60 s, 29 of them make about
  // 0.483 s, still short; the two after that reach about 0.517 s.
  h.frames(29);
  EXPECT_EQ(host->steps.size(), 2u);
  h.frames(2);
  EXPECT_EQ(host->steps.back(), "half a second");
  h.frames(5);
  EXPECT_EQ(host->steps.back(), "half a second");
  host->flag = true;
  h.frames(1);
  // One frame notes both "flag" and "child", as a finished wait runs straight on into the child up
  // to its own first wait.
  EXPECT_EQ(host->steps.back(), "child");
  EXPECT_TRUE(handle.running());
  h.frames(1);
  EXPECT_EQ(host->steps,
            (std::vector<std::string>{"begin", "next frame " + std::to_string(start + 1), "half a second",
                                      "flag", "child", "child done", "after child"}));
  EXPECT_FALSE(handle.running());
}

TEST_F(RoutineTest, StopsByHandleByDestroyAndByDeactivation) {
  int by_handle = 0, by_destroy = 0, by_deactivation = 0;
  auto handle = host->start_routine(host->Forever(&by_handle));
  tv::Node& other = h.engine().create_node("other");
  auto& other_host = other.add<Host>();
  other_host.start_routine(other_host.Forever(&by_destroy));
  tv::Node& third = h.engine().create_node("third");
  auto& third_host = third.add<Host>();
  third_host.start_routine(third_host.Forever(&by_deactivation));
  h.frames(3);
  EXPECT_EQ(by_handle, 4);

  handle.stop();
  // Destroying is deferred to the end of the frame, so this routine gets one more turn, 4 + 1 = 5,
  // while stop() and set_active(false) take effect before the next frame.
  h.engine().destroy(other);
  third.set_active(false);
  h.frames(3);
  EXPECT_EQ(by_handle, 4);
  EXPECT_EQ(by_destroy, 5) << "the destroyed owner's routine runs until the frame ends, then ends";
  EXPECT_EQ(by_deactivation, 4);
  EXPECT_FALSE(handle.running());
  third.set_active(true);
  h.frames(2);
  EXPECT_EQ(by_deactivation, 4) << "a stopped routine does not come back with its node";
  // The engine's own list must be empty too, so none of the three ways leaves an ended routine
  // behind.
  EXPECT_EQ(h.engine().routines().count(), 0u);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesGameTimeButNotRealTime) {
  host->start_routine(host->Timers(false));
  host->start_routine(host->Timers(true));
  h.engine().clock().set_time_scale(0);
  // At 1/60 s a frame, 70 frames pass one real second, while game time gains nothing at scale 0.
  h.frames(70);
  EXPECT_EQ(host->steps, (std::vector<std::string>{"real"}));
  h.engine().clock().set_time_scale(2);
  // At scale 2 each frame adds 2/60 s of game time, so 31 frames give about 1.03 s and complete
  // the wait of one second.
  h.frames(31);
  EXPECT_EQ(host->steps, (std::vector<std::string>{"real", "game"}));
}

TEST_F(RoutineTest, EndOfFrameResumesAfterTheFramesHooks) {
  std::vector<std::string> journal;
  node->add<UpdateNoter>().journal = &journal;
  // Runs the new component's first frame and drops its entry, so the journal holds the measured
  // frame alone.
  h.frames(1);
  journal.clear();
  host->start_routine(host->EndOfFrame(&journal));
  // Started between frames, the routine resumes at the end of the next one, hence the + 1.
  long f = h.engine().clock().frame() + 1;
  h.frames(1);
  EXPECT_EQ(journal,
            (std::vector<std::string>{"update " + std::to_string(f), "end of frame " + std::to_string(f)}));
}

TEST_F(RoutineTest, InactiveNodeRefusesToStartARoutine) {
  node->set_active(false);
  int counter = 0;
  auto handle = host->start_routine(host->Forever(&counter));
  EXPECT_FALSE(handle.running());
  // Still 0 although Forever counts before its first wait: calling a routine function only creates
  // it, and the refused start never ran its body.
  EXPECT_EQ(counter, 0);
}

TEST_F(RoutineTest, ConditionHoldingAHandleIsReleasedOnce) {
  // A condition that captures a weak handle: under the address sanitizer a double release of its
  // capture shows as a use after free when the node goes.
  struct Watcher : tv::Component {
    bool seen = false;
    // Taken by value, so the handle is kept in the coroutine's own state; a reference to the
    // caller's temporary would dangle after the first wait.
    tv::Routine Watch(tv::Weak<tv::Node> target) {
      auto gone = [target] { return !target; };
      co_await tv::wait_until(gone);
      seen = true;
    }
  };
  tv::Node& target = h.engine().create_node("target");
  auto& watcher = node->add<Watcher>();
  watcher.start_routine(watcher.Watch(tv::Weak<tv::Node>(target)));
  // Frames with the target still alive, so the condition is first checked while it is false.
  h.frames(2);
  h.engine().destroy(target);
  h.frames(2);
  EXPECT_TRUE(watcher.seen);
}

TEST_F(RoutineTest, WaitingForAnotherRoutineAndStoppingItself) {
  int counter = 0;
  auto forever = host->start_routine(host->Forever(&counter));
  struct Waiter : tv::Component {
    bool woke = false;
    tv::Routine Wait(tv::RoutineHandle other) {
      co_await tv::wait_for(other);
      woke = true;
    }
  };
  auto& waiter = node->add<Waiter>();
  waiter.start_routine(waiter.Wait(forever));
  h.frames(2);
  EXPECT_FALSE(waiter.woke);
  forever.stop();
  // No frame runs between stop() and this check, so the waiter is resumed from within stop().
  EXPECT_TRUE(waiter.woke) << "stopping a routine wakes those waiting for it";
}

}  // namespace

TEST_F(RoutineTest, AWaitEndsInTheFrameItIsDueInThoughThatFrameStartsALittleEarly) {
  // A paced loop's frames follow a fixed beat, but each starts when a sleep wakes: a wait that began
  // in a frame which started late is due a hair after the frame on the beat.
  constexpr double kBeat = 1 / 60.0;
  struct Case {
    double late;  // how late the frame the wait began in started
    int frames;   // frames on the beat until the wait ends
  };
  // 0.25 s is 15 beats. The wait begins late after the beat, so 15 frames on only 0.25 - late has
  // passed. Being 0.1 or 0.5 ms short still counts as due; 2 ms short costs a sixteenth frame.
  for (const Case c : {Case{0, 15}, Case{1e-4, 15}, Case{5e-4, 15}, Case{2e-3, 16}}) {
    SCOPED_TRACE(c.late);
    host->steps.clear();
    h.engine().step_frame(kBeat + c.late);
    host->start_routine(host->Wait(0.25f));
    int frames = 0;
    // Shortened by the same amount, which puts this frame and those after it back on the beat.
    h.engine().step_frame(kBeat - c.late);
    // Starts at 1 for the frame just stepped. The limit of 30 ends the loop if the wait never
    // does.
    for (frames = 1; host->steps.empty() && frames < 30; ++frames) h.engine().step_frame(kBeat);
    EXPECT_EQ(frames, c.frames);
  }
}
