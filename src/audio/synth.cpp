/*
 * Mixes synthesised tones into a buffer of float samples and finishes the result with echo, offset
 * removal, trimming and levelling. add_tone turns a start time into a sample index and picks the
 * loop made for the waveform; that loop passes each oscillator sample through filter, drive and
 * envelope and adds it to what the buffer holds, so tones can overlap. Tones that wrap and the
 * circular echo carry their tails over the end to the beginning, for buffers that are played as
 * loops.
 */
#include "audio/synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvane::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSineSize = 4096;
// Decay and release times are given as the time to fall by 60 dB.
constexpr double kLn1000 = 6.907755;
// Filters follow a moving cutoff in steps this many samples apart (tan() per sample costs too much).
constexpr int kFilterUpdate = 16;

// Built once, at first use. The extra last entry repeats the start of the cycle, so that
// interpolation can read i + 1 without wrapping.
const std::array<float, kSineSize + 1>& sine_table() {
  static const auto table = [] {
    std::array<float, kSineSize + 1> t{};
    for (int i = 0; i <= kSineSize; ++i) t[i] = static_cast<float>(std::sin(2 * kPi * i / kSineSize));
    return t;
  }();
  return table;
}

// The step correction that removes most aliasing from a waveform's jumps.
inline float poly_blep(float t, float dt) {
  // Just after the jump: the correction is -1 at t = 0 and climbs to 0 at t = dt.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  // Just before the jump: it climbs from 0 at t = 1 - dt towards 1 as t nears 1.
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

inline float wrap01(float x) {
  // A truncating cast instead of floor(): floor is a library call on plain x86-64.
  const float f = x - static_cast<float>(static_cast<long>(x));
  // The cast cuts towards zero, so negative input leaves a negative fraction: -0.25 becomes 0.75.
  return f < 0 ? f + 1.0f : f;
}

inline float sine_lookup(float x) {
  static const auto& table = sine_table();
  const float position = wrap01(x) * kSineSize;
  // A tiny negative x can round to exactly 1.0 in wrap01, giving position 4096. The limit keeps i
  // + 1 inside the table.
  const int i = std::min(static_cast<int>(position), kSineSize - 1);
  const float frac = position - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * frac;
}

// The factor that, multiplied in once per sample, takes `from` to `to` in `samples` steps: 440 to
// 880 over 100 samples gives 2^(1/100), about 1.00696. A sweep with no length or with an end at or
// below 0 gives 1, which holds the value still.
float sweep_factor(const Sweep& s, long samples) {
  if (samples <= 0 || s.from <= 0 || s.to <= 0) return 1.0f;
  return static_cast<float>(std::pow(static_cast<double>(s.to) / s.from, 1.0 / static_cast<double>(samples)));
}

}  // namespace

float sine01(float x) {
  return sine_lookup(x);
}

Envelope::Envelope(const Adsr& adsr, float hold, int rate) {
  const double r = rate;
  attack_step_ = adsr.attack > 0 ? static_cast<float>(1.0 / (adsr.attack * r)) : 1.0f;
  // A per-sample multiplier: 0.1 s at 44100 Hz is 4410 samples, so the factor is about 0.99843,
  // and 4410 of them make 0.001, which is -60 dB. A time of 0 gives 0, an immediate drop.
  decay_k_ = adsr.decay > 0 ? static_cast<float>(std::exp(-kLn1000 / (adsr.decay * r))) : 0.0f;
  release_k_ = adsr.release > 0 ? static_cast<float>(std::exp(-kLn1000 / (adsr.release * r))) : 0.0f;
  sustain_ = std::clamp(adsr.sustain, 0.0f, 1.0f);
  // The gate stays open at least until the attack has peaked: a struck sound with no hold still
  // reaches full level before it rings out.
  gate_ = std::max(1L, std::lround(std::max({hold, adsr.attack, 0.0f}) * r));
  // The release lasts at least 1 ms and at least one sample, so the length always exceeds the
  // gate.
  length_ = gate_ + std::max(1L, std::lround(std::max(adsr.release, 0.001f) * r));
  // The last 2 ms fall linearly to exactly 0: an exponential never gets there by itself.
  taper_ = std::min(length_, std::max(1L, std::lround(0.002 * r)));
}

void OnePole::set_cutoff(float hz, int rate) {
  // The cutoff stays under half the sample rate; at the upper limit a_ is about 0.95, and it
  // shrinks towards 0 as the cutoff falls.
  hz = std::clamp(hz, 1.0f, 0.49f * rate);
  a_ = static_cast<float>(1.0 - std::exp(-2.0 * kPi * hz / rate));
}

