/*
 * Owns a real engine set up from test options and moves it on by explicit frame steps. The
 * constructors differ in the data folder: one makes a temporary folder and owns it, the other
 * borrows the caller's, which stays behind for a second run.
 */
#include "support/headless.h"

namespace tvtest {

namespace {
tv::EngineConfig make_config(const std::filesystem::path& dir, const HeadlessOptions& o) {
  tv::EngineConfig c;
  c.headless = !o.window;
  c.open_display = o.open_display;
  c.fixed_dt = o.fixed_dt;
  c.width = o.width;
  c.height = o.height;
  c.data_dir = dir;
  c.platform = o.platform;
  c.controllers = o.controllers;
  return c;
}
}  // namespace

Headless::Headless(HeadlessOptions options) : temp_(std::make_unique<TempFolder>()) {
  data_dir_ = temp_->path();
  engine_ = std::make_unique<tv::Engine>(make_config(data_dir_, options));
  EXPECT_TRUE(engine_->init());
}

Headless::Headless(const std::filesystem::path& data_dir, HeadlessOptions options) : data_dir_(data_dir) {
  engine_ = std::make_unique<tv::Engine>(make_config(data_dir_, options));
  EXPECT_TRUE(engine_->init());
}

Headless::~Headless() {
  // The engine ends while its data folder still exists; temp_ deletes the folder afterwards.
  engine_.reset();
}

tv::Scene& Headless::empty_scene() {
  engine_->scenes().set_build_list({{"Test", nullptr, 1}});
  engine_->scenes().load(0);
  frames(1);
  return *engine_->scenes().active_scene();
}

void Headless::frames(int n) {
  for (int i = 0; i < n; ++i) engine_->step_frame();
}

bool Headless::frames_until(const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    engine_->step_frame();
  }
  // The last step may have made it hold, so it is asked once more.
  return done();
}

}  // namespace tvtest
