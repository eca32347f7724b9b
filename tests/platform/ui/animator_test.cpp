/*
 * Checks the state machine that animates interface nodes: small controllers are built in code, a
 * known number of frames is run, and states, parameters and node properties are compared. The
 * fixture provides an engine without a display and a Screen node with a Panel child, which the
 * clips address by path. A controller is filled before its animator is added, since the animator
 * checks it at that moment. Parameters take effect on the next frame, which enters the new state
 * at time zero, so many frame counts contain one extra frame. At 60 frames a second, 30 frames
 * play half a second.
 */
#include "platform/ui/animator.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/log.h"
#include "platform/routine.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "support/headless.h"

namespace {

using tv::AnimationClip;
using tv::Animator;
using tv::AnimatorController;
using tv::Ease;
using tv::Vec2;

// 60 frames a second of game time; no display is needed to animate.
class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() : h_(options()) {}
  static tvtest::HeadlessOptions options() {
    tvtest::HeadlessOptions o;
    o.open_display = false;
    return o;
  }
  // Panel gets a RectTransform for the position keys and a CanvasGroup for the alpha keys; the
  // tests read the results back from these two.
  void SetUp() override {
    h_.empty_scene();
    screen_ = &h_.engine().create_node("Screen");
    panel_ = &screen_->add_child("Panel");
    panel_->add<tv::RectTransform>();
    panel_->add<tv::CanvasGroup>();
  }
  // The animator sits on Screen, and clip paths start from its own node, so "Panel" finds the
  // child.
  Animator& animate(std::shared_ptr<AnimatorController> c) { return screen_->add<Animator>(std::move(c)); }
  void frames(int n = 1) { h_.frames(n); }

  tvtest::Headless h_;
  tv::Node* screen_ = nullptr;
  tv::Node* panel_ = nullptr;
};

// A screen that opens on "Show" (0.5 s: slides up and fades in) and closes on "Close".
std::shared_ptr<AnimatorController> popup_controller() {
  auto c = std::make_shared<AnimatorController>();
  c->add_bool("Show").add_trigger("Close");
  auto& base = c->add_layer("Base");
  // The state added first is the one a layer starts in. Its clip has no length, and its single key
  // holds the panel invisible.
  base.add_state("Hidden", AnimationClip{}.alpha("Panel", 0, 0));
  base.add_state("Open", AnimationClip{0.5f}
                             .position("Panel", 0, {0, -100})
                             .position("Panel", 0.5f, {0, 0})
                             .alpha("Panel", 0, 0)
                             .alpha("Panel", 0.5f, 1));
  base.add_state(
      "PopupClose",
      AnimationClip{0.25f}.scale("Panel", 0, 1).scale("Panel", 0.25f, 0).active("Panel", 0.25f, false));
  // There is no exit time here, so the transition is taken on the first frame that sees Show as
  // true.
  base.add_transition("Hidden", "Open").when("Show");
  // Tested from whatever state is current, so the popup can be closed while it is still opening.
  base.add_any_state_transition("PopupClose").when("Close");
  return c;
}

TEST_F(AnimatorTest, BoolOpensAndClipPlaysItsKeysOverNormalisedTime) {
  Animator& a = animate(popup_controller());
  frames(2);
  EXPECT_EQ(a.current_state_name(), "Hidden");
  EXPECT_FLOAT_EQ(panel_->get<tv::CanvasGroup>()->alpha, 0);

  a.set_bool("Show", true);
  frames();  // the transition is taken; the state starts at its beginning
  EXPECT_EQ(a.current_state_name(), "Open");
  EXPECT_FLOAT_EQ(a.normalized_time(), 0);
  // 15 frames are 0.25 s, half of the 0.5 s clip, so the panel is halfway from -100 to 0 and its
  // alpha is 0.5.
  frames(15);
  EXPECT_NEAR(a.normalized_time(), 0.5f, 1e-3f);
  EXPECT_NEAR(panel_->get<tv::RectTransform>()->anchored_position().y, -50, 0.01f);
  EXPECT_NEAR(panel_->get<tv::CanvasGroup>()->alpha, 0.5f, 1e-3f);
  frames(15);
  EXPECT_NEAR(a.normalized_time(), 1.0f, 1e-3f);
  // This makes 60 frames since the state was entered, one second, or twice the length of the clip.
  frames(30);
  // A clip that has ended holds its last keys while its normalised time runs on.
  EXPECT_NEAR(a.normalized_time(), 2.0f, 1e-3f);
  EXPECT_NEAR(panel_->get<tv::RectTransform>()->anchored_position().y, 0, 1e-4f);
  EXPECT_FLOAT_EQ(panel_->get<tv::CanvasGroup>()->alpha, 1);
}

