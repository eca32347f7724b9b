#include "platform/engine.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>
#include <utility>
#ifdef __linux__
#include <unistd.h>
#endif

#include "platform/image_library.h"
#include "platform/log.h"
#include "platform/net/md5.h"
#include "platform/render/assets.h"

namespace tv {

namespace {

// Set by SIGINT and SIGTERM while the frame loop runs; the loop ends after the frame in progress.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int sig) {
  stop_signal.store(sig, std::memory_order_relaxed);
}

// Our own handlers for the length of the frame loop, the earlier ones back afterwards.
class StopSignals {
 public:
  StopSignals() {
    stop_signal.store(0);
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int_);
    sigaction(SIGTERM, &sa, &old_term_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_int_ {
  }, old_term_{};
};

// No session bus address and none at the usual place: libdbus would start one with dbus-launch
// when SDL asks for it, and when that program is not installed it only forks this process to find
// out. With no way to a bus SDL ends up without it anyway (the screen saver is then held off
// through X alone), so the bus is named unusable for the length of SDL's start: no fork. True when
// so; the caller takes the name back afterwards, for the programs the game opens later.
bool skip_unreachable_session_bus() {
#ifdef __linux__
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return false;
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec))
    return false;
  std::vector<std::filesystem::path> folders{"/usr/bin"};
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      if (!folder.empty()) folders.emplace_back(folder);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const auto& folder : folders)
    if (access((folder / "dbus-launch").c_str(), X_OK) == 0) return false;
  // An address type libdbus does not know: refused at once, without a fork or a connection.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  return true;
#else
  return false;
#endif
}

// Seconds since the kernel started this process (before the program and its libraries loaded),
// or a negative number where that cannot be told.
double seconds_since_launch() {
#ifdef __linux__
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command's name, in parentheses, may hold spaces: the fields are counted after it.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i < 22) continue;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticks = std::strtod(field.c_str(), nullptr);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - ticks / double(sysconf(_SC_CLK_TCK));
  }
#endif
  return -1;
}

}  // namespace

// --- Display ----------------------------------------------------------------------------------

Display::~Display() {
  close();
}

std::optional<RendererChoice> parse_renderer_choice(std::string_view text) {
  if (text == "auto") return RendererChoice::Automatic;
  if (text == "gpu") return RendererChoice::Gpu;
  if (text == "software") return RendererChoice::Software;
  return std::nullopt;
}

namespace {

// Without a device node no GL driver can reach a GPU: asking GL would only load its software
// rasteriser (tens of megabytes) to find that out.
bool gpu_device_present() {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/dev/dri", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return true;
  }
  return std::filesystem::exists("/dev/nvidia0", ec);
}

// The GL driver's own name for what draws ("llvmpipe (LLVM 15.0.6, 256 bits)", a GPU's name);
// empty when the renderer is not a GL one.
std::string gl_renderer_name(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
      std::string_view(info.name).find("opengl") != 0)
    return {};
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

bool software_gl(std::string_view gl_name) {
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (gl_name.find(soft) != std::string_view::npos) return true;
  return false;
}

}  // namespace

bool Display::open_window(const EngineConfig& config) {
  window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             config.width, config.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error(std::string("Cannot open a window: ") + SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 480, 270);
  return true;
}

bool Display::open_software(const std::string& reason) {
  // The frame goes straight to the window's own pixels, with no GL context behind them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error(std::string("Cannot create a renderer: ") + SDL_GetError());
    return false;
  }
  software_ = true;
  infof("Renderer: software canvas, presented without GL ({})", reason);
  return true;
}

