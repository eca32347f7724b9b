#pragma once
// A headless engine for tests: the real engine with an offscreen display, a fixed frame time and a
// fresh data folder, stepped frame by frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/temp_folder.h"

namespace tvtest {

struct HeadlessOptions {
  double fixed_dt = 1.0 / 60.0;
  bool open_display = true;
  int width = 1920;
  int height = 1080;
  std::string platform = "linux";
  // A window on SDL's video driver (the dummy one in tests) instead of the offscreen surface, for
  // tests of what follows the window's size.
  bool window = false;
  bool controllers = false;  // take game controllers (SDL's virtual ones in tests)
};

class Headless {
 public:
  explicit Headless(HeadlessOptions options = {});
  // Uses an existing data folder (for "restart the program" tests).
  Headless(const std::filesystem::path& data_dir, HeadlessOptions options);
  ~Headless();

  tv::Engine& engine() { return *engine_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // A scene list of one empty scene named "Test", loaded and shown.
  tv::Scene& empty_scene();
  // Steps `n` frames.
  void frames(int n = 1);
  // Steps until `done` holds or `limit` frames have passed; true when it held.
  bool frames_until(const std::function<bool()>& done, int limit = 600);

 private:
  std::unique_ptr<TempFolder> temp_;
  std::filesystem::path data_dir_;
  std::unique_ptr<tv::Engine> engine_;
};

}  // namespace tvtest
