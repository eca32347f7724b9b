#pragma once
// Animation controllers defined in code: layers of states, each state playing a clip of keyed
// properties on the node and its children (anchored position, scale, rotation, alpha, active,
// size), moved between states by transitions whose conditions read the controller's parameters
// (bool, trigger, float, integer) and may wait for an exit time.
//
//   auto c = std::make_shared<tv::AnimatorController>();
//   c->add_bool("Show").add_trigger("Close");
//   auto& base = c->add_layer("Base");
//   base.add_state("Hidden", tv::AnimationClip{}.alpha("", 0, 0));
//   base.add_state("Open", tv::AnimationClip{0.3f}.alpha("", 0, 0).alpha("", 0.3f, 1, tv::Ease::Out));
//   base.add_state("PopupClose", tv::AnimationClip{0.25f}.scale("Placeholder", 0, 1).scale("Placeholder",
//   0.25f, 0)); base.add_transition("Hidden", "Open").when("Show");
//   base.add_any_state_transition("PopupClose").when("Close");
//   auto& animator = node.add<tv::Animator>(c);
//   animator.update_mode = tv::Animator::UpdateMode::RealTime;  // plays while the game is paused
//
// Each frame (after the late-update hooks of the frame before the interface is laid out) every
// layer advances by the frame's game time (or real time), takes at most one transition whose
// conditions hold (consuming the triggers it tested) and writes its state's clip; later layers
// write over earlier ones. A state's normalised time counts its clip's lengths played (past 1 when
// a clip has ended or looped). Switching the node off puts the states and parameters back to their
// defaults unless asked to keep them.
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"

namespace tv {

class Node;

enum class Ease { Linear, In, Out, InOut, Step };
enum class AnimatedProperty { Position, Scale, Rotation, Alpha, Active, Size };

// Shapes the share `u` (0 to 1) of a segment between two keys.
float apply_ease(Ease ease, float u);

struct AnimationKey {
  float time = 0;
  Vec2 value;                // one-number properties use x
  Ease ease = Ease::Linear;  // from this key to the next
};

struct AnimationTrack {
  std::string path;  // child path from the animator's node ("" is the node itself)
  AnimatedProperty property = AnimatedProperty::Position;
  std::vector<AnimationKey> keys;  // by time
  Vec2 sample(float time) const;
};

struct AnimationClip {
  float duration = 0;
  bool looping = false;
  std::vector<AnimationTrack> tracks;

  AnimationClip() = default;
  explicit AnimationClip(float seconds, bool loop = false) : duration(seconds), looping(loop) {}

  AnimationClip& key(std::string_view path, AnimatedProperty property, float time, Vec2 value,
                     Ease ease = Ease::Linear);
  AnimationClip& position(std::string_view path, float time, Vec2 p, Ease ease = Ease::Linear) {
    return key(path, AnimatedProperty::Position, time, p, ease);
  }
  AnimationClip& scale(std::string_view path, float time, Vec2 s, Ease ease = Ease::Linear) {
    return key(path, AnimatedProperty::Scale, time, s, ease);
  }
  AnimationClip& scale(std::string_view path, float time, float s, Ease ease = Ease::Linear) {
    return key(path, AnimatedProperty::Scale, time, {s, s}, ease);
  }
  AnimationClip& rotation(std::string_view path, float time, float degrees, Ease ease = Ease::Linear) {
    return key(path, AnimatedProperty::Rotation, time, {degrees, 0}, ease);
  }
  AnimationClip& alpha(std::string_view path, float time, float a, Ease ease = Ease::Linear) {
    return key(path, AnimatedProperty::Alpha, time, {a, 0}, ease);
  }
  AnimationClip& active(std::string_view path, float time, bool on) {
    return key(path, AnimatedProperty::Active, time, {on ? 1.0f : 0.0f, 0}, Ease::Step);
  }
  AnimationClip& size(std::string_view path, float time, Vec2 size_delta, Ease ease = Ease::Linear) {
    return key(path, AnimatedProperty::Size, time, size_delta, ease);
  }
};

enum class ParameterKind { Bool, Trigger, Float, Integer };

struct AnimatorParameter {
  std::string name;
  ParameterKind kind = ParameterKind::Bool;
  float default_value = 0;
};

struct AnimatorCondition {
  enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };
  std::string parameter;
  Mode mode = Mode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  std::string from;  // empty: from any state
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool has_exit_time = false;
  float exit_time = 1;  // normalised time of the source state
  bool can_transition_to_self = false;