bool Display::open(const EngineConfig& config, RendererChoice choice, std::string_view choice_source) {
  damaged_ = true;
  if (config.headless) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, config.width, config.height, 32, SDL_PIXELFORMAT_RGBA32);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (!renderer_) {
      error(std::string("Cannot create the offscreen surface: ") + SDL_GetError());
      return false;
    }
    software_ = true;
  } else {
    if (!open_window(config)) return false;
    if (choice == RendererChoice::Software) {
      if (!open_software(fmt::format("asked for by {}", choice_source))) return false;
    } else if (choice == RendererChoice::Automatic && !gpu_device_present()) {
      if (!open_software("no GPU device on this machine")) return false;
    } else {
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
      const std::string gl_name = renderer_ ? gl_renderer_name(renderer_) : std::string();
      if (renderer_ && choice == RendererChoice::Automatic && software_gl(gl_name)) {
        // A GL driver that rasterises on the CPU costs several cores for what the canvas does in one.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (!open_window(config)) return false;
        if (!open_software(fmt::format("the GL driver is {}, a software one", gl_name))) return false;
      } else if (!renderer_) {
        if (!open_software(fmt::format("no GPU renderer: {}", SDL_GetError()))) return false;
      } else {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        infof("Renderer: {} ({}{}{}; {})", software_ ? "software" : "gpu", info.name ? info.name : "?",
              gl_name.empty() ? "" : ", ", gl_name,
              choice == RendererChoice::Gpu
                  ? fmt::format("asked for by {}", choice_source)
                  : std::string("a GPU device and a GL driver that is not a software one"));
      }
    }
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  refresh_size();
  return true;
}

SDL_Surface* Display::software_surface() {
  if (!renderer_ || !software_) return nullptr;
  if (surface_) return surface_;
  return window_ ? SDL_GetWindowSurface(window_) : nullptr;
}

void Display::close() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (surface_) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  window_ = nullptr;
  surface_ = nullptr;
  software_ = false;
}

void Display::refresh_size() {
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &width_, &height_);
  damaged_ = true;
}

Vec2 Display::window_scale() const {
  if (!window_) return {1, 1};
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {w > 0 ? static_cast<float>(width_) / w : 1.0f, h > 0 ? static_cast<float>(height_) / h : 1.0f};
}

void Display::toggle_fullscreen() {
  if (!window_) return;
  if (!fullscreen_) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullscreen_ = true;
    // A window manager answers within a few frames by moving the window to the desktop's corner
    // and sizing it to the desktop; without one nothing moves (and the size the game is told of is
    // only the one it asked for). A window already at the corner is only resized, and one that
    // already covers the desktop gets no answer at all: there is nothing to change.
    SDL_Rect desk{};
    const bool covers = SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &desk) == 0 &&
                        windowed_.x == desk.x && windowed_.y == desk.y && windowed_.w == desk.w &&
                        windowed_.h == desk.h;
    answered_ = covers;
    asked_at_ = SDL_GetTicks();
    check_at_ = asked_at_ + 400;
  } else {
    if (covering_)
      SDL_SetWindowBordered(window_, SDL_TRUE);
    else
      SDL_SetWindowFullscreen(window_, 0);
    fullscreen_ = covering_ = false;
    check_at_ = 0;
    if (windowed_.w > 0 && windowed_.h > 0) {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
  }
  refresh_size();
}

void Display::check_fullscreen() {
  if (!window_ || !fullscreen_ || covering_ || check_at_ == 0 ||
      SDL_TICKS_PASSED(SDL_GetTicks(), check_at_) == 0)
    return;
  check_at_ = 0;
  if (answered_) return;
  SDL_Rect desk{};
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &desk) != 0) return;
  info("No window manager made the window fullscreen; it covers the desktop itself");
  SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, desk.x, desk.y);
  SDL_SetWindowSize(window_, desk.w, desk.h);
  covering_ = true;
  refresh_size();
}

void Display::note_window_event(const SDL_WindowEvent& e) {
  // Only what happened after the request answers it (not the last switch back still arriving).
  if (!fullscreen_ || covering_ || SDL_TICKS_PASSED(asked_at_, e.timestamp)) return;
  if (e.event == SDL_WINDOWEVENT_MOVED || e.event == SDL_WINDOWEVENT_RESIZED) answered_ = true;
}

void Display::present() {
  if (renderer_) SDL_RenderPresent(renderer_);
}

