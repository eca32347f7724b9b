#pragma once
// A small synthesiser for the game's own sounds: band-limited oscillators, noise, envelopes,
// filters and pitch sweeps, rendered offline into mono float buffers. Everything is deterministic
// (seeded noise), so the same code gives the same sounds on every run.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane::synth {

using Buffer = std::vector<float>;

enum class Wave { Sine, Triangle, Square, Saw, Noise };

// White noise in -1..1 (xorshift: fast, and the same sequence for the same seed).
class Noise {
 public:
  explicit Noise(std::uint32_t seed = 0x9E3779B9u) : state_(seed ? seed : 1u) {}
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(static_cast<std::int32_t>(state_)) * (1.0f / 2147483648.0f);
  }
  // Uniform in 0..1.
  float unit() { return next() * 0.5f + 0.5f; }

 private:
  std::uint32_t state_;
};

// sin(2 pi x) for x in any range, from a table (the renderer calls it for every sample).
float sine01(float x);

// Attack (linear), decay (exponential to the sustain level), release (exponential) times in seconds.
struct Adsr {
  float attack = 0.002f;
  float decay = 0.1f;
  float sustain = 0.0f;
  float release = 0.05f;
};

// Runs an envelope sample by sample; the gate closes after `hold` seconds (or once the attack has
// peaked, if later) and the release follows.
class Envelope {
 public:
  Envelope(const Adsr& adsr, float hold, int rate);
  inline float next();
  // Samples until the envelope is silent.
  long length() const { return length_; }

 private:
  float level_ = 0;
  float attack_step_, decay_k_, release_k_, sustain_;
  long gate_, length_, taper_, n_ = 0;
  bool attacking_ = true;
};

// One-pole filters for gentle shaping (6 dB per octave).
class OnePole {
 public:
  void set_cutoff(float hz, int rate);
  float lowpass(float x) { return state_ += a_ * (x - state_); }
  float highpass(float x) { return x - lowpass(x); }

 private:
  float a_ = 1, state_ = 0;
};

// Two-pole state-variable filter (trapezoidal form: stable while its cutoff moves).
class StateVariable {
 public:
  enum class Mode { LowPass, BandPass, HighPass };
  void set(float cutoff_hz, float q, int rate);
  inline float process(float x, Mode mode);

 private:
  float a1_ = 0, a2_ = 0, a3_ = 0, k_ = 1.4f, ic1_ = 0, ic2_ = 0;
};

// A frequency moving exponentially from `from` to `to` Hz over `time` seconds, then held.
struct Sweep {
  float from = 440;
  float to = 440;
  float time = 0;
};

// Everything one note needs.
struct Tone {
  Wave wave = Wave::Sine;
  Sweep pitch;
  float hold = 0.1f;  // seconds before the release starts
  Adsr env;
  float gain = 1;
  float pulse_width = 0.5f;  // square only
  // Vibrato in semitones at `vibrato_rate` Hz, faded in after `vibrato_delay` seconds.
  float vibrato_depth = 0, vibrato_rate = 5.5f, vibrato_delay = 0.15f;
  // Phase modulation by a sine at `fm_ratio` times the pitch; the index decays over `fm_decay` s
  // (bells, mallets and chimes).
  float fm_ratio = 0, fm_index = 0, fm_decay = 0.2f;
  // Detuned copies (pads, brass): `voices` oscillators spread over `detune_cents`.
  int voices = 1;
  float detune_cents = 0;
  // A resonant filter whose cutoff follows `cutoff_sweep` times (1 + `filter_env` x envelope).
  enum class Filter { None, LowPass, BandPass, HighPass } filter = Filter::None;
  Sweep cutoff_sweep{20000, 20000, 0};
  float resonance = 0.707f;
  float filter_env = 0;
  // Soft saturation amount (0 = clean).
  float drive = 0;
  std::uint32_t seed = 1;
};

// Adds `tone` into `out` from `start` seconds. With `wrap`, what runs past the end continues at the
// start (loops render their tails into their own beginning, so the join is seamless).
void add_tone(Buffer& out, int rate, const Tone& tone, double start, bool wrap = false);

// Seconds until the tone is silent.
float tone_length(const Tone& tone);

// A feedback delay. `circular` treats the buffer as a loop (its tail echoes into its start).
void echo(Buffer& buffer, int rate, float delay, float feedback, float mix, bool circular);

// The same delay run piece by piece over a signal too long to hold: its state carries from one
// run() to the next, so pieces give exactly what one run over the whole would.
class Echo {
 public:
  Echo(int rate, float delay, float feedback, float mix);
  // With `write` false the line only listens (a loop's first silent round).
  void run(float* samples, std::size_t count, bool write);
  // Off when the delay is shorter than a sample or not shorter than the `length` it echoes in.
  bool active(std::size_t length) const { return !line_.empty() && line_.size() < length; }

 private:
  std::vector<float> line_;
  std::size_t at_ = 0;
  float feedback_, mix_;
};

// Removes any constant offset without touching the first and last samples (a window-shaped
// correction), so a one-shot still starts and ends at 0.
void remove_dc_one_shot(Buffer& buffer);
// Removes the mean (loops: the correction is the same everywhere, the join stays as it is).
void remove_dc_loop(Buffer& buffer);
float peak(const Buffer& buffer);
// Cuts a one-shot's tail once it stays below `floor` times its peak (ringing echoes fall far below
// hearing long before the buffer ends), fading the last millisecond.
void trim_tail(Buffer& buffer, int rate, float floor = 0.001f);
// Scales to the given peak (a silent buffer stays silent).
void normalise(Buffer& buffer, float target_peak);

// MIDI note number to Hz (69 = A 440).
float midi_hz(float note);

// --- Inline: called for every sample.

inline float Envelope::next() {
  if (n_ >= length_) return 0.0f;
  if (n_ < gate_) {
    if (attacking_) {
      level_ += attack_step_;
      if (level_ >= 1.0f) {
        level_ = 1.0f;
        attacking_ = false;
      }
    } else {
      level_ = sustain_ + (level_ - sustain_) * decay_k_;
    }
  } else {
    level_ *= release_k_;
  }
  float out = level_;
  const long left = length_ - n_;
  if (left < taper_) out *= static_cast<float>(left) / static_cast<float>(taper_);
  ++n_;
  return out;
}

inline float StateVariable::process(float x, Mode mode) {
  const float v3 = x - ic2_;
  const float v1 = a1_ * ic1_ + a2_ * v3;
  const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
  ic1_ = 2 * v1 - ic1_;
  ic2_ = 2 * v2 - ic2_;
  switch (mode) {
    case Mode::LowPass:
      return v2;
    case Mode::BandPass:
      return v1;
    case Mode::HighPass:
      return x - k_ * v1 - v2;
  }
  return v2;
}

}  // namespace tolvane::synth
