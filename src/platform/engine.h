#pragma once
// The engine: owns the scene tree, the clock, input, storage, routines, the display and the modules
// (physics, drawing, sound) and runs the frame loop.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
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
  // Game controllers: on in a window; headless runs take them only when asked (a test's virtual
  // controller), so that a pad on the machine cannot change a scripted run.
  bool controllers = false;
  // How a window is drawn: "auto", "gpu" or "software"; empty takes the build setting "renderer".
  std::string renderer;
};

// The renderer choices of a window.
enum class RendererChoice { Automatic, Gpu, Software };
// "auto", "gpu" or "software"; nullopt for anything else.
std::optional<RendererChoice> parse_renderer_choice(std::string_view text);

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
  // True when draw() sets every pixel of the output itself, so the frame needs no clear first.
  virtual bool covers_frame() const { return false; }
  // True when the last draw() left the output as it was (the same frame again): nothing to present.
  virtual bool frame_unchanged() const { return false; }
  // After end-of-frame routines, before deferred destroys.
  virtual void end_of_frame() {}
};

// The window (or the offscreen surface) and its renderer.
class Display {
 public:
  ~Display();
  bool open(const EngineConfig& config, RendererChoice choice = RendererChoice::Automatic,
            std::string_view choice_source = "the default");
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
  // Desktop-sized fullscreen and back to the window's own size and place. Where no window manager
  // carries the request out (a bare X server), the window is made to cover the desktop itself.
  void toggle_fullscreen();
  bool fullscreen() const { return fullscreen_; }
  // Called once a frame: sees whether a fullscreen request was carried out.
  void check_fullscreen();
  // Window events from the event loop: a move made by a window manager answers a request.
  void note_window_event(const SDL_WindowEvent& e);
  void present();
  // The surface that SDL's software renderer shows (the offscreen one, or the window's), for
  // drawing straight into it; nullptr with any other renderer.
  SDL_Surface* software_surface();
  // True with SDL's software renderer (no GPU in use).
  bool software() const { return software_; }
  // Set when what is on screen may have been lost (exposed, resized): the next frame is drawn in full.
  bool take_damage() { return std::exchange(damaged_, false); }
  void damage() { damaged_ = true; }
  // Reads the output back and writes it as PNG.
  bool save_png(const std::filesystem::path& file) const;
  // Reads one output pixel as RGBA (tests).
  std::uint32_t read_pixel(int x, int y) const;

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  bool fullscreen_ = false;
  bool covering_ = false;  // fullscreen by a borderless desktop-sized window
  std::uint32_t check_at_ = 0;
  std::uint32_t asked_at_ = 0;
  bool answered_ = false;
  SDL_Rect windowed_{};
  bool software_ = false;
  bool damaged_ = true;

  bool open_window(const EngineConfig& config);
  bool open_software(const std::string& reason);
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
  // The next frame follows this one at once rather than at the frame rate's next tick: for frames
  // that only move a scene change along, which the player would otherwise wait for.
  void hurry_next_frame() { hurry_ = true; }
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
  // Hands the changed preferences over and waits until every pending write of the data folder is
  // on the disk (or has failed). Exit does it; so may a termination signal's handling.
  void finish_pending_writes();
  // The notice to show the player about saving, when one is due ("Your progress cannot be saved:
  // ..."): the first time saving fails and whenever its reason changes. Taken once.
  std::optional<std::string> take_save_notice() { return std::exchange(save_notice_, std::nullopt); }
  bool saving_fails() const { return save_health_.failing(); }
  SceneManager& scenes() { return *scenes_; }
  RoutineScheduler& routines() { return routines_; }
  Display& display() { return display_; }
  // Build settings: the shipped settings file, overridden by settings.json in the data folder.
  Settings& settings() { return settings_; }

  // --- Screenshots on request (F12): saved after this frame is drawn, into the data folder's
  // screenshots/, named by local date and time.
  void request_screenshot() { screenshot_requested_ = true; }
  // The last one saved (empty: none yet) and the real time it was saved at.
  const std::filesystem::path& last_screenshot() const { return last_screenshot_; }
  double last_screenshot_time() const { return last_screenshot_time_; }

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

 private:
  // The engine's own parts reach the calls below; its tests and benchmarks through
  // platform/engine_internal.h. Game code destroys through destroy(), at the end of the frame.
  friend class Node;
  friend class Component;
  friend class SceneManager;
  friend struct EngineInternals;

  void register_component(Component& c);
  void unregister_component(Component& c);
  void queue_start(Component& c) { pending_starts_.push_back(Weak<Component>(&c)); }
  // Runs a node's teardown now (hooks, routines) and frees it.
  void destroy_now(Node& node);
  void destroy_now(Component& component);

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
  // The end of a component's life: disable and destroy hooks, its routines, its place in the
  // registry. False when it had already begun.
  bool teardown(Component& c);
  void teardown(Node& node);
  void take_screenshots();
  // Takes the writer's outcomes (failures become a notice and a log line) and retries failures.
  void check_saves();
  void note_shown_scene();
  void start_pads();
  void feed_script();
  void poll_events();

  EngineConfig config_;
  Clock clock_;
  Input input_;
  Random random_;
  RoutineScheduler routines_{clock_};
  std::unique_ptr<DataFolder> data_;
  std::unique_ptr<Preferences> prefs_;
  SaveHealth save_health_;
  std::optional<std::string> save_notice_;
  double last_save_retry_ = 0;
  const Scene* shown_scene_ = nullptr;  // the scene of the last frame a window showed
  int shown_index_ = -1;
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
  bool hurry_ = false;
  bool screenshot_requested_ = false;
  std::filesystem::path last_screenshot_;
  double last_screenshot_time_ = 0;
  int exit_status_ = 0;
  bool initialised_ = false;
  bool sdl_started_ = false;
  bool pads_waiting_ = false;  // the controllers start once the frames leave time to spare
  std::uint64_t last_counter_ = 0;
};

}  // namespace tv