bool Display::save_png(const std::filesystem::path& file) const {
  if (!renderer_) return false;
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
  if (!shot) return false;
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) == 0;
  if (ok) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const ImageLibrary* images = image_library();
    if (!images) {
      SDL_FreeSurface(shot);
      return false;
    }
    ok = images->save_png(shot, file.c_str()) == 0;
  }
  if (!ok) warningf("Cannot save the screenshot {}: {}", file.string(), SDL_GetError());
  SDL_FreeSurface(shot);
  return ok;
}

std::uint32_t Display::read_pixel(int x, int y) const {
  if (!renderer_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  std::uint8_t px[4] = {0, 0, 0, 0};
  SDL_Rect r{x, y, 1, 1};
  SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGBA32, px, 4);
  return (std::uint32_t(px[0]) << 24) | (std::uint32_t(px[1]) << 16) | (std::uint32_t(px[2]) << 8) | px[3];
}

// --- Engine -----------------------------------------------------------------------------------

Engine::Engine(EngineConfig config) : config_(std::move(config)) {
  scenes_ = std::make_unique<SceneManager>(*this);
  random_.seed(config_.seed_given ? config_.seed : config_.fixed_dt > 0 ? 1u : std::random_device{}());
}

Engine::~Engine() {
  // Every destroy hook runs while the modules they talk to still exist.
  scenes_->unload_everything();
  process_destroys();
  routines_.stop_all();
  modules_.clear();
  finish_pending_writes();
  display_.close();
  if (sdl_started_) SDL_Quit();
  close_log_file();
}