TEST_F(AnimatorTest, TriggerIsConsumedOnceByTheTransitionThatUsesIt) {
  Animator& a = animate(popup_controller());
  frames();
  // "Close" is tested from any state, so it is taken at once and used up.
  a.set_trigger("Close");
  EXPECT_TRUE(a.get_trigger("Close"));
  frames();
  EXPECT_EQ(a.current_state_name(), "PopupClose");
  EXPECT_FALSE(a.get_trigger("Close"));
  frames(5);
  // Not taken again: the state keeps running instead of restarting.
  EXPECT_EQ(a.current_state_name(), "PopupClose");
  // Five frames have run since the one that entered the state. A second use of the trigger would
  // have set the time back to zero.
  EXPECT_NEAR(a.state_time(), 5 / 60.0f, 1e-4f);

  // A trigger that nothing tests stays set until reset.
  auto c = std::make_shared<AnimatorController>();
  c->add_trigger("Go").add_trigger("Unused");
  auto& l = c->add_layer("Base");
  l.add_state("A");
  l.add_state("B");
  l.add_transition("A", "B").when("Go");
  // Both directions test the same trigger. Going from A to B uses it up, so the way back finds it
  // unset and the layer rests in B.
  l.add_transition("B", "A").when("Go");
  Animator& b = h_.engine().create_node("Other").add<Animator>(c);
  b.set_trigger("Unused");
  b.set_trigger("Go");
  frames(3);
  EXPECT_EQ(b.current_state_name(), "B");  // one hop, not back and forth
  EXPECT_TRUE(b.get_trigger("Unused"));
  b.reset_trigger("Unused");
  EXPECT_FALSE(b.get_trigger("Unused"));
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheSourceStateToPlayThrough) {
  auto c = std::make_shared<AnimatorController>();
  c->add_bool("Skip");
  auto& l = c->add_layer("Base");
  l.add_state("Intro", AnimationClip{1.0f});
  l.add_state("Idle", AnimationClip{2.0f, true});
  l.add_state("Done");
  // Exit times count in lengths of the source clip: 1 is one full play of Intro, and 0.5 on Idle
  // is one second of its two.
  l.add_transition("Intro", "Idle").after(1);
  // With a condition as well, both must hold.
  l.add_transition("Idle", "Done").when("Skip").after(0.5f);
  Animator& a = animate(c);
  // Intro lasts 60 frames after the one that enters it, so frame 59 still lies inside it and frame
  // 62 is past its end.
  frames(59);
  EXPECT_EQ(a.current_state_name(), "Intro");
  frames(3);
  EXPECT_EQ(a.current_state_name(), "Idle");
  a.set_bool("Skip", true);
  frames(30);  // 0.5 s of a 2 s clip: a quarter
  EXPECT_EQ(a.current_state_name(), "Idle");
  // About 61 frames into Idle, the second needed for the exit time has passed, and Skip has been
  // true all along.
  frames(31);
  EXPECT_EQ(a.current_state_name(), "Done");
  // A state without a clip has played through as soon as it is entered.
  EXPECT_FLOAT_EQ(a.normalized_time(), 1);
}

