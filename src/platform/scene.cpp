/*
 * Queues scene loads and unloads during a frame and carries them out in advance(), unloads first.
 * A load counts its preparation frames and waits for permission; then activate() builds its nodes,
 * unless prepare() already did, and brings them to life through the scene's hidden root. Loads
 * share one queue, so one that is held back also holds those behind it. The persistent scene stays
 * outside the loaded list and so survives single-mode loads.
 */
#include "platform/scene.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/node.h"

namespace tv {

Scene::Scene(Engine& engine, std::string name, int build_index)
    : engine_(engine), name_(std::move(name)), build_index_(build_index) {
  root_ = std::make_unique<Node>(engine, name_);
  root_->hidden_root_ = true;
  root_->root_scene_ = this;
}

// Defined here because destroying the unique_ptr<Node> needs the whole Node type, which the header
// only declares.
Scene::~Scene() = default;

SceneManager::SceneManager(Engine& engine) : engine_(engine) {
  persistent_ = std::make_unique<Scene>(engine, "DontDestroyOnLoad", -1);
  // Live from the start, as this scene never goes through activate().
  persistent_->root_->go_live();
}

SceneManager::~SceneManager() = default;

const SceneDefinition* SceneManager::definition(int build_index) const {
  if (build_index < 0 || build_index >= scene_count_in_build()) return nullptr;
  return &definitions_[build_index];
}

// The first of equal names wins.
int SceneManager::build_index_of(std::string_view name) const {
  for (size_t i = 0; i < definitions_.size(); ++i)
    if (definitions_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<SceneLoad> SceneManager::load_async(int build_index, LoadMode mode) {
  if (!definition(build_index)) {
    warningf("Scene position {} is out of range (the build has {} scenes)", build_index,
             scene_count_in_build());
    return nullptr;
  }
  auto load = std::make_shared<SceneLoad>();
  load->build_index_ = build_index;
  load->mode_ = mode;
  queue_.push_back(load);
  return load;
}

// Marks the preparation frames as already counted, so the next advance() goes straight to
// activation once no earlier load is ahead in the queue.
void SceneManager::load(int build_index, LoadMode mode) {
  if (auto l = load_async(build_index, mode))
    l->frames_done_ = std::max(1, definitions_[build_index].load_frames);
}

bool SceneManager::unload(std::string_view name) {
  if (!find_loaded(name)) return false;
  unload_requests_.emplace_back(name);
  return true;
}

Scene* SceneManager::find_loaded(std::string_view name) const {
  for (auto& s : loaded_)
    if (s->name() == name) return s.get();
  return nullptr;
}

void SceneManager::advance() {
  // The list is taken out first, so an unload requested while these run waits for the next call.
  // Names are looked up again because a scene requested twice is already gone the second time.
  for (const std::string& name : std::exchange(unload_requests_, {}))
    if (Scene* s = find_loaded(name)) unload_now(*s);

  // Loads go one after another, as a background loader would. Preparing takes whole frames, and
  // a scene is never shown in the frame its preparation ends.
  while (!queue_.empty()) {
    SceneLoad& load = *queue_.front();
    const int frames = std::max(1, definitions_[load.build_index_].load_frames);
    // With load_frames at 3, progress reads 0.3, 0.6 and 0.9 after three calls, and activation
    // comes in the fourth at the earliest.
    if (load.frames_done_ < frames) {
      ++load.frames_done_;
      // Exactly 0.9 once prepared: callers wait for that value.
      load.progress_ = load.frames_done_ == frames
                           ? 0.9f
                           : 0.9f * static_cast<float>(load.frames_done_) / static_cast<float>(frames);
      break;
    }
    if (!load.allow_activation_) break;
    // Taken off the queue before activation, so loads requested during it join a consistent queue;
    // this copy keeps the object alive meanwhile.
    auto keep = queue_.front();
    queue_.erase(queue_.begin());
    activate(*keep);
  }
}

Scene* SceneManager::prepare(SceneLoad& load) {
  if (load.prepared_) return load.prepared_.get();
  const bool queued = std::any_of(queue_.begin(), queue_.end(), [&](auto& q) { return q.get() == &load; });
  // A load made by load() keeps progress 0 until it is shown, so it is refused here too.
  if (!queued || load.done_ || load.progress_ < 0.9f) return nullptr;
  const SceneDefinition& def = definitions_[load.build_index_];
  const auto started = std::chrono::steady_clock::now();
  load.prepared_ = std::make_unique<Scene>(engine_, def.name, load.build_index_);
  // Built as activate() would build it: nodes made without a parent go to this scene.
  Scene* shown = active_;
  active_ = load.prepared_.get();
  if (def.build) def.build(*load.prepared_);
  active_ = shown;
  load.prepare_ms_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return load.prepared_.get();
}

void SceneManager::activate(SceneLoad& load) {
  const SceneDefinition& def = definitions_[load.build_index_];
  engine_.flush_preferences();
  // The old scenes go before the new one is listed, so the loop removes only those.
  if (load.mode_ == LoadMode::Single) {
    while (!loaded_.empty()) unload_now(*loaded_.back());
  }
  const auto started = std::chrono::steady_clock::now();
  const bool built = load.prepared_ != nullptr;
  std::unique_ptr<Scene> scene =
      built ? std::move(load.prepared_) : std::make_unique<Scene>(engine_, def.name, load.build_index_);
  Scene& ref = *scene;
  loaded_.push_back(std::move(scene));
  // An additive load becomes active only when no scene is.
  if (load.mode_ == LoadMode::Single || !active_) active_ = &ref;
  // Build off-line, then bring the whole scene to life at once.
  if (!built && def.build) def.build(ref);
  ref.root_->go_live();
  ++activations_;
  load.progress_ = 1.0f;
  load.done_ = true;
  // Adds the time spent in prepare(), so the log covers the whole build even when it was split.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() +
      load.prepare_ms_;
  infof("Scene \"{}\" loaded in {} ms", def.name, static_cast<long>(ms));
  scene_loaded.emit(ref, load.mode_);
}

void SceneManager::unload_now(Scene& scene) {
  auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](auto& s) { return s.get() == &scene; });
  if (it == loaded_.end()) return;
  // Leaves the list before its nodes are destroyed, so find_loaded() no longer returns it, yet the
  // Scene lives until this function returns and scene_unloaded listeners can still read it.
  std::unique_ptr<Scene> owned = std::move(*it);
  loaded_.erase(it);
  destroy_children_now(owned->root());
  if (active_ == owned.get()) active_ = loaded_.empty() ? nullptr : loaded_.front().get();
  scene_unloaded.emit(*owned);
}

// Persistent nodes go last, after those of the loaded scenes.
void SceneManager::unload_everything() {
  queue_.clear();
  while (!loaded_.empty()) unload_now(*loaded_.back());
  destroy_children_now(persistent_->root());
}

// Relies on destroy_now() to take the child out of its root; otherwise the loop would not end.
void SceneManager::destroy_children_now(Node& root) {
  while (root.child_count() > 0) engine_.destroy_now(root.child(root.child_count() - 1));
}

}  // namespace tv
