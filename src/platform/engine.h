#pragma once
// The engine: owns the scene tree, the clock, input, storage, routines, the display and the modules
// (physics, drawing, sound) and runs the frame loop.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/node.h"
#include "platform/random.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/storage.h"

namespace tv {

struct Screenshot {
  long frame = 0;
  std::filesystem::path file;
};

struct EngineConfig {
  bool headless = false;
  // Output size: the window's initial size, or the offscreen surface in headless runs.
  int width = 1280;
  int height = 720;
  // Every frame lasts exactly this many seconds when above 0 (deterministic runs).
  double fixed_dt = 0;
  // Frames to run before quitting; -1 runs until asked to quit.
  long frames = -1;
  std::filesystem::path data_dir;  // empty: the default data folder
  std::string platform = "linux";
  std::filesystem::path script;
  std::filesystem::path bindings;
  std::vector<Screenshot> screenshots;
  std::uint32_t seed = 0;
  bool seed_given = false;
  std::string title = "Tolvane";
  // Off for tests of parts that need no drawing at all.
  bool open_display = true;
  // Target frames per second of a windowed run (no vertical sync).
  int target_fps = 60;
};

// An engine service stepped by the frame loop.
class Module {
 public:
  virtual ~Module() = default;
  // After the components' physics-step hooks, once per physics step.
  virtual void fixed_step(float /*dt*/) {}
  // After the late-update hooks: animation and layout.
  virtual void animate() {}
  // Draws into the display's renderer; modules draw in the order they were added.
  virtual void draw(SDL_Renderer* /*renderer*/) {}
  // After end-of-frame routines, before deferred destroys.
  virtual void end_of_frame() {}
};

// The window (or the offscreen surface) and its renderer.
class Display {
 public:
  ~Display();
  bool open(const EngineConfig& config);
  void close();
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  bool headless() const { return window_ == nullptr; }
  // Output size in pixels.
  int width() const { return width_; }
  int height() const { return height_; }
  // Window coordinates to output pixels (they differ on high-density screens).
  Vec2 window_scale() const;
  void refresh_size();
  void toggle_fullscreen();
  void present();
  // Reads the output back and writes it as PNG.
  bool save_png(const std::filesystem::path& file) const;
  // Reads one output pixel as RGBA (tests).
  std::uint32_t read_pixel(int x, int y) const;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  int width_ = 0, height_ = 0;
};

using Template = std::function<void(Node&)>;

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens the data folder, the log, the preferences, the display and input. False with an error
  // line when something the run needs cannot be had.
  bool init();
  // Runs frames until asked to quit or the frame count is reached; returns the exit status.
  int run();
  // One whole frame; `real_seconds` < 0 measures real time (or takes the fixed frame time).
  void step_frame(double real_seconds = -1);
  void quit(int status = 0);
  bool quitting() const { return quit_; }
  // Where the length of each frame comes from instead of the clock on the wall or the fixed frame
  // time (a replay feeds its recorded frames); the source answers a negative number to pass.
  void set_frame_time_source(std::function<double()> source) { frame_time_source_ = std::move(source); }
  // Frames per second a windowed run is paced to; 0 or less runs unpaced (benchmarks).
  void set_target_fps(int fps) { config_.target_fps = fps; }

  const EngineConfig& config() const { return config_; }
  const std::string& platform() const { return config_.platform; }
  Clock& clock() { return clock_; }
  Input& input() { return input_; }
  Random& random() { return random_; }
  DataFolder& data() { return *data_; }
  Preferences& prefs() { return *prefs_; }
  // Writes changed preferences now (scene loads and exit do).
  void flush_preferences() {
    if (prefs_) prefs_->flush();
  }
  SceneManager& scenes() { return *scenes_; }
  RoutineScheduler& routines() { return routines_; }
  Display& display() { return display_; }
  // Build settings: the shipped settings file, overridden by settings.json in the data folder.
  Settings& settings() { return settings_; }

  // --- Nodes.
  // A new node under `parent`, or at the scene level of the active scene.
  Node& create_node(std::string name, Node* parent = nullptr);
  // Builds a node with a template function and places it; hooks fire once the whole tree is built.
  Node& instantiate(const Template& build, Node* parent = nullptr, Vec2 position = {}, float rotation = 0,
                    std::string name = {});
  // Deferred to the end of the frame; children go too and every destroy hook runs.
  void destroy(Node& node);
  void destroy(Node& node, float game_seconds);
  void destroy(Component& component);
  // Moves a scene-level node to the persistent root so that it survives scene loads.
  void keep_across_scenes(Node& node);

  // Active nodes only, in every loaded scene and the persistent root.
  Node* find_by_tag(std::string_view tag) const;
  std::vector<Node*> find_all_by_tag(std::string_view tag) const;
  int count_by_tag(std::string_view tag) const;
  Node* find_by_name(std::string_view name) const;
  // Visits every node of every loaded scene and the persistent root, depth first.
  void for_each_node(const std::function<void(Node&)>& visit, bool include_inactive = false) const;

  // --- Modules.
  template <class T, class... Args>
  T& add_module(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    modules_.push_back({std::type_index(typeid(T)), std::move(owned)});
    return ref;
  }
  // The module of type T (or derived from it); the one added last wins, so that a test or a
  // simulated platform can stand in for a service added before it.
  template <class T>
  T* module() const {
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
      if (it->type == std::type_index(typeid(T))) return static_cast<T*>(it->module.get());
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
      if (auto* t = dynamic_cast<T*>(it->module.get())) return t;
    return nullptr;
  }

  enum class Hook { FixedUpdate, Update, LateUpdate };
  // Calls one per-frame hook on every started, enabled component of an active node.
  void run_hooks(Hook hook);

  // Called by nodes and components.
  void register_component(Component& c);
  void unregister_component(Component& c);
  void queue_start(Component& c) { pending_starts_.push_back(Weak<Component>(&c)); }
  // Runs a node's teardown now (hooks, routines) and frees it.
  void destroy_now(Node& node);
  void destroy_now(Component& component);

 private:
  struct ModuleEntry {
    std::type_index type;
    std::unique_ptr<Module> module;
  };
  struct Delayed {
    Weak<Node> node;
    double due = 0;
  };

  void run_pending_starts();
  template <class Fn>
  void dispatch(Fn hook);
  void process_destroys();
  void teardown(Node& node);
  void take_screenshots();
  void feed_script();
  void poll_events();

  EngineConfig config_;
  Clock clock_;
  Input input_;
  Random random_;
  RoutineScheduler routines_{clock_};
  std::unique_ptr<DataFolder> data_;
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<SceneManager> scenes_;
  Display display_;
  Settings settings_;
  std::vector<ModuleEntry> modules_;

  std::vector<Component*> registry_;
  bool registry_has_holes_ = false;
  std::vector<Weak<Component>> pending_starts_;
  std::vector<Weak<Node>> pending_destroys_;
  std::vector<Weak<Component>> pending_component_destroys_;
  std::vector<Delayed> delayed_destroys_;
  std::vector<ScriptEvent> script_;
  std::function<double()> frame_time_source_;
  size_t script_next_ = 0;
  bool quit_ = false;
  int exit_status_ = 0;
  bool initialised_ = false;
  bool sdl_started_ = false;
  std::uint64_t last_counter_ = 0;
};

}  // namespace tv
