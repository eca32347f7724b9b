/*
 * Plays keyframed clips on a node and its children, driven by a state machine in each layer. A
 * controller describes states, transitions and parameters; set_controller() checks it and resolves
 * names to indices, and reset() fills in the starting values. Each late update calls advance(),
 * which moves a layer's time on, takes at most one transition and lets apply() write the sampled
 * clip to the nodes. Parameter values are shared by all layers and kept as floats. Writing a clip
 * can switch off the animator's own node and so reset it in mid-update; the `resets_` counter
 * reveals this and stops the work.
 */
#include "platform/ui/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace tv {

namespace {

const char* kind_name(ParameterKind k) {
  switch (k) {
    case ParameterKind::Bool:
      return "bool";
    case ParameterKind::Trigger:
      return "trigger";
    case ParameterKind::Float:
      return "float";
    case ParameterKind::Integer:
      return "integer";
  }
  return "?";
}

bool finite(float v) {
  return std::isfinite(v);
}

}  // namespace

// At u = 0.25, In gives 0.0625, Out 0.4375 and InOut 0.15625. Step stays at 0 even for u = 1: the
// jump comes when the time reaches the next key and sample() moves on to that key.
float apply_ease(Ease ease, float u) {
  u = std::clamp(u, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return u;
    case Ease::In:
      return u * u;
    case Ease::Out:
      return 1 - (1 - u) * (1 - u);
    case Ease::InOut:
      return u * u * (3 - 2 * u);
    case Ease::Step:
      return 0;
  }
  return u;
}

// Relies on the keys being sorted by time, as key() keeps them. Before the first and after the
// last key the end values hold; a track without keys gives a default value.
Vec2 AnimationTrack::sample(float time) const {
  if (keys.empty()) return {};
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // The two returns above make sure that a key exists on both sides, with a.time <= time < b.time.
  // For keys at 0 and 2 and a time of 0.5, `u` is 0.25.
  auto next = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const AnimationKey& k) { return t < k.time; });
  const AnimationKey& b = *next;
  const AnimationKey& a = *(next - 1);
  float span = b.time - a.time;
  float u = span > 0 ? (time - a.time) / span : 1;
  // On and off have nothing in between, so the key's own ease is ignored and the value holds until
  // the next key.
  Ease ease = property == AnimatedProperty::Active ? Ease::Step : a.ease;
  return lerp(a.value, b.value, apply_ease(ease, u));
}

// Keys may be added in any order: each goes to its sorted place, and one with an equal time goes
// behind those already there. A track is made at the first key for its path and property. The
// clip's duration is not changed here.
AnimationClip& AnimationClip::key(std::string_view path, AnimatedProperty property, float time, Vec2 value,
                                  Ease ease) {
  if (!finite(time) || !is_finite(value)) {
    warningf("Animation key for \"{}\" refused: its time or value is not finite", path);
    return *this;
  }
  auto track = std::find_if(tracks.begin(), tracks.end(), [&](const AnimationTrack& t) {
    return t.path == path && t.property == property;
  });
  if (track == tracks.end()) {
    tracks.push_back({std::string(path), property, {}});
    track = tracks.end() - 1;
  }
  AnimationKey k{time, value, ease};
  auto at = std::upper_bound(track->keys.begin(), track->keys.end(), time,
                             [](float t, const AnimationKey& e) { return t < e.time; });
  track->keys.insert(at, k);
  return *this;
}

// All conditions of a transition must hold together. The flag tests do not use the threshold,
// hence the 0.
AnimatorTransition& AnimatorTransition::when(std::string_view p) {
  conditions.push_back({std::string(p), AnimatorCondition::Mode::If, 0});
  return *this;
}
AnimatorTransition& AnimatorTransition::when_not(std::string_view p) {
  conditions.push_back({std::string(p), AnimatorCondition::Mode::IfNot, 0});
  return *this;
}
AnimatorTransition& AnimatorTransition::when_greater(std::string_view p, float v) {
  conditions.push_back({std::string(p), AnimatorCondition::Mode::Greater, v});
  return *this;
}
AnimatorTransition& AnimatorTransition::when_less(std::string_view p, float v) {
  conditions.push_back({std::string(p), AnimatorCondition::Mode::Less, v});
  return *this;
}
AnimatorTransition& AnimatorTransition::when_equals(std::string_view p, int v) {
  conditions.push_back({std::string(p), AnimatorCondition::Mode::Equals, static_cast<float>(v)});
  return *this;
}
AnimatorTransition& AnimatorTransition::when_not_equals(std::string_view p, int v) {
  conditions.push_back({std::string(p), AnimatorCondition::Mode::NotEqual, static_cast<float>(v)});
  return *this;
}
// Counted in clip lengths, not seconds: 0.5 is halfway through, and 2 is after the second round of
// a looping clip, because normalized_time() does not wrap.
AnimatorTransition& AnimatorTransition::after(float normalised_exit_time) {
  has_exit_time = true;
  exit_time = normalised_exit_time;
  return *this;
}
// Matters only for transitions from any state; advance() does not ask it of one with a named
// source.
AnimatorTransition& AnimatorTransition::allow_self(bool allow) {
  can_transition_to_self = allow;
  return *this;
}