void StateVariable::set(float cutoff_hz, float q, int rate) {
  // tan() shoots up as the cutoff nears half the sample rate, so it is held at 0.45 of the rate.
  // The floor on q below likewise keeps k_ from exceeding 10.
  cutoff_hz = std::clamp(cutoff_hz, 20.0f, 0.45f * rate);
  const float g = static_cast<float>(std::tan(kPi * cutoff_hz / rate));
  k_ = 1.0f / std::max(q, 0.1f);
  a1_ = 1.0f / (1.0f + g * (g + k_));
  a2_ = g * a1_;
  a3_ = g * a2_;
}

// The 1 ms floor is the same shortest release that Envelope uses.
float tone_length(const Tone& tone) {
  return std::max(tone.hold, 0.0f) + std::max(tone.env.release, 0.001f);
}

namespace {

// Everything add_tone() keeps from sample to sample.
struct Voicing {
  static constexpr int kMaxVoices = 8;
  int voices = 1;
  // Phases count turns from 0 to 1. Detune is a frequency multiplier, 1 for an undetuned voice.
  std::array<float, kMaxVoices> phase{}, detune{};
  float pulse_width = 0.5f;
};

// One oscillator sample of every unison voice, advancing their phases. A template per waveform, so
// that the per-sample loop does not ask which waveform it is.
template <Wave W>
inline float oscillate(Voicing& v, float f, float inv_rate, float fm_offset, Noise& noise) {
  float s = 0;
  for (int i = 0; i < v.voices; ++i) {
    // Below half a turn per sample, one subtraction is enough to wrap the phase, and the two
    // correction zones of poly_blep cannot overlap.
    const float dt = std::min(f * v.detune[i] * inv_rate, 0.49f);
    float p = v.phase[i];
    if constexpr (W == Wave::Sine) {
      // The modulation shifts only where the table is read; the stored phase advances as if there
      // were none.
      s += sine_lookup(p + fm_offset);
    } else if constexpr (W == Wave::Triangle) {
      s += 1.0f - 4.0f * std::fabs(p - 0.5f);
    } else if constexpr (W == Wave::Saw) {
      s += 2.0f * p - 1.0f - poly_blep(p, dt);
    } else if constexpr (W == Wave::Square) {
      // q is the phase measured from the falling edge: with a width of 0.25, p = 0.25 gives q = 1,
      // wrapped to 0. Each of the two edges so gets its own correction, with opposite signs.
      float q = p + 1.0f - v.pulse_width;
      if (q >= 1.0f) q -= 1.0f;
      s += (p < v.pulse_width ? 1.0f : -1.0f) + poly_blep(p, dt) - poly_blep(q, dt);
    } else {
      s += noise.next();
    }
    p += dt;
    if (p >= 1.0f) p -= 1.0f;
    v.phase[i] = p;
  }
  return s;
}

template <Wave W>
void render_tone(Buffer& out, int rate, const Tone& t, long index, bool wrap) {
  Envelope env(t.env, t.hold, rate);
  const long count = env.length();
  const long size = static_cast<long>(out.size());

  Voicing v;
  v.voices = std::clamp(t.voices, 1, Voicing::kMaxVoices);
  v.pulse_width = std::clamp(t.pulse_width, 0.05f, 0.95f);
  // Start phases and the noise waveform draw from this one generator, so changing the order of
  // draws changes the sound.
  Noise noise(t.seed);
  for (int i = 0; i < v.voices; ++i) {
    // Triangles and saws start at their zero crossing; unison voices at scattered phases so that
    // they do not start out as one loud wave.
    v.phase[i] = v.voices > 1 ? noise.unit() * 0.999f
                              : (W == Wave::Triangle ? 0.25f
                                 : W == Wave::Saw    ? 0.5f
                                                     : 0.0f);
    // Voices spread evenly around the pitch: three voices with 12 cents sit at -6, 0 and +6.
    const double spread = v.voices > 1 ? static_cast<double>(i) / (v.voices - 1) - 0.5 : 0.0;
    v.detune[i] = static_cast<float>(std::pow(2.0, t.detune_cents * spread / 1200.0));
  }
  // Voices at scattered phases add up in power rather than amplitude, so four of them are divided
  // by 2, not by 4.
  const float voice_gain = t.gain / std::sqrt(static_cast<float>(v.voices));

  float freq = t.pitch.from;
  const long pitch_steps = std::lround(t.pitch.time * rate);
  const float pitch_k = sweep_factor(t.pitch, pitch_steps);
  float cutoff = t.cutoff_sweep.from;
  const long cutoff_steps = std::lround(t.cutoff_sweep.time * rate);
  const float cutoff_k = sweep_factor(t.cutoff_sweep, cutoff_steps);

  // Depth is in semitones: 1 gives about 0.059, the part of the frequency added at the peak of the
  // swing.
  const float vibrato_ratio = static_cast<float>(std::pow(2.0, t.vibrato_depth / 12.0) - 1.0);
  const long vibrato_start = std::lround(t.vibrato_delay * rate);
  // Once its delay has passed, vibrato grows to full depth over 0.15 s instead of setting in at
  // once.
  const float vibrato_fade = 1.0f / std::max(1.0f, 0.15f * rate);
  float vibrato_phase = 0, vibrato_amount = 0;
  // Only the sine branch of oscillate uses the offset, so other waveforms skip the modulation
  // work.
  float fm_phase = 0, fm_index = W == Wave::Sine ? t.fm_index : 0.0f;
  // Unlike the envelope times, fm_decay is the time to fall to 1/e, about 37 percent.
  const float fm_k = t.fm_decay > 0 ? static_cast<float>(std::exp(-1.0 / (t.fm_decay * rate))) : 0.0f;

  StateVariable filter;
  const bool filtered = t.filter != Tone::Filter::None;
  const auto mode = t.filter == Tone::Filter::LowPass    ? StateVariable::Mode::LowPass
                    : t.filter == Tone::Filter::BandPass ? StateVariable::Mode::BandPass
                                                         : StateVariable::Mode::HighPass;
  // The starting -1 forces coefficients to be made at i = 0, before the filter sees its first
  // sample.
  float filter_set_at = -1;  // the cutoff the coefficients were made for
  const float inv_rate = 1.0f / static_cast<float>(rate);

  for (long i = 0; i < count; ++i, ++index) {
    // A one-shot tone is cut at the end of the buffer. A wrapping one goes on from the start, as
    // many times as its length needs.
    if (index >= size) {
      if (!wrap) break;
      index = 0;
    }
    const float level = env.next();

    float f = freq;
    if (vibrato_ratio > 0 && i >= vibrato_start) {
      vibrato_amount = std::min(1.0f, vibrato_amount + vibrato_fade);
      f *= 1.0f + vibrato_ratio * vibrato_amount * sine_lookup(vibrato_phase);
      vibrato_phase += t.vibrato_rate * inv_rate;
      if (vibrato_phase >= 1) vibrato_phase -= 1;
    }

    float fm_offset = 0;
    if (fm_index > 1e-4f) {
      fm_offset = fm_index * sine_lookup(fm_phase);
      fm_phase += f * t.fm_ratio * inv_rate;
      // A high fm_ratio can advance by more than one turn per sample, so all whole turns are
      // dropped, not just one.
      fm_phase -= static_cast<float>(static_cast<int>(fm_phase));
      fm_index *= fm_k;
    }
    float s = oscillate<W>(v, f, inv_rate, fm_offset, noise);

    if (filtered) {
      if (i % kFilterUpdate == 0) {
        // New coefficients only when the cutoff moved audibly (tan() is the costly part).
        const float wanted = cutoff * (1.0f + t.filter_env * level);
        // The threshold is 0.2 percent: around 1000 Hz, moves of up to 2 Hz keep the old
        // coefficients.
        if (std::fabs(wanted - filter_set_at) > 0.002f * wanted) {
          filter.set(wanted, t.resonance, rate);
          filter_set_at = wanted;
        }
      }
      s = filter.process(s, mode);
    }
    // Soft saturation that leaves 0 and full scale in place and lifts what lies between: with
    // drive 1, 0.5 becomes 1 / 1.5, about 0.67.
    if (t.drive > 0) s = s * (1.0f + t.drive) / (1.0f + t.drive * std::fabs(s));

    // The envelope comes after the drive, so the tone keeps its distortion while it fades.
    out[static_cast<std::size_t>(index)] += s * level * voice_gain;

    // After the last step the value stays where the sweep ended for the rest of the tone.
    if (i < pitch_steps) freq *= pitch_k;
    if (i < cutoff_steps) cutoff *= cutoff_k;
  }
}

}  // namespace