bool Engine::init() {
  if (initialised_) return true;
#ifdef __GLIBC__
  // Every thread (the drawing workers, the song renderer, the save writer) would get a malloc
  // arena of its own, each keeping freed memory resident. One will do: those threads allocate
  // little while running, and small blocks come from each thread's own cache without its lock.
  // Set before those threads are started.
  mallopt(M_ARENA_MAX, 1);
#endif
  data_ = std::make_unique<DataFolder>(config_.data_dir.empty() ? default_data_folder() : config_.data_dir);
  open_log_file(data_->root() / "tolvane.log");
  prefs_ = std::make_unique<Preferences>(data_->root() / "preferences.json");
  infof("Assets: {}", assets_folder().string());
  settings_.load(assets_folder() / "settings.json", data_->root() / "settings.json");

  if (!config_.bindings.empty()) {
    std::string unreadable;
    auto text = read_whole_file(config_.bindings, &unreadable);
    if (!text) {
      error(config_.bindings.string() + ": cannot be read: " + unreadable);
      return false;
    }
    std::string why;
    auto parsed = parse_bindings(*text, config_.bindings.string(), why);
    if (!parsed) {
      error(why);
      return false;
    }
    input_.set_bindings(std::move(*parsed));
  }
  if (!config_.script.empty()) {
    std::string unreadable;
    auto text = read_whole_file(config_.script, &unreadable);
    if (!text) {
      error(config_.script.string() + ": cannot be read: " + unreadable);
      return false;
    }
    std::string why;
    auto parsed = parse_script(*text, config_.script.string(), why);
    if (!parsed) {
      error(why);
      return false;
    }
    script_ = std::move(*parsed);
  }

  if (config_.open_display) {
    if (config_.headless) {
      // Nothing reaches a screen or a sound card in a headless run.
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    // The frame loop handles SIGINT and SIGTERM itself (run()).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The desktop entry's id as the window's class, so that the desktop shows the game's icon
    // (SDL reads these from the environment; a player's own setting stays).
    setenv("SDL_VIDEO_X11_WMCLASS", "org.tolvane.Tolvane", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "org.tolvane.Tolvane", 0);
    // A window's controllers start once the first frames are out (start_pads): those plugged in
    // before the launch are announced then, as any plugged in later are. A headless run that takes
    // them has no frames to wait for.
    pads_waiting_ = !config_.headless;
    // No SDL timers are used, and their thread would run before the video starts (see below).
    Uint32 systems = SDL_INIT_EVENTS | (config_.headless ? 0 : SDL_INIT_VIDEO) |
                     (config_.headless && config_.controllers ? SDL_INIT_GAMECONTROLLER : 0);
    const bool bus_skipped = !config_.headless && skip_unreachable_session_bus();
    const int started = SDL_Init(systems);
    if (bus_skipped) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (started != 0) {
      error(std::string("Cannot start SDL: ") + SDL_GetError());
      return false;
    }
    sdl_started_ = true;
    if (!config_.headless) SDL_DisableScreenSaver();  // the screen never dims while the game runs
    RendererChoice choice = RendererChoice::Automatic;
    std::string source = "--renderer";
    std::string asked = config_.renderer;
    if (asked.empty()) {
      asked = settings_.get("renderer", "auto");
      source = "the build setting \"renderer\"";
    }
    if (auto parsed = parse_renderer_choice(asked)) {
      choice = *parsed;
    } else {
      warningf("{} is \"{}\", not auto, gpu or software; taking auto", source, asked);
    }
    if (!display_.open(config_, choice, source)) return false;
  }
  // Saves are written by a thread of their own: the frame only hands a snapshot over. It starts
  // after the display: while the process has a single thread, the C library reads files without
  // locking for every character, and X's input method reads its whole compose table so.
  data_->write_in_background();
  prefs_->write_through(data_->writer());
  last_counter_ = SDL_GetPerformanceCounter();
  initialised_ = true;
  return true;
}

void Engine::quit(int status) {
  quit_ = true;
  exit_status_ = status;
}

int Engine::run() {
  if (!initialised_ && !init()) return 1;
  using clock = std::chrono::steady_clock;
  auto next = clock::now();
  StopSignals signals;
  while (!quit_ && (config_.frames < 0 || clock_.frame() < config_.frames)) {
    const long activations = scenes_->activations();
    step_frame();
    if (int sig = stop_signal.load(std::memory_order_relaxed)) {
      // Ends as closing the window does: the normal way out, saves and all.
      infof("Signal {}: quitting", sig);
      quit(0);
      break;
    }
    const auto frame_budget = std::chrono::duration<double>(1.0 / std::max(1, config_.target_fps));
    if (!display_.headless() && config_.target_fps > 0) {
      // Paced to the target rate without vertical sync.
      next += std::chrono::duration_cast<clock::duration>(frame_budget);
      auto now = clock::now();
      // A scene just made is drawn at once: its first frame is what the player has been waiting for.
      const bool hurry = std::exchange(hurry_, false);
      if (hurry || scenes_->activations() != activations) {
        next = now;
      } else if (next > now) {
        // Work that waited for the first frames takes some of the time to spare.
        if (pads_waiting_) start_pads();
        std::this_thread::sleep_until(next);
      } else if (now - next > std::chrono::milliseconds(250)) {
        next = now;
      }
    }
  }
  infof("Ran {} frames", clock_.frame());
  return exit_status_;
}

void Engine::poll_events() {
  if (!sdl_started_) return;
  display_.check_fullscreen();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
      display_.toggle_fullscreen();
      continue;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12 && !e.key.repeat) {
      request_screenshot();
      continue;
    }
    // Plugged in or out at any time, also during a ride.
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
        infof("Controller connected: {}",
              SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "unnamed");
      continue;
    }
    if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
      if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(e.cdevice.which))
        SDL_GameControllerClose(pad);
      input_.pad_removed(e.cdevice.which);
      info("Controller disconnected");
      continue;
    }
    if (e.type == SDL_WINDOWEVENT) display_.note_window_event(e.window);
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) display_.refresh_size();
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
         e.window.event == SDL_WINDOWEVENT_SHOWN))
      display_.damage();
    const bool pad_event = e.type == SDL_CONTROLLERAXISMOTION || e.type == SDL_CONTROLLERBUTTONDOWN ||
                           e.type == SDL_CONTROLLERBUTTONUP;
    // A script is the only input of a headless run, besides controllers it was asked to take.
    if (display_.headless() && e.type != SDL_QUIT && !(pad_event && config_.controllers)) continue;
    input_.handle_sdl_event(e, display_.window_scale(),
                            {static_cast<float>(display_.width()), static_cast<float>(display_.height())});
  }
}