TEST_F(AnimatorTest, LoopingClipWrapsWhileNormalisedTimeCountsLoops) {
  auto c = std::make_shared<AnimatorController>();
  auto& l = c->add_layer("Base");
  l.add_state("Spin", AnimationClip{1.0f, true}.rotation("Panel", 0, 0).rotation("Panel", 1, 360));
  Animator& a = animate(c);
  frames(1 + 90);  // entered, then 1.5 s
  EXPECT_NEAR(a.normalized_time(), 1.5f, 1e-3f);
  // 1.5 loops wrap to the middle of the clip, half of 360 degrees.
  EXPECT_NEAR(panel_->local_rotation(), 180, 0.1f);
}

TEST_F(AnimatorTest, RealTimeControllerPlaysAtTimeScaleZero) {
  auto make = [&](tv::Node& n, Animator::UpdateMode mode) -> Animator& {
    auto c = popup_controller();
    Animator& a = n.add<Animator>(c);
    a.update_mode = mode;
    return a;
  };
  Animator& game = make(*screen_, Animator::UpdateMode::GameTime);
  tv::Node& pause = h_.engine().create_node("Pause");
  // The second animator gets a Panel of its own, so the two clips never write to the same node.
  pause.add_child("Panel").add<tv::CanvasGroup>();
  Animator& real = make(pause, Animator::UpdateMode::RealTime);
  frames();
  h_.engine().clock().set_time_scale(0);
  game.set_bool("Show", true);
  real.set_bool("Show", true);
  // One frame to enter and 30 to play the 0.5 s clip, which leaves the real-time animator at
  // exactly one length.
  frames(31);
  // Time scale zero stops the clip but not the transitions: the state changes, and its time stays
  // at zero.
  EXPECT_EQ(game.current_state_name(), "Open");
  EXPECT_FLOAT_EQ(game.normalized_time(), 0);  // frozen with the game
  EXPECT_EQ(real.current_state_name(), "Open");
  EXPECT_NEAR(real.normalized_time(), 1.0f, 1e-3f);
  EXPECT_NEAR(pause.find("Panel")->get<tv::CanvasGroup>()->alpha, 1, 1e-4f);
}

TEST_F(AnimatorTest, LayersRunApartAndLaterLayersWriteLast) {
  auto c = std::make_shared<AnimatorController>();
  c->add_float("Speed").add_integer("Mode");
  auto& base = c->add_layer("Base");
  base.add_state("Slow", AnimationClip{}.alpha("Panel", 0, 0.2f));
  base.add_state("Fast", AnimationClip{}.alpha("Panel", 0, 0.9f));
  // Both comparisons are strict, so a speed of exactly 5 keeps the layer in the state it is in.
  base.add_transition("Slow", "Fast").when_greater("Speed", 5);
  base.add_transition("Fast", "Slow").when_less("Speed", 5);
  auto& over = c->add_layer("Override");
  // Off has no clip and so writes nothing, which lets the 0.9 of the Base layer through until Dim
  // overwrites it with 0.05.
  over.add_state("Off");
  over.add_state("Dim", AnimationClip{}.alpha("Panel", 0, 0.05f));
  over.add_transition("Off", "Dim").when_equals("Mode", 2);
  over.add_transition("Dim", "Off").when_not_equals("Mode", 2);
  Animator& a = animate(c);
  frames();
  a.set_float("Speed", 7.5f);
  frames();
  EXPECT_EQ(a.current_state_name(0), "Fast");
  EXPECT_EQ(a.current_state_name(1), "Off");
  EXPECT_FLOAT_EQ(panel_->get<tv::CanvasGroup>()->alpha, 0.9f);
  a.set_integer("Mode", 2);
  frames();
  EXPECT_EQ(a.current_state_name(1), "Dim");
  EXPECT_FLOAT_EQ(panel_->get<tv::CanvasGroup>()->alpha, 0.05f);
  EXPECT_EQ(a.layer_count(), 2);
  // A layer that does not exist answers with an empty name and time zero instead of failing.
  EXPECT_EQ(a.current_state_name(2), "");
  EXPECT_FLOAT_EQ(a.normalized_time(7), 0);
}