AnimatorState& AnimatorLayer::add_state(std::string state_name, AnimationClip clip) {
  states.push_back({std::move(state_name), std::move(clip), 1});
  return states.back();
}

AnimatorTransition& AnimatorLayer::add_transition(std::string from, std::string to) {
  AnimatorTransition t;
  t.from = std::move(from);
  t.to = std::move(to);
  transitions.push_back(std::move(t));
  return transitions.back();
}

// An empty source name is the mark for "any state", which set_controller() looks for.
AnimatorTransition& AnimatorLayer::add_any_state_transition(std::string to) {
  return add_transition({}, std::move(to));
}

// The first state of that name wins, so a later one with the same name cannot be reached by name.
int AnimatorLayer::state_index(std::string_view state_name) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state_name) return static_cast<int>(i);
  return -1;
}

// Every kind of parameter is kept as a float, with true as 1. This is the value that reset() goes
// back to.
AnimatorController& AnimatorController::add_bool(std::string name, bool value) {
  parameters.push_back({std::move(name), ParameterKind::Bool, value ? 1.0f : 0.0f});
  return *this;
}
AnimatorController& AnimatorController::add_trigger(std::string name) {
  parameters.push_back({std::move(name), ParameterKind::Trigger, 0});
  return *this;
}
AnimatorController& AnimatorController::add_float(std::string name, float value) {
  parameters.push_back({std::move(name), ParameterKind::Float, value});
  return *this;
}
AnimatorController& AnimatorController::add_integer(std::string name, int value) {
  parameters.push_back({std::move(name), ParameterKind::Integer, static_cast<float>(value)});
  return *this;
}
AnimatorLayer& AnimatorController::add_layer(std::string name) {
  layers.push_back({});
  layers.back().name = std::move(name);
  return layers.back();
}
// The index is also the parameter's place in an animator's `values_`.
int AnimatorController::parameter_index(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

// --- Animator ---------------------------------------------------------------------------------

Animator::Animator(std::shared_ptr<const AnimatorController> controller) {
  if (controller) set_controller(std::move(controller));
}

void Animator::report(const std::string& line) const {
  // Until the component is on a node (it may be made before it is added) lines wait for its name.
  if (attached_)
    warningf("Animator on {}: {}", node().name(), line);
  else
    pending_warnings_.push_back(line);
}

// The key, not the text, decides what counts as the same warning; insert() reports true only the
// first time.
void Animator::warn_once(const std::string& key, const std::string& line) const {
  if (warned_.insert(key).second) report(line);
}

void Animator::on_create() {
  // Set before the loop, or report() would put the waiting lines back in the list.
  attached_ = true;
  for (const std::string& line : std::exchange(pending_warnings_, {})) report(line);
}

// Everything derived from the old controller is dropped first, as it holds indices and pointers
// into it. The resolved transitions point into the new one, which `controller_` keeps alive.
void Animator::set_controller(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  transitions_.clear();
  bindings_.clear();
  runs_.clear();
  values_.clear();
  if (!controller_) return;
  const AnimatorController& c = *controller_;
  // Checked once here, so that a mistake in a controller is one warning, not one a frame.
  for (const AnimatorLayer& layer : c.layers) {
    std::vector<Resolved> list;
    // Two passes put the any-state transitions in front while keeping the written order within
    // each group. The order matters because advance() takes the first one that fits.
    for (int pass = 0; pass < 2; ++pass) {
      for (const AnimatorTransition& t : layer.transitions) {
        bool any = t.from.empty();
        if (any != (pass == 0)) continue;  // any-state transitions come first
        Resolved r;
        r.transition = &t;
        // Here -1 means any state, so a source name that is not found, also -1, must be refused
        // below or it would match everywhere.
        r.from = any ? -1 : layer.state_index(t.from);
        r.to = layer.state_index(t.to);
        std::string label = fmt::format("\"{}\" -> \"{}\"", any ? "any state" : t.from, t.to);
        if ((!any && r.from < 0) || r.to < 0) {
          report(
              fmt::format("transition {} of layer \"{}\" names a state it does not have", label, layer.name));
          continue;
        }
        if (any && t.conditions.empty() && !t.has_exit_time) {
          report(fmt::format("transition {} has no condition and would fire every frame; ignored", label));
          continue;
        }
        bool ok = true;
        for (const AnimatorCondition& cond : t.conditions) {
          int p = c.parameter_index(cond.parameter);
          // Bools and triggers can only be tested as flags, floats and integers only against a
          // number.
          bool flag = p >= 0 && (c.parameters[p].kind == ParameterKind::Bool ||
                                 c.parameters[p].kind == ParameterKind::Trigger);
          bool number = p >= 0 && !flag;
          bool is_flag_mode =
              cond.mode == AnimatorCondition::Mode::If || cond.mode == AnimatorCondition::Mode::IfNot;
          if (p < 0 || (is_flag_mode && !flag) || (!is_flag_mode && !number)) {
            report(fmt::format("transition {} tests \"{}\", which is no parameter of that kind; ignored",
                               label, cond.parameter));
            // One bad condition drops the whole transition; leaving out just the condition would
            // let it fire too easily.
            ok = false;
            break;
          }
          // Stays in step with the transition's conditions: entry i is the parameter of condition
          // i, as conditions_hold() expects.
          r.parameters.push_back(p);
        }
        if (ok) list.push_back(std::move(r));
      }
    }
    // Added even when empty, so that a layer's index also finds its transitions.
    transitions_.push_back(std::move(list));
    if (!layer.default_state.empty() && layer.state_index(layer.default_state) < 0)
      report(fmt::format("layer \"{}\" has no default state \"{}\"; it starts in its first state", layer.name,
                         layer.default_state));
  }
  // Must come before reset(), which fills the runs but does not create them.
  runs_.assign(c.layers.size(), {});
  reset();
}

// The counter goes up even without a controller, so that a running advance() or apply() can notice
// the reset. A layer with no states gets state -1 and is skipped.
void Animator::reset() {
  ++resets_;
  if (!controller_) return;
  values_.resize(controller_->parameters.size());
  for (size_t i = 0; i < values_.size(); ++i) values_[i] = controller_->parameters[i].default_value;
  for (size_t i = 0; i < runs_.size(); ++i) {
    const AnimatorLayer& layer = controller_->layers[i];
    int start = layer.state_index(layer.default_state);
    if (start < 0 && !layer.states.empty()) start = 0;
    // Not yet entered: the next advance() shows the start of the state without adding time.
    runs_[i] = {start, 0, false};
  }
}

// Gives the index, or -1 after a warning, on which setters do nothing and getters return zero or
// false. `what` is part of the key, so a wrong set and a wrong get of one parameter each warn
// once.
int Animator::parameter(std::string_view name, ParameterKind kind, const char* what) const {
  if (!controller_) {
    warn_once("controller", std::string("has no controller"));
    return -1;
  }
  int p = controller_->parameter_index(name);
  if (p < 0) {
    warn_once(fmt::format("missing:{}", name), fmt::format("no parameter \"{}\"", name));
    return -1;
  }
  ParameterKind actual = controller_->parameters[p].kind;
  if (actual != kind) {
    warn_once(fmt::format("kind:{}:{}", name, what),
              fmt::format("\"{}\" is a {} parameter, not a {}", name, kind_name(actual), kind_name(kind)));
    return -1;
  }
  return p;
}

void Animator::set_bool(std::string_view name, bool value) {
  if (int p = parameter(name, ParameterKind::Bool, "set"); p >= 0) values_[p] = value ? 1.0f : 0.0f;
}
bool Animator::get_bool(std::string_view name) const {
  int p = parameter(name, ParameterKind::Bool, "get");
  return p >= 0 && values_[p] != 0;
}
void Animator::set_float(std::string_view name, float value) {
  if (!finite(value)) {
    warn_once(fmt::format("nan:{}", name), fmt::format("refused a value of \"{}\" that is not finite", name));
    return;
  }
  if (int p = parameter(name, ParameterKind::Float, "set"); p >= 0) values_[p] = value;
}
float Animator::get_float(std::string_view name) const {
  int p = parameter(name, ParameterKind::Float, "get");
  return p >= 0 ? values_[p] : 0.0f;
}
// Floats hold whole numbers exactly up to 16777216; larger ones may be rounded.
void Animator::set_integer(std::string_view name, int value) {
  if (int p = parameter(name, ParameterKind::Integer, "set"); p >= 0) values_[p] = static_cast<float>(value);
}
int Animator::get_integer(std::string_view name) const {
  int p = parameter(name, ParameterKind::Integer, "get");
  return p >= 0 ? static_cast<int>(values_[p]) : 0;
}
// Stays set until a transition that tests it is taken, or until reset_trigger() or reset().
void Animator::set_trigger(std::string_view name) {
  if (int p = parameter(name, ParameterKind::Trigger, "set"); p >= 0) values_[p] = 1;
}
void Animator::reset_trigger(std::string_view name) {
  if (int p = parameter(name, ParameterKind::Trigger, "reset"); p >= 0) values_[p] = 0;
}
bool Animator::get_trigger(std::string_view name) const {
  int p = parameter(name, ParameterKind::Trigger, "get");
  return p >= 0 && values_[p] != 0;
}
// Asks without a warning, unlike the getters.
bool Animator::has_parameter(std::string_view name) const {
  return controller_ && controller_->parameter_index(name) >= 0;
}

// Zero without a controller, so the range checks on a layer also protect the uses of `controller_`
// behind them.
int Animator::layer_count() const {
  return static_cast<int>(runs_.size());
}

std::string Animator::current_state_name(int layer) const {
  if (layer < 0 || layer >= layer_count()) return {};
  int s = runs_[layer].state;
  return s >= 0 ? controller_->layers[layer].states[s].name : std::string();
}

// Not wrapped for looping clips: 5 seconds into a clip of 2 gives 2.5. A state not yet entered
// gives 0.
float Animator::normalized_time(int layer) const {
  if (layer < 0 || layer >= layer_count()) return 0;
  const LayerRun& run = runs_[layer];
  if (run.state < 0 || !run.entered) return 0;
  float duration = controller_->layers[layer].states[run.state].clip.duration;
  // A state without length has played through as soon as it is entered.
  return duration > 0 ? run.time / duration : 1.0f;
}

float Animator::state_time(int layer) const {
  if (layer < 0 || layer >= layer_count()) return 0;
  return runs_[layer].time;
}

// Jumps there without looking at transitions; the nodes change at the next advance(), which first
// adds its own time. A start of 0.5 in a clip of 2 seconds sets the time to 1. Negative or
// non-finite starts count as 0.
void Animator::play(std::string_view state, int layer, float normalized) {
  if (layer < 0 || layer >= layer_count()) {
    report(fmt::format("no layer {} to play \"{}\" in", layer, state));
    return;
  }
  const AnimatorLayer& l = controller_->layers[layer];
  int s = l.state_index(state);
  if (s < 0) {
    report(fmt::format("no state \"{}\" in layer \"{}\"", state, l.name));
    return;
  }
  float duration = l.states[s].clip.duration;
  runs_[layer] = {s, finite(normalized) ? std::max(0.0f, normalized) * duration : 0.0f, true};
}

// True when there are no conditions, so such a transition waits only for its exit time, if it has
// one.
bool Animator::conditions_hold(const Resolved& r) const {
  const auto& conds = r.transition->conditions;
  for (size_t i = 0; i < conds.size(); ++i) {
    float v = values_[r.parameters[i]];
    float th = conds[i].threshold;
    // A mode outside the listed ones counts as not met.
    bool ok = false;
    switch (conds[i].mode) {
      case AnimatorCondition::Mode::If:
        ok = v != 0;
        break;
      case AnimatorCondition::Mode::IfNot:
        ok = v == 0;
        break;
      case AnimatorCondition::Mode::Greater:
        ok = v > th;
        break;
      case AnimatorCondition::Mode::Less:
        ok = v < th;
        break;
      case AnimatorCondition::Mode::Equals:
        ok = v == th;
        break;
      case AnimatorCondition::Mode::NotEqual:
        ok = v != th;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

void Animator::advance(float dt) {
  if (!controller_ || !finite(dt) || dt < 0) return;
  const unsigned resets_before = resets_;
  // Layers run in order on the same values, so a trigger used up by one is already clear for the
  // next. Where two layers write the same property, the later one stays.
  for (size_t i = 0; i < runs_.size(); ++i) {
    const AnimatorLayer& layer = controller_->layers[i];
    LayerRun& run = runs_[i];
    if (run.state < 0) continue;
    if (!run.entered) {
      run.entered = true;  // the default state's first frame is its start
    } else {
      // The two speeds multiply: 0.1 s at an animator speed of 2 and a state speed of 0.5 adds 0.1
      // s.
      run.time += dt * speed * layer.states[run.state].speed;
    }
    float nt = normalized_time(static_cast<int>(i));
    for (const Resolved& r : transitions_[i]) {
      if (r.from >= 0 && r.from != run.state) continue;
      // Otherwise a condition that stays true would restart the state on every update.
      if (r.from < 0 && r.to == run.state && !r.transition->can_transition_to_self) continue;
      if (r.transition->has_exit_time && nt < r.transition->exit_time) continue;
      if (!conditions_hold(r)) continue;
      // A trigger is used up by the transition that tested it.
      for (size_t k = 0; k < r.parameters.size(); ++k)
        if (controller_->parameters[r.parameters[k]].kind == ParameterKind::Trigger)
          values_[r.parameters[k]] = 0;
      // Time left over from the old state is not carried on. Leaving the loop keeps it to one
      // transition per layer and update, so a chain of states takes several updates.
      run = {r.to, 0, true};
      break;
    }
    // Comes after the transition, so a new state shows its first frame in the same update.
    apply(layer.states[run.state], run.time);
    // Writing a clip may switch this node off, which resets the controller.
    if (resets_ != resets_before) return;
  }
}

// Found nodes are remembered weakly, so one that is gone or being destroyed is looked up again by
// its path. A missing child is not remembered: it is searched for each time and picked up once it
// exists, with only one warning.
Node* Animator::bind(const std::string& path) {
  if (path.empty()) return &node();
  auto it = bindings_.find(path);
  if (it != bindings_.end())
    if (Node* n = it->second.get(); n && !n->destroying()) return n;
  Node* found = node().find(path);
  if (!found) {
    warn_once("path:" + path, fmt::format("no child \"{}\" to animate", path));
    return nullptr;
  }
  bindings_[path] = Weak<Node>(found);
  return found;
}

void Animator::apply(const AnimatorState& state, float time) {
  const AnimationClip& clip = state.clip;
  float t = time;
  // At 5 seconds a looping clip of 2 seconds is sampled at 1, and one that does not loop holds its
  // end at 2. Without a length only time 0 is shown.
  if (clip.duration > 0)
    t = clip.looping ? std::fmod(time, clip.duration) : std::min(time, clip.duration);
  else
    t = 0;
  // Remembered so that the check after each track can stop before stale values are written over a
  // reset.
  const unsigned resets_before = resets_;
  for (const AnimationTrack& track : clip.tracks) {
    Node* target = bind(track.path);
    if (!target) continue;
    Vec2 v = track.sample(t);
    switch (track.property) {
      // A node with a RectTransform is moved by its anchored position, others by their local
      // position.
      case AnimatedProperty::Position:
        if (auto* rt = target->get<RectTransform>())
          rt->set_anchored_position(v);
        else
          target->set_local_position(v);
        break;
      case AnimatedProperty::Scale:
        target->set_local_scale(v);
        break;
      case AnimatedProperty::Rotation:
        // Values with one number, such as rotation, alpha and active, use only x of the key.
        target->set_local_rotation(v.x);
        break;
      case AnimatedProperty::Alpha:
        // A canvas group is preferred to a graphic on the same node, and only one of them is
        // changed.
        if (auto* group = target->get<CanvasGroup>())
          group->alpha = v.x;
        else if (auto* graphic = target->get<Graphic>())
          graphic->set_alpha(v.x);
        else
          warn_once("alpha:" + track.path,
                    fmt::format("\"{}\" has no canvas group or graphic to fade", track.path));
        break;
      case AnimatedProperty::Active:
        // May switch off this animator's own node, which runs on_disable() before the call
        // returns.
        target->set_active(v.x >= 0.5f);
        break;
      case AnimatedProperty::Size:
        if (auto* rt = target->get<RectTransform>())
          rt->set_size_delta(v);
        else
          warn_once("size:" + track.path, fmt::format("\"{}\" has no RectTransform to size", track.path));
        break;
    }
    if (resets_ != resets_before) return;
  }
}

// With the flag set, states, times and parameters stay, and the animation goes on from there when
// enabled again.
void Animator::on_disable() {
  if (!keep_state_on_disable) reset();
}

// RealTime uses the clock's unscaled delta, any other mode the normal one. advance() ignores a
// negative or non-finite step.
void Animator::on_late_update() {
  const Clock& clock = engine().clock();
  advance(update_mode == UpdateMode::RealTime ? clock.unscaled_delta() : clock.delta());
}

}  // namespace tv