void Engine::feed_script() {
  while (script_next_ < script_.size() && script_[script_next_].frame <= clock_.frame()) {
    input_.queue(script_[script_next_].event);
    ++script_next_;
  }
}

void Engine::step_frame(double real_seconds) {
  if (real_seconds < 0) {
    std::uint64_t now = sdl_started_ ? SDL_GetPerformanceCounter() : 0;
    if (config_.fixed_dt > 0)
      real_seconds = config_.fixed_dt;
    else if (sdl_started_)
      real_seconds =
          static_cast<double>(now - last_counter_) / static_cast<double>(SDL_GetPerformanceFrequency());
    else
      real_seconds = 1.0 / 60.0;
    last_counter_ = now;
    if (frame_time_source_)
      if (double given = frame_time_source_(); given >= 0) real_seconds = given;
  }

  // Frames that never leave time to spare do not hold the controllers back for long.
  if (pads_waiting_ && clock_.frame() >= 60) start_pads();
  // Input.
  poll_events();
  feed_script();
  input_.begin_frame();
  if (input_.quit_requested()) quit(0);

  // Physics steps.
  int steps = clock_.begin_frame(real_seconds);
  run_pending_starts();
  for (int i = 0; i < steps; ++i) {
    clock_.begin_fixed_step();
    dispatch([](Component& c) { c.on_fixed_update(); });
    for (auto& m : modules_) m.module->fixed_step(clock_.fixed_delta());
    clock_.end_fixed_step();
    run_pending_starts();
  }

  // Per-frame hooks, then waiting routines, then late hooks.
  run_pending_starts();
  dispatch([](Component& c) { c.on_update(); });
  routines_.resume_due();
  dispatch([](Component& c) { c.on_late_update(); });

  // Animation, layout and drawing.
  for (auto& m : modules_) m.module->animate();
  bool unchanged = false;
  if (display_.renderer()) {
    bool covered = false;
    for (auto& m : modules_) covered = covered || m.module->covers_frame();
    if (!covered) {
      SDL_SetRenderDrawColor(display_.renderer(), 0, 0, 0, 255);
      SDL_RenderClear(display_.renderer());
    }
    for (auto& m : modules_) m.module->draw(display_.renderer());
    unchanged = covered;
    for (auto& m : modules_)
      unchanged = unchanged && (!m.module->covers_frame() || m.module->frame_unchanged());
    take_screenshots();
  }

  routines_.resume_end_of_frame();
  for (auto& m : modules_) m.module->end_of_frame();
  // The same frame again is not handed to the screen again.
  if (display_.renderer() && !unchanged) display_.present();
  note_shown_scene();

  // Deferred destroys, then a pending scene switch.
  process_destroys();
  scenes_->advance();
  process_destroys();
  // Written off the frame, so twice a second: a kill loses at most the last half second.
  if (prefs_) prefs_->flush_if_due(clock_.real_time(), 0.5);
  check_saves();
}

void Engine::start_pads() {
  pads_waiting_ = false;
  // The digest library too, opened now rather than by the first digest, which a level's opening
  // makes.
  prepare_md5();
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    warningf("Controllers cannot be used: {}", SDL_GetError());
}

// How long a window took to show each scene first, from the launch (what a player waits).
void Engine::note_shown_scene() {
  const Scene* scene = scenes_->active_scene();
  // A scene made after another may take its place in memory: the build index tells them apart.
  if (display_.headless() || !display_.renderer() || !scene ||
      (scene == shown_scene_ && scene->build_index() == shown_index_))
    return;
  shown_scene_ = scene;
  shown_index_ = scene->build_index();
  if (const double s = seconds_since_launch(); s >= 0)
    infof("Scene \"{}\" shown {:.3f} s after the launch", scene->name(), s);
}

void Engine::check_saves() {
  const auto& writer = data_ ? data_->writer() : nullptr;
  if (!writer) return;
  if (auto notice = save_health_.take(writer->take_reports())) save_notice_ = std::move(notice);
  // A failed save is tried again now and then: space may have been freed meanwhile.
  double now = clock_.real_time();
  if (now - last_save_retry_ >= 2.0 && writer->has_failed()) {
    last_save_retry_ = now;
    writer->retry_failed();
  }
}