TEST_F(AnimatorTest, SwitchingTheNodeOffRestartsFromTheDefaults) {
  Animator& a = animate(popup_controller());
  a.set_bool("Show", true);
  frames(10);
  ASSERT_EQ(a.current_state_name(), "Open");
  screen_->set_active(false);
  // No frame runs after the switch, so parameters and state must go back to their defaults at
  // once. Show is cleared too, which is why it has to be set again below.
  EXPECT_FALSE(a.active_and_enabled());
  EXPECT_FALSE(a.get_bool("Show"));
  EXPECT_EQ(a.current_state_name(), "Hidden");
  screen_->set_active(true);
  a.set_bool("Show", true);  // shown again, then told to open: plays from the start
  frames(2);
  EXPECT_EQ(a.current_state_name(), "Open");
  // The first frame enters Open and the second plays 1/60 s of its 0.5 s, which is 1/30.
  EXPECT_NEAR(a.normalized_time(), 1 / 30.0f, 1e-3f);
}

TEST_F(AnimatorTest, ActiveKeysAndAlphaOfAnImageWithoutCanvasGroup) {
  tv::Node& badge = screen_->add_child("Badge");
  auto& img = badge.add<tv::ImageWidget>();
  auto c = std::make_shared<AnimatorController>();
  auto& l = c->add_layer("Base");
  // The animator is on Screen and not on Badge, so it goes on running while Badge is off and can
  // switch it on again. Without a CanvasGroup, the alpha goes to the image's colour.
  l.add_state("Blink", AnimationClip{1.0f, true}
                           .active("Badge", 0, true)
                           .active("Badge", 0.5f, false)
                           .alpha("Badge", 0, 1)
                           .alpha("Badge", 0.5f, 0));
  animate(c);
  // A quarter of a second is halfway between the alpha keys at 0 and 0.5 s.
  frames(1 + 15);
  EXPECT_TRUE(badge.active_self());
  EXPECT_NEAR(img.color.a, 0.5f, 1e-3f);
  frames(20);
  EXPECT_FALSE(badge.active_self());
  // 65 frames after entry the 1 s clip has wrapped to about 0.08 s, where the first active key
  // applies.
  frames(30);
  EXPECT_TRUE(badge.active_self());  // looped round to the first key
}

// The popup pattern: "Close" is set, a routine waits for the closing state to play through, then
// removes the popup; it works while the game is paused because the popup animates in real time.
class PopupCloser : public tv::Component {
 public:
  bool closed = false;
  void close() { start_routine(run()); }

 private:
  tv::Routine run() {
    auto* a = get<Animator>();
    a->set_trigger("Close");
    // Waiting for the state comes first, because normalised time belongs to the current state.
    // Open has played past its end here, so a wait for the time alone would pass at once and the
    // popup would vanish without its closing animation.
    co_await tv::wait_until([a] { return a->current_state_name() == "PopupClose"; });
    co_await tv::wait_until([a] { return a->normalized_time() >= 1; });
    // Set before the node is destroyed, since this component goes with it.
    closed = true;
    engine().destroy(node());
  }
};

TEST_F(AnimatorTest, RoutineWaitsForTheClosingStateWhilePaused) {
  Animator& a = animate(popup_controller());
  a.update_mode = Animator::UpdateMode::RealTime;
  auto& closer = screen_->add<PopupCloser>();
  a.set_bool("Show", true);
  frames(40);
  h_.engine().clock().set_time_scale(0);
  closer.close();
  // A weak reference, because the routine destroys the node; the plain screen_ pointer must not be
  // used to find that out.
  tv::Weak<tv::Node> popup(screen_);
  int frames_taken = 0;
  // The limit turns a popup that never closes into a failed test instead of an endless loop.
  while (popup && frames_taken < 100) {
    frames();
    ++frames_taken;
  }
  EXPECT_FALSE(popup);
  // 0.25 s of closing animation at 60 frames a second, give or take the frames the waits begin on.
  EXPECT_GE(frames_taken, 15);
  EXPECT_LE(frames_taken, 18);
}