void add_tone(Buffer& out, int rate, const Tone& t, double start, bool wrap) {
  // An empty buffer must leave here, as the wrapped start below divides by its size.
  if (out.empty() || rate <= 0) return;
  const long size = static_cast<long>(out.size());
  // Start is in seconds, and a negative one counts as 0. In a 2 s loop, a start of 2.5 s lands at
  // 0.5 s; without wrapping, such a tone is dropped.
  long index = std::lround(std::max(start, 0.0) * rate);
  if (index >= size) {
    if (!wrap) return;
    index %= size;
  }
  switch (t.wave) {
    case Wave::Sine:
      render_tone<Wave::Sine>(out, rate, t, index, wrap);
      break;
    case Wave::Triangle:
      render_tone<Wave::Triangle>(out, rate, t, index, wrap);
      break;
    case Wave::Square:
      render_tone<Wave::Square>(out, rate, t, index, wrap);
      break;
    case Wave::Saw:
      render_tone<Wave::Saw>(out, rate, t, index, wrap);
      break;
    case Wave::Noise:
      render_tone<Wave::Noise>(out, rate, t, index, wrap);
      break;
  }
}

Echo::Echo(int rate, float delay, float feedback, float mix) : feedback_(feedback), mix_(mix) {
  // The line's length is the delay itself. A delay that rounds to 0 samples leaves it empty, and
  // run() must not be called then, since it reads the line unconditionally.
  const long d = std::lround(delay * rate);
  if (d > 0) line_.assign(static_cast<std::size_t>(d), 0.0f);
}