void Engine::finish_pending_writes() {
  if (!data_) return;
  if (prefs_) prefs_->flush();
  data_->finish_writes();
  if (const auto& writer = data_->writer()) save_health_.take(writer->take_reports());
}

void Engine::take_screenshots() {
  // The frame being drawn now is number clock.frame() - 1 counted from 0, as script frames are.
  long index = clock_.frame() - 1;
  for (const Screenshot& s : config_.screenshots)
    if (s.frame == index && display_.save_png(s.file)) infof("Screenshot {}", s.file.string());
  if (!screenshot_requested_ || !data_) return;
  screenshot_requested_ = false;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  // Two in one second get a number rather than replacing the first.
  std::filesystem::path folder = data_->root() / "screenshots";
  std::filesystem::path file = folder / fmt::format("tolvane_{}.png", stamp);
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(file, ec); ++n)
    file = folder / fmt::format("tolvane_{}_{}.png", stamp, n);
  if (!display_.save_png(file)) return;
  infof("Screenshot {}", file.string());
  last_screenshot_ = file;
  last_screenshot_time_ = clock_.real_time();
}

void Engine::run_pending_starts() {
  // Starts queued by other starts run in the same pass.
  for (size_t i = 0; i < pending_starts_.size(); ++i) {
    Component* c = pending_starts_[i].get();
    if (!c || c->started_ || !c->enabled_hook_fired_ || c->destroying_) continue;
    c->started_ = true;
    c->on_start();
  }
  pending_starts_.clear();
}

template <class Fn>
void Engine::dispatch(Fn hook) {
  // Components added during the pass wait for the next one.
  const size_t count = registry_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = registry_[i];
    if (c && c->enabled_hook_fired_ && c->started_) hook(*c);
  }
}

void Engine::run_hooks(Hook hook) {
  switch (hook) {
    case Hook::FixedUpdate:
      dispatch([](Component& c) { c.on_fixed_update(); });
      break;
    case Hook::Update:
      dispatch([](Component& c) { c.on_update(); });
      break;
    case Hook::LateUpdate:
      dispatch([](Component& c) { c.on_late_update(); });
      break;
  }
}

void Engine::register_component(Component& c) {
  if (c.registry_index_ >= 0) return;
  c.registry_index_ = static_cast<int>(registry_.size());
  registry_.push_back(&c);
}

void Engine::unregister_component(Component& c) {
  if (c.registry_index_ < 0) return;
  registry_[c.registry_index_] = nullptr;
  c.registry_index_ = -1;
  registry_has_holes_ = true;
}

Node& Engine::create_node(std::string name, Node* parent) {
  if (parent) return parent->add_child(std::move(name));
  Scene* scene = scenes_->active_scene();
  return (scene ? scene->root() : scenes_->persistent().root()).add_child(std::move(name));
}

Node& Engine::instantiate(const Template& build, Node* parent, Vec2 position, float rotation,
                          std::string name) {
  auto node = std::make_unique<Node>(*this, std::move(name));
  node->set_local_position(position);
  node->set_local_rotation(rotation);
  if (build) build(*node);
  Node& ref = *node;
  Node* target = parent;
  if (!target) {
    Scene* scene = scenes_->active_scene();
    target = scene ? &scene->root() : &scenes_->persistent().root();
  }
  target->attach_child(std::move(node));
  if (parent) {
    // Given in world terms.
    ref.set_position(position);
    ref.set_rotation(rotation);
  }
  return ref;
}

void Engine::destroy(Node& node) {
  if (node.hidden_root_) return;
  pending_destroys_.push_back(Weak<Node>(&node));
}

void Engine::destroy(Node& node, float game_seconds) {
  if (!(game_seconds > 0)) return destroy(node);
  delayed_destroys_.push_back({Weak<Node>(&node), clock_.game_time() + game_seconds});
}

void Engine::destroy(Component& component) {
  pending_component_destroys_.push_back(Weak<Component>(&component));
}

