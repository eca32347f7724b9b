#pragma once
// Frame time, game time, real time and the global time scale.

namespace tv {

class Clock {
 public:
  // Seconds of game time since the previous frame (scaled), or the fixed step inside a physics step.
  float delta() const { return in_fixed_step_ ? fixed_delta_ : delta_; }
  // Real seconds since the previous frame, whatever the time scale.
  float unscaled_delta() const { return unscaled_delta_; }
  double game_time() const { return game_time_; }
  double real_time() const { return real_time_; }
  float time_scale() const { return time_scale_; }
  // Negative or non-finite scales are refused (kept as they were).
  void set_time_scale(float scale);
  float fixed_delta() const { return fixed_delta_; }
  long frame() const { return frame_; }
  bool in_fixed_step() const { return in_fixed_step_; }
  // How far game time has run past the last physics step, as a share of a step (for drawing
  // bodies between steps).
  float fixed_alpha() const { return fixed_delta_ > 0 ? static_cast<float>(accumulator_ / fixed_delta_) : 0; }
  // Game time not yet taken by a physics step. A replay restores it at the moment its run began, so
  // that the same frames give the same steps.
  double accumulator() const { return accumulator_; }
  void set_accumulator(double seconds) {
    accumulator_ = seconds >= 0 && seconds < fixed_delta_ ? seconds : 0;
  }
  // Sets game and real time (a replay starts from the times its run began at: waits and delays
  // end on the same frames).
  void set_times(double game_time, double real_time) {
    game_time_ = game_time;
    real_time_ = real_time;
  }

  // Longest frame the game lets pass at once; longer stalls are cut to this.
  static constexpr float kMaxDelta = 1.0f / 3.0f;
  static constexpr int kMaxStepsPerFrame = 8;

  // Advances to a new frame that lasted `real_seconds`; returns the number of physics steps due.
  int begin_frame(double real_seconds);
  void begin_fixed_step() { in_fixed_step_ = true; }
  void end_fixed_step() { in_fixed_step_ = false; }

 private:
  float delta_ = 0;
  float unscaled_delta_ = 0;
  double game_time_ = 0;
  double real_time_ = 0;
  float time_scale_ = 1;
  float fixed_delta_ = 0.02f;
  double accumulator_ = 0;
  long frame_ = 0;
  bool in_fixed_step_ = false;
};

}  // namespace tv