  // A bool that is true, or a trigger that is set.
  AnimatorTransition& when(std::string_view parameter);
  AnimatorTransition& when_not(std::string_view parameter);
  AnimatorTransition& when_greater(std::string_view parameter, float value);
  AnimatorTransition& when_less(std::string_view parameter, float value);
  AnimatorTransition& when_equals(std::string_view parameter, int value);
  AnimatorTransition& when_not_equals(std::string_view parameter, int value);
  // Waits until the source state has played to this normalised time.
  AnimatorTransition& after(float normalised_exit_time = 1);
  AnimatorTransition& allow_self(bool allow = true);
};

struct AnimatorState {
  std::string name;
  AnimationClip clip;
  float speed = 1;
};

struct AnimatorLayer {
  std::string name;
  std::string default_state;  // empty: the first state added
  // Deques keep references returned by the add functions valid while more are added.
  std::deque<AnimatorState> states;
  std::deque<AnimatorTransition> transitions;

  AnimatorState& add_state(std::string name, AnimationClip clip = {});
  AnimatorTransition& add_transition(std::string from, std::string to);
  AnimatorTransition& add_any_state_transition(std::string to);
  int state_index(std::string_view name) const;
};

class AnimatorController {
 public:
  std::vector<AnimatorParameter> parameters;
  std::deque<AnimatorLayer> layers;

  AnimatorController& add_bool(std::string name, bool default_value = false);
  AnimatorController& add_trigger(std::string name);
  AnimatorController& add_float(std::string name, float default_value = 0);
  AnimatorController& add_integer(std::string name, int default_value = 0);
  AnimatorLayer& add_layer(std::string name);
  int parameter_index(std::string_view name) const;
};

class Animator : public Component {
 public:
  enum class UpdateMode { GameTime, RealTime };
  UpdateMode update_mode = UpdateMode::GameTime;
  float speed = 1;
  bool keep_state_on_disable = false;

  explicit Animator(std::shared_ptr<const AnimatorController> controller = nullptr);
  void set_controller(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* controller() const { return controller_.get(); }

  // --- Parameters. Unknown names and wrong kinds log one warning each; reads then give 0.
  void set_bool(std::string_view name, bool value);
  bool get_bool(std::string_view name) const;
  void set_float(std::string_view name, float value);
  float get_float(std::string_view name) const;
  void set_integer(std::string_view name, int value);
  int get_integer(std::string_view name) const;
  void set_trigger(std::string_view name);
  void reset_trigger(std::string_view name);
  bool get_trigger(std::string_view name) const;
  bool has_parameter(std::string_view name) const;

  // --- States, per layer. A layer that does not exist gives an empty name and time 0.
  int layer_count() const;
  std::string current_state_name(int layer = 0) const;
  bool is_in_state(std::string_view name, int layer = 0) const { return current_state_name(layer) == name; }
  float normalized_time(int layer = 0) const;
  // Seconds played in the current state.
  float state_time(int layer = 0) const;
  // Jumps to a state (one warning when there is none by that name).
  void play(std::string_view state, int layer = 0, float normalized_time = 0);

  // Moves every layer on by `dt` seconds (the late-update hook calls it with the frame's time).
  void advance(float dt);

  void on_create() override;
  void on_disable() override;
  void on_late_update() override;

 private:
  struct Resolved {
    int from = -1;  // -1: any state
    int to = -1;
    const AnimatorTransition* transition = nullptr;
    std::vector<int> parameters;  // per condition
  };
  struct LayerRun {
    int state = -1;
    float time = 0;
    bool entered = false;
  };

  int parameter(std::string_view name, ParameterKind kind, const char* what) const;
  void report(const std::string& line) const;
  void warn_once(const std::string& key, const std::string& line) const;
  void reset();
  bool conditions_hold(const Resolved& r) const;
  void apply(const AnimatorState& state, float time);
  Node* bind(const std::string& path);

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<float> values_;
  std::vector<LayerRun> runs_;
  std::vector<std::vector<Resolved>> transitions_;  // per layer, any-state ones first
  std::unordered_map<std::string, Weak<Node>> bindings_;
  mutable std::set<std::string, std::less<>> warned_;
  unsigned resets_ = 0;
  bool attached_ = false;
  mutable std::vector<std::string> pending_warnings_;
};

}  // namespace tv