void Echo::run(float* samples, std::size_t count, bool write) {
  for (std::size_t i = 0; i < count; ++i) {
    float& sample = samples[i];
    // The slot holds the sample from one full delay ago and must be read before it is overwritten.
    // With feedback 0.5, a single click returns at 1, 0.5, 0.25 and so on, each times mix_. at_
    // survives the call, so a sound passed in consecutive pieces echoes as one.
    const float delayed = line_[at_];
    line_[at_] = sample + delayed * feedback_;
    if (write) sample += delayed * mix_;
    if (++at_ == line_.size()) at_ = 0;
  }
}

void echo(Buffer& buffer, int rate, float delay, float feedback, float mix, bool circular) {
  Echo e(rate, delay, feedback, mix);
  if (!e.active(buffer.size())) return;
  // A loop goes round once silently first, so that its end's echoes are in the line at its start.
  if (circular) e.run(buffer.data(), buffer.size(), false);
  e.run(buffer.data(), buffer.size(), true);
}

// Subtracts a sine-squared hump instead of a constant: it is 0 at both ends, so a sound that
// starts and ends in silence gets no click there. k makes the hump's sum equal the buffer's, so
// the total comes to 0.
void remove_dc_one_shot(Buffer& buffer) {
  const std::size_t n = buffer.size();
  // With one sample n - 1 would be 0, and with two the window is practically 0 at both, leaving
  // nothing to divide by.
  if (n < 3) return;
  double sum = 0, window_sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += buffer[i];
    const double w = std::sin(kPi * static_cast<double>(i) / static_cast<double>(n - 1));
    window_sum += w * w;
  }
  const double k = sum / window_sum;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = std::sin(kPi * static_cast<double>(i) / static_cast<double>(n - 1));
    buffer[i] = static_cast<float>(buffer[i] - k * w * w);
  }
}

// In a loop the same shift for every sample keeps the seam as it was, so no window is needed.
void remove_dc_loop(Buffer& buffer) {
  if (buffer.empty()) return;
  double sum = 0;
  for (float s : buffer) sum += s;
  const float mean = static_cast<float>(sum / static_cast<double>(buffer.size()));
  for (float& s : buffer) s -= mean;
}

float peak(const Buffer& buffer) {
  float p = 0;
  for (float s : buffer) p = std::max(p, std::fabs(s));
  return p;
}

void trim_tail(Buffer& buffer, int rate, float floor) {
  // The limit is relative to the buffer's own peak. A silent buffer has limit 0 and is trimmed to
  // nothing.
  const float limit = peak(buffer) * floor;
  std::size_t end = buffer.size();
  while (end > 0 && std::fabs(buffer[end - 1]) <= limit) --end;
  const std::size_t fade = std::min<std::size_t>(end, static_cast<std::size_t>(rate / 1000) + 1);
  // The fade, about 1 ms (45 samples at 44100 Hz), is taken from the quiet part after the last
  // loud sample where there is room; otherwise it covers the end of the sound.
  end = std::min(buffer.size(), end + fade);
  buffer.resize(end);
  // Counts back from the end, so the very last sample is multiplied by 0.
  for (std::size_t i = 0; i < fade && i < end; ++i)
    buffer[end - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
}

void normalise(Buffer& buffer, float target_peak) {
  const float p = peak(buffer);
  // Silence has no peak to scale by and is left alone.
  if (p <= 0) return;
  const float k = target_peak / p;
  for (float& s : buffer) s *= k;
}

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880 and 60 about 261.6. Fractions of a
// note work too.
float midi_hz(float note) {
  return 440.0f * std::exp2((note - 69.0f) / 12.0f);
}

}  // namespace tolvane::synth