TEST(AnimationEase, SegmentsFollowTheirEase) {
  struct Case {
    Ease ease;
    float at_half;
  } cases[] = {
      {Ease::Linear, 0.5f}, {Ease::In, 0.25f}, {Ease::Out, 0.75f}, {Ease::InOut, 0.5f}, {Ease::Step, 0}};
  for (const Case& c : cases) {
    AnimationClip clip{1};
    // The ease belongs to the key that begins the segment, so the second key needs none. In gives
    // 0.5 squared, 0.25, and Out mirrors it to 0.75.
    clip.alpha("", 0, 0, c.ease).alpha("", 1, 1);
    EXPECT_NEAR(clip.tracks[0].sample(0.5f).x, c.at_half, 1e-5f) << static_cast<int>(c.ease);
    // Times before the first key and after the last one give the values of those keys.
    EXPECT_NEAR(clip.tracks[0].sample(-1).x, 0, 1e-6f);
    EXPECT_NEAR(clip.tracks[0].sample(2).x, 1, 1e-6f);
  }
  // InOut follows 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
  EXPECT_NEAR(tv::apply_ease(Ease::InOut, 0.25f), 0.15625f, 1e-6f);
  // Keys given out of order are kept in time order.
  AnimationClip clip{1};
  clip.alpha("", 1, 1).alpha("", 0, 0);
  EXPECT_NEAR(clip.tracks[0].sample(0.25f).x, 0.25f, 1e-6f);
}

TEST_F(AnimatorTest, MistakesAreOneWarningEachAndChangeNothing) {
  tv::LogCapture log;
  auto c = popup_controller();
  c->layers[0].add_transition("Hidden", "Nowhere").when("Show");
  c->layers[0].add_transition("Hidden", "Open").when("Missing");
  c->layers[0].add_transition("Hidden", "Open").when_greater("Show", 1);
  c->layers[0].add_any_state_transition("Open");
  c->layers[0].add_state("Ghost", AnimationClip{1}.alpha("No/Such/Child", 0, 1));
  c->layers[0].add_transition("Hidden", "Ghost").when("Close");
  Animator& a = animate(c);
  // The four are the unknown target, the unknown parameter, a number comparison on a bool, and a
  // transition from any state without a condition. The missing child of Ghost is not among them.
  EXPECT_EQ(log.count("Animator on Screen"), 4);
  EXPECT_EQ(log.count("Nowhere"), 1);
  EXPECT_EQ(log.count("Missing"), 1);
  EXPECT_EQ(log.count("fire every frame"), 1);

  a.set_bool("Nope", true);
  a.set_bool("Nope", true);
  EXPECT_FALSE(a.get_bool("Nope"));
  a.set_trigger("Show");  // a bool, not a trigger
  // The popup has no parameter "Speed" either, yet the message expected is about the value, so
  // that is checked before the name.
  a.set_float("Speed", NAN);
  EXPECT_EQ(log.count("no parameter \"Nope\""), 1);
  EXPECT_EQ(log.count("is a bool parameter, not a trigger"), 1);
  EXPECT_EQ(log.count("not finite"), 1);
  EXPECT_FALSE(a.get_bool("Show"));

  a.play("Nowhere");
  EXPECT_EQ(log.count("no state \"Nowhere\""), 1);
  a.play("Ghost");
  // Three frames try to animate the missing child and log it once; the state is entered all the
  // same.
  frames(3);
  EXPECT_EQ(log.count("no child \"No/Such/Child\""), 1);
  EXPECT_EQ(a.current_state_name(), "Ghost");
}

}  // namespace