void Engine::keep_across_scenes(Node& node) {
  if (node.parent()) {
    warningf("Only scene-level nodes can be kept across scenes ({} has a parent)", node.name());
    return;
  }
  if (node.parent_ == &scenes_->persistent().root()) return;
  node.set_parent(&scenes_->persistent().root(), true);
}

bool Engine::teardown(Component& c) {
  if (c.destroying_) return false;
  c.destroying_ = true;
  if (c.enabled_hook_fired_) {
    c.enabled_hook_fired_ = false;
    c.on_disable();
  }
  if (c.created_) c.on_destroy();
  routines_.stop_owned_by(c);
  unregister_component(c);
  return true;
}

void Engine::teardown(Node& node) {
  if (node.destroying_) return;
  node.destroying_ = true;
  // By index: a destroy hook may add components to the node.
  for (size_t i = 0; i < node.components_.size(); ++i) teardown(*node.components_[i]);
  node.active_in_hierarchy_ = false;
  for (size_t i = 0; i < node.children_.size(); ++i) teardown(*node.children_[i]);
}

void Engine::destroy_now(Node& node) {
  if (node.hidden_root_) return;
  teardown(node);
  if (node.parent_) node.parent_->detach_child(node);  // frees it
}

void Engine::destroy_now(Component& c) {
  if (!teardown(c)) return;
  auto& list = c.node_->components_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == &c) {
      auto owned = std::move(list[i]);
      list.erase(list.begin() + static_cast<long>(i));
      break;
    }
}

void Engine::process_destroys() {
  const double now = clock_.game_time();
  for (auto& d : delayed_destroys_)
    if (d.node && d.due <= now) {
      pending_destroys_.push_back(d.node);
      d.node.reset();
    }
  std::erase_if(delayed_destroys_, [](const Delayed& d) { return !d.node; });
  // Destroy hooks may ask for more destroys; they are carried out in the same pass.
  while (!pending_destroys_.empty() || !pending_component_destroys_.empty()) {
    auto components = std::exchange(pending_component_destroys_, {});
    for (auto& w : components)
      if (Component* c = w.get()) destroy_now(*c);
    auto nodes = std::exchange(pending_destroys_, {});
    for (auto& w : nodes)
      if (Node* n = w.get()) destroy_now(*n);
  }
  if (registry_has_holes_) {
    std::erase(registry_, nullptr);
    for (size_t i = 0; i < registry_.size(); ++i) registry_[i]->registry_index_ = static_cast<int>(i);
    registry_has_holes_ = false;
  }
}

void Engine::for_each_node(const std::function<void(Node&)>& visit, bool include_inactive) const {
  std::function<void(Node&)> walk = [&](Node& n) {
    if (!include_inactive && !n.active_in_hierarchy()) return;
    visit(n);
    for (size_t i = 0; i < n.child_count(); ++i) walk(n.child(i));
  };
  auto walk_root = [&](Scene& s) {
    Node& root = s.root();
    for (size_t i = 0; i < root.child_count(); ++i) walk(root.child(i));
  };
  walk_root(scenes_->persistent());
  for (auto& s : scenes_->loaded()) walk_root(*s);
}

Node* Engine::find_by_tag(std::string_view tag) const {
  Node* found = nullptr;
  for_each_node([&](Node& n) {
    if (!found && n.compare_tag(tag) && !n.destroying()) found = &n;
  });
  return found;
}

std::vector<Node*> Engine::find_all_by_tag(std::string_view tag) const {
  std::vector<Node*> out;
  for_each_node([&](Node& n) {
    if (n.compare_tag(tag) && !n.destroying()) out.push_back(&n);
  });
  return out;
}

int Engine::count_by_tag(std::string_view tag) const {
  return static_cast<int>(find_all_by_tag(tag).size());
}

Node* Engine::find_by_name(std::string_view name) const {
  Node* found = nullptr;
  for_each_node([&](Node& n) {
    if (!found && n.name() == name && !n.destroying()) found = &n;
  });
  return found;
}

}  // namespace tv
