#pragma once
// Scenes by build position, loaded in the background over several frames.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/signal.h"

namespace tv {

class Engine;
class Node;
class Scene;

enum class LoadMode { Single, Additive };

struct SceneDefinition {
  std::string name;
  // Builds the scene's nodes under scene.root(); hooks fire once the whole scene is built.
  std::function<void(Scene&)> build;
  // Frames a background load takes before it is ready to show. A scene builds in a millisecond or
  // two, so one is enough: each frame more is only time the player waits on the loading screen.
  int load_frames = 1;
};

class Scene {
 public:
  Scene(Engine& engine, std::string name, int build_index);
  ~Scene();
  const std::string& name() const { return name_; }
  int build_index() const { return build_index_; }
  // The invisible root: the scene's own nodes are its children (their parent() reads nullptr).
  Node& root() const { return *root_; }
  Engine& engine() const { return engine_; }

 private:
  friend class SceneManager;
  Engine& engine_;
  std::string name_;
  int build_index_;
  std::unique_ptr<Node> root_;
};

// A load in progress. Progress runs from 0 to 0.9 while the scene is prepared; a single-mode load
// that is held back stays at 0.9 until activation is allowed, then the scene is built and progress
// reads 1.
class SceneLoad {
 public:
  float progress() const { return progress_; }
  bool done() const { return done_; }
  bool allow_activation() const { return allow_activation_; }
  void set_allow_activation(bool allow) { allow_activation_ = allow; }
  int build_index() const { return build_index_; }
  LoadMode mode() const { return mode_; }
  // The scene built ahead, not yet live (SceneManager::prepare); nullptr before and once shown.
  Scene* prepared() const { return prepared_.get(); }

 private:
  friend class SceneManager;
  std::unique_ptr<Scene> prepared_;
  double prepare_ms_ = 0;
  int build_index_ = -1;
  LoadMode mode_ = LoadMode::Single;
  float progress_ = 0;
  int frames_done_ = 0;
  bool allow_activation_ = true;
  bool done_ = false;
};

class SceneManager {
 public:
  explicit SceneManager(Engine& engine);
  ~SceneManager();

  void set_build_list(std::vector<SceneDefinition> scenes) { definitions_ = std::move(scenes); }
  int scene_count_in_build() const { return static_cast<int>(definitions_.size()); }
  const SceneDefinition* definition(int build_index) const;
  int build_index_of(std::string_view name) const;

  // Loads at the end of this frame. A position out of range logs a warning and does nothing.
  void load(int build_index, LoadMode mode = LoadMode::Single);
  // Loads over the next frames; nullptr when the position is out of range.
  std::shared_ptr<SceneLoad> load_async(int build_index, LoadMode mode = LoadMode::Single);
  // Builds a held-back load's scene now, off-line: no hook runs until it is shown, which then only
  // brings it to life. What its first frame needs can be made meanwhile (a loading screen's wait).
  // nullptr while the load is not ready (progress below 0.9) or once it is shown.
  Scene* prepare(SceneLoad& load);
  // Unloads a loaded scene by name at the end of this frame; false when no such scene is loaded.
  bool unload(std::string_view name);

  Scene* active_scene() const { return active_; }
  // How many scenes have been brought to life so far (a scene shown anew changes it).
  long activations() const { return activations_; }
  void set_active_scene(Scene& scene) { active_ = &scene; }
  const std::vector<std::unique_ptr<Scene>>& loaded() const { return loaded_; }
  Scene* find_loaded(std::string_view name) const;
  // The scene that holds nodes kept across scene loads.
  Scene& persistent() const { return *persistent_; }

  // After a scene's nodes exist and have run their creation hooks, before any start hook.
  Signal<Scene&, LoadMode> scene_loaded;
  Signal<Scene&> scene_unloaded;

 private:
  friend class Engine;
  // Called by the engine at the end of each frame.
  void advance();
  // Destroys every loaded scene and the persistent nodes (at shut-down).
  void unload_everything();
  void activate(SceneLoad& load);
  void unload_now(Scene& scene);
  // Destroys the nodes under a scene's root now, last first.
  void destroy_children_now(Node& root);

  Engine& engine_;
  std::vector<SceneDefinition> definitions_;
  std::vector<std::unique_ptr<Scene>> loaded_;
  std::unique_ptr<Scene> persistent_;
  Scene* active_ = nullptr;
  long activations_ = 0;
  std::vector<std::shared_ptr<SceneLoad>> queue_;
  std::vector<std::string> unload_requests_;
};

}  // namespace tv
