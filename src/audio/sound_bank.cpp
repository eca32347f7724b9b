#include "audio/sound_bank.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <tuple>

#include "audio/synth.h"

namespace tolvane {

using synth::Adsr;
using synth::Buffer;
using synth::Sweep;
using synth::Tone;
using synth::Wave;
using Filter = Tone::Filter;

namespace {

// --- Building blocks shared by effects and songs.

Tone make_tone(Wave wave, float hz, float hold, Adsr env, float gain) {
  Tone t;
  t.wave = wave;
  t.pitch = {hz, hz, 0};
  t.hold = hold;
  t.env = env;
  t.gain = gain;
  return t;
}

Tone with_sweep(Tone t, float to, float time) {
  t.pitch.to = to;
  t.pitch.time = time;
  return t;
}

Tone with_filter(Tone t, Filter filter, float cutoff, float q = 0.707f, float filter_env = 0) {
  t.filter = filter;
  t.cutoff_sweep = {cutoff, cutoff, 0};
  t.resonance = q;
  t.filter_env = filter_env;
  return t;
}

Tone with_fm(Tone t, float ratio, float index, float decay) {
  t.fm_ratio = ratio;
  t.fm_index = index;
  t.fm_decay = decay;
  return t;
}

Tone with_seed(Tone t, std::uint32_t seed) {
  t.seed = seed;
  return t;
}

std::size_t samples_for(double seconds, int rate) {
  return static_cast<std::size_t>(std::ceil(seconds * rate));
}

// A small deterministic random source for composing (the standard distributions differ between
// libraries, and the songs must be the same everywhere).
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : noise_(seed) {}
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(noise_.unit() * static_cast<float>(n) * 0.99999f); }
  float unit() { return noise_.unit(); }
  bool chance(float p) { return unit() < p; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
  }

 private:
  synth::Noise noise_;
};

// --- Effects (44.1 kHz mono).

constexpr int kFx = SoundBank::kEffectRate;

Buffer fx_buffer(double seconds) {
  return Buffer(samples_for(seconds, kFx), 0.0f);
}

void add(Buffer& b, const Tone& t, double at) {
  synth::add_tone(b, kFx, t, at);
}

// A soft "tock": a sine that drops in pitch, a breath of noise and a glint on top.
Buffer ui_click() {
  Buffer b = fx_buffer(0.12);
  add(b, with_sweep(make_tone(Wave::Sine, 1500, 0.03f, {0.0008f, 0.06f, 0, 0.03f}, 1.0f), 800, 0.025f), 0);
  add(b,
      with_filter(make_tone(Wave::Noise, 0, 0.003f, {0.0003f, 0.004f, 0, 0.003f}, 0.25f), Filter::HighPass,
                  3000),
      0);
  add(b, make_tone(Wave::Triangle, 2400, 0.012f, {0.0005f, 0.025f, 0, 0.01f}, 0.18f), 0);
  return b;
}

// Two quick rising blips with a bell edge: "yes, that one".
Buffer select_blip() {
  Buffer b = fx_buffer(0.3);
  const float notes[] = {synth::midi_hz(88), synth::midi_hz(95)};  // E6, B6
  for (int i = 0; i < 2; ++i) {
    const double at = i * 0.065;
    const float hold = i == 0 ? 0.05f : 0.08f;
    Tone square =
        with_filter(make_tone(Wave::Square, notes[i], hold, {0.001f, 0.08f, 0.3f, 0.05f + 0.03f * i}, 0.45f),
                    Filter::LowPass, 2500);
    add(b, square, at);
    add(b, with_fm(make_tone(Wave::Sine, notes[i], 0.01f, {0.001f, 0.18f, 0, 0.08f}, 0.4f), 2, 1.2f, 0.05f),
        at);
  }
  return b;
}

// A low, buzzy "uh-uh" falling by a step: refusal without harshness (the low-pass keeps it round).
Buffer denied_buzz() {
  Buffer b = fx_buffer(0.4);
  const float starts[] = {233, 196}, ends[] = {220, 185};
  for (int i = 0; i < 2; ++i) {
    Tone t = make_tone(Wave::Square, starts[i], i == 0 ? 0.11f : 0.15f, {0.004f, 0.2f, 0.8f, 0.035f}, 0.55f);
    t = with_filter(with_sweep(t, ends[i], 0.1f), Filter::LowPass, 1400, 1.2f);
    t.voices = 2;
    t.detune_cents = 18;
    add(b, t, i * 0.17);
  }
  return b;
}

// "Cha-ching": a bright rustle, then two coin bells a fourth apart ringing out.
Buffer purchase_coins() {
  Buffer b = fx_buffer(0.85);
  add(b,
      with_filter(make_tone(Wave::Noise, 0, 0.02f, {0.001f, 0.05f, 0, 0.04f}, 0.35f), Filter::BandPass, 8000,
                  2),
      0);
  add(b, with_sweep(make_tone(Wave::Triangle, 660, 0.01f, {0.001f, 0.04f, 0, 0.02f}, 0.2f), 440, 0.03f), 0);
  add(b,
      with_fm(make_tone(Wave::Sine, synth::midi_hz(95), 0.0f, {0.001f, 0.4f, 0, 0.25f}, 0.5f), 2, 1.5f,
              0.08f),
      0.01);
  add(b,
      with_fm(make_tone(Wave::Sine, synth::midi_hz(100), 0.0f, {0.001f, 0.6f, 0, 0.45f}, 0.5f), 2, 1.5f,
              0.08f),
      0.085);
  synth::echo(b, kFx, 0.09f, 0.25f, 0.25f, false);
  return b;
}

Tone brass(float note, float hold, float gain) {
  Tone t = make_tone(Wave::Saw, synth::midi_hz(note), hold, {0.02f, 0.3f, 0.7f, 0.18f}, gain);
  t = with_filter(t, Filter::LowPass, 900, 0.9f, 3.5f);
  t.voices = 3;
  t.detune_cents = 14;
  t.vibrato_depth = 0.15f;
  t.vibrato_delay = 0.25f;
  t.drive = 0.3f;
  return t;
}

Tone bell(float note, float decay, float gain, float ratio = 2, float index = 1.5f) {
  return with_fm(make_tone(Wave::Sine, synth::midi_hz(note), 0.0f, {0.001f, decay, 0, decay * 0.6f}, gain),
                 ratio, index, 0.08f);
}

// A short fanfare: three quick brass pick-ups (G C E) into a held G over a C chord, with timpani
// and a sprinkle of bells.
Buffer win_fanfare() {
  Buffer b = fx_buffer(2.0);
  const float pickups[] = {67, 72, 76};
  for (int i = 0; i < 3; ++i) add(b, brass(pickups[i], 0.09f, 0.42f), i * 0.12);
  const double final_at = 0.36;
  add(b, brass(79, 0.85f, 0.45f), final_at);
  add(b, brass(72, 0.85f, 0.28f), final_at);
  add(b, brass(76, 0.85f, 0.28f), final_at);
  add(b, make_tone(Wave::Triangle, synth::midi_hz(48), 0.85f, {0.01f, 0.5f, 0.7f, 0.2f}, 0.45f), final_at);
  for (double at : {0.0, final_at})
    add(b, with_sweep(make_tone(Wave::Sine, 95, 0.05f, {0.001f, 0.5f, 0, 0.2f}, 0.6f), 60, 0.08f), at);
  const float sparkle[] = {96, 100, 103};
  for (int i = 0; i < 3; ++i) add(b, bell(sparkle[i], 0.35f, 0.22f), final_at + 0.06 * i);
  synth::echo(b, kFx, 0.12f, 0.2f, 0.2f, false);
  return b;
}

// A glassy two-note chime (inharmonic bell partials), for a trick that scored.
Buffer trick_chime() {
  Buffer b = fx_buffer(1.0);
  add(b, bell(93, 0.7f, 0.5f, 3.5f, 2.0f), 0);
  add(b, bell(100, 0.7f, 0.5f, 3.5f, 2.0f), 0.05);
  add(b, make_tone(Wave::Sine, synth::midi_hz(105), 0.0f, {0.002f, 0.3f, 0, 0.2f}, 0.12f), 0.05);
  synth::echo(b, kFx, 0.11f, 0.3f, 0.3f, false);
  return b;
}

// A sparkle: a quick rising arpeggio of glints over a hiss of shimmer, echoed.
Buffer pickup_sparkle() {
  Buffer b = fx_buffer(0.7);
  const float notes[] = {84, 88, 91, 96, 100};
  for (int i = 0; i < 5; ++i) {
    const double at = i * 0.035;
    add(b, make_tone(Wave::Triangle, synth::midi_hz(notes[i]), 0.03f, {0.001f, 0.12f, 0, 0.06f}, 0.45f), at);
    add(b,
        with_fm(make_tone(Wave::Sine, synth::midi_hz(notes[i]), 0.0f, {0.001f, 0.1f, 0, 0.06f}, 0.3f), 4,
                0.8f, 0.03f),
        at);
  }
  add(b, with_filter(make_tone(Wave::Noise, 0, 0.15f, {0.02f, 0.2f, 0, 0.1f}, 0.08f), Filter::HighPass, 7000),
      0);
  synth::echo(b, kFx, 0.075f, 0.35f, 0.35f, false);
  return b;
}

// A cartoon "shlick": resonant noise swept down, a soft low "thup" and a squelchy buzz under it.
Buffer spikes_squish() {
  Buffer b = fx_buffer(0.32);
  Tone squish = with_filter(make_tone(Wave::Noise, 0, 0.12f, {0.002f, 0.2f, 0.5f, 0.06f}, 1.2f),
                            Filter::BandPass, 4500, 4);
  squish.cutoff_sweep = {4500, 700, 0.16f};
  add(b, squish, 0);
  add(b, with_sweep(make_tone(Wave::Sine, 320, 0.05f, {0.001f, 0.12f, 0, 0.04f}, 0.5f), 110, 0.08f), 0);
  add(b,
      with_filter(with_sweep(make_tone(Wave::Saw, 180, 0.06f, {0.001f, 0.1f, 0, 0.04f}, 0.25f), 90, 0.1f),
                  Filter::LowPass, 1200),
      0);
  return b;
}

// Limb bumps: a falling sine thud with a puff of low noise; each variant has its own weight.
struct BumpShape {
  float from, to, noise_cutoff, length, slap;
  std::uint32_t seed;
};
Buffer body_bump(const BumpShape& s) {
  Buffer b = fx_buffer(s.length * 1.6 + 0.05);
  add(b,
      with_sweep(make_tone(Wave::Sine, s.from, s.length * 0.4f, {0.001f, s.length, 0, s.length * 0.5f}, 1.0f),
                 s.to, 0.06f),
      0);
  add(b,
      with_seed(with_filter(make_tone(Wave::Noise, 0, 0.02f, {0.001f, 0.05f, 0, 0.03f}, 0.6f),
                            Filter::LowPass, s.noise_cutoff, 0.8f),
                s.seed),
      0);
  if (s.slap > 0) add(b, make_tone(Wave::Triangle, s.from * 3, 0.01f, {0.0005f, 0.02f, 0, 0.01f}, s.slap), 0);
  return b;
}

// Scooter and wheel knocks: a thud plus the few ringing partials of a hollow plastic-and-metal
// body, and a click of contact.
struct ClonkShape {
  float from, to;
  std::array<float, 3> partials;
  std::array<float, 3> decays;
  float click_band;
  std::uint32_t seed;
};
Buffer scooter_clonk(const ClonkShape& s) {
  Buffer b = fx_buffer(0.4);
  add(b, with_sweep(make_tone(Wave::Sine, s.from, 0.05f, {0.001f, 0.18f, 0, 0.06f}, 0.8f), s.to, 0.05f), 0);
  const float gains[] = {0.35f, 0.25f, 0.18f};
  for (int i = 0; i < 3; ++i)
    add(b,
        with_sweep(make_tone(Wave::Sine, s.partials[i], 0.0f, {0.0005f, s.decays[i], 0, s.decays[i] * 0.5f},
                             gains[i]),
                   s.partials[i] * 0.98f, 0.1f),
        0);
  add(b,
      with_seed(with_filter(make_tone(Wave::Noise, 0, 0.008f, {0.0005f, 0.02f, 0, 0.01f}, 0.5f),
                            Filter::BandPass, s.click_band, 1.5f),
                s.seed),
      0);
  return b;
}

// Joint cracks: a burst of tiny bright clicks, a dry woody knock and a short low crunch.
struct CrackShape {
  std::vector<float> clicks;
  float resonance;
  std::uint32_t seed;
};
Buffer joint_crack(const CrackShape& s) {
  Buffer b = fx_buffer(0.16);
  std::uint32_t seed = s.seed;
  float gain = 1.0f;
  for (float at : s.clicks) {
    add(b,
        with_seed(with_filter(make_tone(Wave::Noise, 0, 0.0015f, {0.0002f, 0.004f, 0, 0.003f}, gain),
                              Filter::HighPass, 2500),
                  seed++),
        at);
    gain *= 0.75f;
  }
  add(b,
      with_seed(with_filter(make_tone(Wave::Noise, 0, 0.004f, {0.0005f, 0.06f, 0, 0.03f}, 2.0f),
                            Filter::BandPass, s.resonance, 8),
                seed++),
      0);
  add(b, make_tone(Wave::Triangle, s.resonance * 0.5f, 0.005f, {0.0005f, 0.03f, 0, 0.02f}, 0.3f), 0);
  add(b,
      with_seed(with_filter(make_tone(Wave::Noise, 0, 0.01f, {0.001f, 0.04f, 0, 0.02f}, 0.4f),
                            Filter::LowPass, 500),
                seed++),
      0.002);
  return b;
}

struct EffectRecipe {
  const char* name;
  std::function<Buffer()> render;
  float peak;  // how loud it sits beside the others
};

const std::vector<EffectRecipe>& effect_recipes() {
  static const std::vector<EffectRecipe> recipes = {
      {"UISFX", ui_click, 0.5f},
      {"PurchaseSFX", purchase_coins, 0.65f},
      {"SelectSFX", select_blip, 0.55f},
      {"DeniedSFX", denied_buzz, 0.5f},
      {"WinSFX", win_fanfare, 0.8f},
      {"TrickDoneSFX", trick_chime, 0.6f},
      {"PickupSFX", pickup_sparkle, 0.6f},
      {"SpikesSFX", spikes_squish, 0.6f},
      {"BumpSFX1",
       [] {
         return body_bump({150, 58, 900, 0.16f, 0, 11});
       },
       0.7f},
      {"BumpSFX2",
       [] {
         return body_bump({115, 45, 650, 0.2f, 0, 12});
       },
       0.7f},
      {"BumpSFX3",
       [] {
         return body_bump({200, 80, 1500, 0.12f, 0.15f, 13});
       },
       0.7f},
      {"ColSFX1",
       [] {
         return scooter_clonk({110, 50, {430, 1030, 1750}, {0.14f, 0.1f, 0.06f}, 2500, 21});
       },
       0.7f},
      {"ColSFX2",
       [] {
         return scooter_clonk({95, 42, {350, 820, 1460}, {0.18f, 0.12f, 0.07f}, 1800, 22});
       },
       0.7f},
      {"ColSFX3",
       [] {
         return scooter_clonk({135, 60, {520, 1290, 2230}, {0.11f, 0.08f, 0.05f}, 3200, 23});
       },
       0.7f},
      {"CrackSFX1",
       [] {
         return joint_crack({{0, 0.006f, 0.013f, 0.027f}, 1700, 31});
       },
       0.7f},
      {"CrackSFX2",
       [] {
         return joint_crack({{0, 0.004f, 0.018f}, 2300, 41});
       },
       0.7f},
      {"CrackSFX3",
       [] {
         return joint_crack({{0, 0.009f, 0.015f, 0.022f, 0.04f}, 1250, 51});
       },
       0.7f},
  };
  return recipes;
}

// --- Songs (22.05 kHz mono).

constexpr int kSong = SoundBank::kSongRate;

// One sound of an instrument; pitched layers follow the note (times `ratio`), the others (drums)
// keep their own pitch. `offset` delays a layer (claps are several bursts).
struct Layer {
  Tone tone;
  float ratio = 1;
  float offset = 0;
};
struct Instrument {
  std::vector<Layer> layers;
  bool pitched = true;
  float gate = 0.9f;  // share of the written length that the note is held
  bool wet = false;   // goes through the echo
};

Instrument pitched(std::vector<Layer> layers, float gate, bool wet) {
  return {std::move(layers), true, gate, wet};
}
Instrument drum(std::vector<Layer> layers) {
  return {std::move(layers), false, 1, false};
}

Tone pitched_tone(Wave wave, Adsr env, float gain) {
  return make_tone(wave, 440, 0.1f, env, gain);
}

// Leads.
Instrument flute() {
  Tone t = pitched_tone(Wave::Triangle, {0.04f, 0.3f, 0.8f, 0.12f}, 0.5f);
  t.vibrato_depth = 0.18f;
  t.vibrato_rate = 5;
  t.vibrato_delay = 0.2f;
  return pitched({{t}, {pitched_tone(Wave::Sine, {0.05f, 0.3f, 0.7f, 0.1f}, 0.12f), 2}}, 0.92f, true);
}
Instrument chip_lead(float pulse_width) {
  Tone t = with_filter(pitched_tone(Wave::Square, {0.005f, 0.25f, 0.7f, 0.08f}, 0.3f), Filter::LowPass, 3200,
                       0.8f);
  t.pulse_width = pulse_width;
  t.vibrato_depth = 0.12f;
  return pitched({{t}}, 0.85f, true);
}
Instrument saw_lead() {
  Tone t = with_filter(pitched_tone(Wave::Saw, {0.005f, 0.35f, 0.6f, 0.1f}, 0.34f), Filter::LowPass, 1200,
                       1.2f, 2.5f);
  t.voices = 2;
  t.detune_cents = 10;
  t.vibrato_depth = 0.1f;
  return pitched({{t}}, 0.85f, true);
}
Instrument brass_lead() {
  Tone t =
      with_filter(pitched_tone(Wave::Saw, {0.03f, 0.4f, 0.75f, 0.15f}, 0.4f), Filter::LowPass, 800, 0.9f, 3);
  t.voices = 3;
  t.detune_cents = 14;
  t.vibrato_depth = 0.12f;
  t.vibrato_delay = 0.25f;
  t.drive = 0.3f;
  return pitched({{t}}, 0.9f, true);
}
// Mallets and bells.
Instrument glock() {
  return pitched({{with_fm(pitched_tone(Wave::Sine, {0.001f, 0.6f, 0, 0.3f}, 0.45f), 3.5f, 1.2f, 0.06f)},
                  {pitched_tone(Wave::Sine, {0.001f, 0.25f, 0, 0.15f}, 0.08f), 4}},
                 0.5f, true);
}
Instrument marimba() {
  return pitched({{with_fm(pitched_tone(Wave::Sine, {0.001f, 0.35f, 0, 0.15f}, 0.5f), 4, 1.0f, 0.03f)}}, 0.4f,
                 true);
}
Instrument bells() {
  return pitched({{with_fm(pitched_tone(Wave::Sine, {0.001f, 0.9f, 0, 0.4f}, 0.4f), 2, 1.6f, 0.12f)}}, 0.4f,
                 true);
}
Instrument pluck() {
  return pitched(
      {{pitched_tone(Wave::Triangle, {0.002f, 0.25f, 0, 0.1f}, 0.4f)},
       {with_filter(pitched_tone(Wave::Square, {0.002f, 0.12f, 0, 0.06f}, 0.12f), Filter::LowPass, 1800)}},
      0.5f, true);
}
// Chords.
Instrument stab() {
  Tone t = with_filter(pitched_tone(Wave::Square, {0.002f, 0.12f, 0, 0.06f}, 0.22f), Filter::LowPass, 1600,
                       0.8f, 1.5f);
  t.voices = 2;
  t.detune_cents = 8;
  return pitched({{t}}, 0.6f, false);
}
Instrument warm_pad() {
  Tone t = with_filter(pitched_tone(Wave::Saw, {0.35f, 1.0f, 0.8f, 0.7f}, 0.15f), Filter::LowPass, 1300);
  t.voices = 2;
  t.detune_cents = 16;
  return pitched({{t}}, 0.95f, false);
}
Instrument soft_pad() {
  Tone t = pitched_tone(Wave::Triangle, {0.4f, 1.0f, 0.85f, 0.8f}, 0.2f);
  t.voices = 2;
  t.detune_cents = 10;
  return pitched({{t}}, 0.95f, false);
}
// Basses.
Instrument round_bass() {
  return pitched(
      {{pitched_tone(Wave::Triangle, {0.003f, 0.4f, 0.6f, 0.08f}, 0.55f)},
       {with_filter(pitched_tone(Wave::Square, {0.003f, 0.3f, 0.4f, 0.06f}, 0.12f), Filter::LowPass, 500)}},
      0.85f, false);
}
Instrument pluck_bass() {
  return pitched({{with_filter(pitched_tone(Wave::Saw, {0.002f, 0.25f, 0.3f, 0.06f}, 0.45f), Filter::LowPass,
                               500, 1.1f, 2)},
                  {pitched_tone(Wave::Sine, {0.002f, 0.3f, 0.4f, 0.06f}, 0.3f)}},
                 0.6f, false);
}
// Drums.
Instrument kick() {
  return drum({{with_sweep(make_tone(Wave::Sine, 150, 0.05f, {0.001f, 0.3f, 0, 0.08f}, 0.95f), 48, 0.07f)},
               {with_filter(make_tone(Wave::Noise, 0, 0.002f, {0.0003f, 0.005f, 0, 0.003f}, 0.25f),
                            Filter::LowPass, 3000)}});
}
Instrument snare() {
  return drum(
      {{with_filter(make_tone(Wave::Noise, 0, 0.03f, {0.001f, 0.14f, 0, 0.08f}, 0.34f), Filter::HighPass,
                    900)},
       {with_sweep(make_tone(Wave::Triangle, 210, 0.02f, {0.001f, 0.08f, 0, 0.04f}, 0.35f), 170, 0.05f)}});
}
Instrument rim() {
  return drum({{with_filter(make_tone(Wave::Noise, 0, 0.005f, {0.001f, 0.04f, 0, 0.02f}, 0.35f),
                            Filter::BandPass, 2500, 1.5f)},
               {make_tone(Wave::Triangle, 420, 0.005f, {0.0005f, 0.03f, 0, 0.02f}, 0.25f)}});
}
Instrument clap() {
  Tone burst = with_filter(make_tone(Wave::Noise, 0, 0.004f, {0.0005f, 0.012f, 0, 0.01f}, 0.3f),
                           Filter::BandPass, 1200, 1);
  Tone tail = with_filter(make_tone(Wave::Noise, 0, 0.01f, {0.001f, 0.12f, 0, 0.06f}, 0.3f), Filter::BandPass,
                          1100, 1);
  return drum({{burst, 1, 0}, {burst, 1, 0.009f}, {tail, 1, 0.018f}});
}
Instrument hat() {
  return drum({{with_filter(make_tone(Wave::Noise, 0, 0.004f, {0.0005f, 0.035f, 0, 0.02f}, 0.17f),
                            Filter::HighPass, 7000)}});
}
Instrument open_hat() {
  return drum({{with_filter(make_tone(Wave::Noise, 0, 0.05f, {0.001f, 0.25f, 0, 0.12f}, 0.14f),
                            Filter::HighPass, 6500)}});
}
Instrument crash() {
  return drum({{with_filter(make_tone(Wave::Noise, 0, 0.1f, {0.001f, 1.4f, 0, 0.6f}, 0.13f), Filter::HighPass,
                            4500)}});
}

enum class Style { Menu, Gameplay, Anthem };

struct SongPlan {
  const char* name;
  Style style;
  float bpm;
  int key;      // MIDI note of the key's root, middle octave
  float swing;  // share of an eighth that off-beat eighths are late by
  std::uint32_t seed;
  // Chords as degrees of the major scale (0 = I), one a bar.
  std::vector<int> intro, a, b, c, outro;
  std::string form;  // sections in order: I, A, B, C, O
  std::function<Instrument()> lead, arp, chords, bass;
};

const std::vector<SongPlan>& song_plans() {
  static const std::vector<SongPlan> plans = {
      {"MenuSong1",
       Style::Menu,
       96,
       60,
       0.3f,
       101,
       {0, 5, 3, 4},
       {0, 5, 3, 4, 0, 5, 3, 4},
       {3, 4, 2, 5, 1, 4, 0, 0},
       {},
       {3, 4, 3, 4},
       "IABAO",
       flute,
       marimba,
       warm_pad,
       round_bass},
      {"MenuSong2",
       Style::Menu,
       104,
       65,
       0.2f,
       202,
       {0, 3, 0, 4},
       {0, 3, 5, 4, 0, 3, 5, 4},
       {5, 3, 0, 4, 5, 3, 1, 4},
       {},
       {3, 0, 1, 4},
       "IABAO",
       glock,
       pluck,
       soft_pad,
       round_bass},
      {"MenuSong3",
       Style::Menu,
       92,
       55,
       0.25f,
       303,
       {0, 2, 3, 4},
       {0, 2, 3, 4, 0, 2, 3, 4},
       {1, 4, 0, 5, 1, 4, 3, 4},
       {},
       {3, 4, 1, 4},
       "IABAO",
       [] { return chip_lead(0.25f); },
       bells,
       warm_pad,
       round_bass},
      {"GameplaySong1",
       Style::Gameplay,
       132,
       62,
       0,
       404,
       {0, 4, 5, 3},
       {0, 4, 5, 3, 0, 4, 5, 3},
       {3, 0, 4, 5, 3, 0, 4, 4},
       {5, 3, 0, 4, 5, 3, 1, 4},
       {3, 4, 3, 4},
       "IABACO",
       [] { return chip_lead(0.5f); },
       pluck,
       stab,
       pluck_bass},
      {"GameplaySong2",
       Style::Gameplay,
       140,
       57,
       0,
       505,
       {0, 3, 4, 3},
       {0, 3, 4, 3, 0, 3, 4, 4},
       {5, 4, 3, 4, 5, 4, 1, 4},
       {3, 4, 5, 0, 3, 4, 1, 4},
       {0, 3, 4, 4},
       "IABACO",
       saw_lead,
       marimba,
       stab,
       pluck_bass},
      {"GameplaySong3",
       Style::Gameplay,
       126,
       63,
       0,
       606,
       {0, 5, 1, 4},
       {0, 5, 1, 4, 0, 5, 1, 4},
       {3, 4, 0, 5, 3, 4, 0, 0},
       {5, 1, 4, 0, 5, 1, 3, 4},
       {3, 1, 4, 4},
       "IABACO",
       [] { return chip_lead(0.3f); },
       glock,
       stab,
       pluck_bass},
      {"ScoreboardSong",
       Style::Anthem,
       116,
       60,
       0,
       707,
       {0, 3, 0, 4},
       {0, 3, 0, 4, 0, 3, 4, 0},
       {5, 3, 0, 4, 5, 3, 1, 4},
       {},
       {3, 0, 3, 4},
       "IABAO",
       brass_lead,
       bells,
       warm_pad,
       round_bass},
  };
  return plans;
}

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};

// A scale step (0 = the key's root, 7 = an octave up) to a MIDI note.
float step_note(int key, int step) {
  const int octave = step >= 0 ? step / 7 : -((-step + 6) / 7);
  return static_cast<float>(key + 12 * octave + kMajor[step - 7 * octave]);
}

int nearest_chord_step(int chord, int near) {
  int best = near, best_distance = 1000;
  for (int s = near - 7; s <= near + 7; ++s) {
    const int degree = ((s - chord) % 7 + 7) % 7;
    if (degree == 0 || degree == 2 || degree == 4) {
      const int distance = std::abs(s - near);
      if (distance < best_distance) {
        best = s;
        best_distance = distance;
      }
    }
  }
  return best;
}

struct Event {
  double beat;   // from the song's start
  double beats;  // written length
  float note;
  float velocity;
  const Instrument* instrument;
};

// Rhythm cells, in sixteenths, each two beats long; negative lengths are rests.
const std::vector<std::vector<int>>& rhythm_cells(Style style) {
  static const std::vector<std::vector<int>> calm = {{4, 4}, {2, 2, 4}, {4, 2, 2}, {6, 2},
                                                     {8},    {4, -4},   {2, 6},    {-2, 2, 4}};
  static const std::vector<std::vector<int>> busy = {
      {2, 2, 4}, {2, 2, 2, 2}, {4, 2, 2}, {3, 3, 2}, {2, 4, 2}, {-2, 2, 2, 2}, {6, 2}, {1, 1, 2, 4}, {4, 4}};
  return style == Style::Gameplay ? busy : calm;
}

struct Written {
  int start;  // sixteenth within the section
  int length;
  int step;  // scale step
};

// A melody for one eight-bar section: a two-bar motif, the motif again over the next chords, the
// motif's first half with a new answer, and a cadence that comes home to the chord's root.
std::vector<Written> compose_melody(const std::vector<int>& chords, Style style, Dice& dice) {
  const auto& cells = rhythm_cells(style);
  constexpr int kLow = 6, kHigh = 16;
  auto rhythm = [&](int count) {
    std::vector<int> lengths;
    for (int i = 0; i < count; ++i)
      for (int l : dice.pick(cells)) lengths.push_back(l);
    return lengths;
  };
  auto chord_at = [&](int sixteenth) {
    return chords[static_cast<std::size_t>(sixteenth / 16) % chords.size()];
  };

  int current = nearest_chord_step(chords[0], 9);
  auto next_step = [&](int at) {
    int step;
    if (at % 4 == 0) {
      const int jump = dice.pick(std::vector<int>{-2, -1, 0, 1, 2});
      step = nearest_chord_step(chord_at(at), current + jump);
    } else {
      step = current + dice.pick(std::vector<int>{-1, 1, -1, 1, 2, -2, 0});
    }
    if (step < kLow) step += 2;
    if (step > kHigh) step -= 2;
    return current = step;
  };

  std::vector<Written> out;
  auto write = [&](const std::vector<int>& lengths, int from, const std::vector<Written>* model,
                   int model_from) {
    int at = from;
    std::size_t m = 0;
    for (int l : lengths) {
      if (l > 0) {
        int step;
        if (model && m < model->size()) {
          // The motif again, moved with the chords and settled on their tones on the beats.
          const Written& w = (*model)[m++];
          step = w.step + (chord_at(at) - chord_at(w.start + model_from));
          if (at % 4 == 0) step = nearest_chord_step(chord_at(at), step);
          while (step > kHigh) step -= 7;
          while (step < kLow) step += 7;
          current = step;
        } else {
          step = next_step(at);
        }
        out.push_back({at, l, step});
      }
      at += std::abs(l);
    }
  };

  const std::vector<int> motif = rhythm(4);
  write(motif, 0, nullptr, 0);
  const std::vector<Written> first(out.begin(), out.end());
  write(motif, 32, &first, 0);
  // The motif's first bar (its cells can be of any count), then a new bar.
  std::vector<int> answer;
  int filled = 0;
  for (int l : motif) {
    if (filled >= 16) break;
    answer.push_back(l);
    filled += std::abs(l);
  }
  for (int l : rhythm(2)) answer.push_back(l);
  write(answer, 64, &first, 0);
  std::vector<int> cadence = rhythm(2);
  cadence.push_back(12);
  cadence.push_back(-4);
  const std::size_t before = out.size();
  write(cadence, 96, nullptr, 0);
  // The closing note lands on the last chord's root.
  if (out.size() > before) {
    int step = out.back().step;
    for (int s = step - 3; s <= step + 3; ++s)
      if (((s - chords.back()) % 7 + 7) % 7 == 0) {
        step = s;
        break;
      }
    while (step > kHigh + 2) step -= 7;
    while (step < kLow) step += 7;
    out.back().step = step;
  }
  return out;
}

class Composer {
 public:
  explicit Composer(const SongPlan& plan)
      : plan_(plan),
        lead_(plan.lead()),
        arp_(plan.arp()),
        chords_(plan.chords()),
        bass_(plan.bass()),
        kick_(kick()),
        snare_(snare()),
        rim_(rim()),
        clap_(clap()),
        hat_(hat()),
        open_hat_(open_hat()),
        crash_(crash()),
        dice_(plan.seed) {}

  std::vector<Event> compose() {
    int bar = 0;
    for (char section : plan_.form) {
      const std::vector<int>& chords = chords_for(section);
      if (section != 'I' && section != 'O' && bar > 0) add(crash_, bar * 4.0, 1, 0, 0.9f);
      for (std::size_t i = 0; i < chords.size(); ++i) {
        const bool last = i + 1 == chords.size();
        const bool quiet = section == 'I' || section == 'O';
        accompany(bar + static_cast<int>(i), chords[i], section, last);
        drums(bar + static_cast<int>(i), section, quiet, last);
      }
      if (section != 'I' && section != 'O') melody(bar, section, chords);
      bar += static_cast<int>(chords.size());
    }
    bars_ = bar;
    return std::move(events_);
  }
  int bars() const { return bars_; }

 private:
  const std::vector<int>& chords_for(char section) const {
    switch (section) {
      case 'I':
        return plan_.intro;
      case 'A':
        return plan_.a;
      case 'B':
        return plan_.b;
      case 'C':
        return plan_.c;
      default:
        return plan_.outro;
    }
  }

  void add(const Instrument& instrument, double beat, double beats, float note, float velocity) {
    // A little life: no two hits quite the same.
    const float v = velocity * (0.92f + 0.16f * dice_.unit());
    events_.push_back({beat, beats, note, v, &instrument});
  }

  void accompany(int bar, int chord, char section, bool last) {
    const double b0 = bar * 4.0;
    const int key = plan_.key;
    const float root = step_note(key - 24, chord);
    const float fifth = step_note(key - 24, chord + 4);
    // Chord tones around the middle of the keyboard: root, third, fifth.
    std::array<float, 3> triad = {step_note(key - 12, chord), step_note(key - 12, chord + 2),
                                  step_note(key - 12, chord + 4)};
    switch (plan_.style) {
      case Style::Menu:
      case Style::Anthem: {
        for (float n : triad) add(chords_, b0, 4, n, 0.8f);
        if (section != 'I' || bar >= 2) {
          add(bass_, b0, 1.5, root, 1);
          add(bass_, b0 + 1.5, 1, fifth, 0.8f);
          add(bass_, b0 + 2.5, 0.5, root + 12, 0.7f);
          add(bass_, b0 + 3, 1, last ? fifth : root, 0.8f);
        }
        // Broken chords in eighths an octave above the pad.
        static const int pattern[8] = {0, 2, 4, 7, 4, 2, 4, 2};
        const bool sparse = section == 'I' && bar < 2;
        for (int i = 0; i < 8; ++i) {
          if (sparse && i % 2) continue;
          add(arp_, b0 + i * 0.5, 0.5, step_note(key, chord + pattern[i]), i % 2 ? 0.55f : 0.75f);
        }
        break;
      }
      case Style::Gameplay: {
        // Off-beat stabs, an octave-bouncing bass; the B section swaps the stabs for a 16th arpeggio.
        if (section == 'B') {
          static const int pattern[8] = {0, 2, 4, 7, 9, 7, 4, 2};
          for (int i = 0; i < 16; ++i)
            add(arp_, b0 + i * 0.25, 0.25, step_note(key, chord + pattern[i % 8]), i % 4 == 0 ? 0.7f : 0.5f);
        } else {
          for (int beat = 0; beat < 4; ++beat)
            for (float n : triad) add(chords_, b0 + beat + 0.5, 0.35, n, beat % 2 ? 0.8f : 0.65f);
        }
        for (int i = 0; i < 8; ++i) {
          const float note = i % 2 ? root + 12 : (i == 6 && last ? fifth : root);
          add(bass_, b0 + i * 0.5, 0.5, note, i % 2 ? 0.75f : 1.0f);
        }
        break;
      }
    }
  }

  void drums(int bar, char section, bool quiet, bool last) {
    const double b0 = bar * 4.0;
    const bool fill = last && !quiet;
    switch (plan_.style) {
      case Style::Menu:
        if (section == 'I' && bar < 2) return;  // the pad and arpeggio alone first
        for (int i = 0; i < 8; ++i) add(hat_, b0 + i * 0.5, 0.5, 0, i % 2 ? 0.45f : 0.75f);
        if (quiet) {
          add(rim_, b0 + 1, 1, 0, 0.6f);
          add(rim_, b0 + 3, 1, 0, 0.6f);
          return;
        }
        add(kick_, b0, 1, 0, 0.9f);
        add(kick_, b0 + 2.5, 1, 0, 0.75f);
        add(rim_, b0 + 1, 1, 0, 0.8f);
        add(snare_, b0 + 3, 1, 0, 0.6f);
        if (fill) add(rim_, b0 + 3.5, 0.5, 0, 0.6f);
        break;
      case Style::Gameplay:
        for (int beat = 0; beat < 4; ++beat) {
          if (!(quiet && bar % 2 == 1 && beat == 3)) add(kick_, b0 + beat, 1, 0, 1);
          add(hat_, b0 + beat + 0.25, 0.25, 0, 0.4f);
          add(beat == 3 && !quiet ? open_hat_ : hat_, b0 + beat + 0.5, 0.25, 0, 0.7f);
          add(hat_, b0 + beat + 0.75, 0.25, 0, 0.35f);
        }
        if (!quiet) {
          add(snare_, b0 + 1, 1, 0, 0.85f);
          add(clap_, b0 + 1, 1, 0, 0.6f);
          add(snare_, b0 + 3, 1, 0, 0.85f);
          add(clap_, b0 + 3, 1, 0, 0.6f);
        } else {
          add(clap_, b0 + 1, 1, 0, 0.5f);
          add(clap_, b0 + 3, 1, 0, 0.5f);
        }
        if (fill)
          for (int i = 0; i < 4; ++i) add(snare_, b0 + 3 + i * 0.25, 0.25, 0, 0.45f + 0.12f * i);
        break;
      case Style::Anthem:
        for (int i = 0; i < 8; ++i) add(hat_, b0 + i * 0.5, 0.5, 0, i % 2 ? 0.4f : 0.7f);
        add(kick_, b0, 1, 0, 1);
        add(kick_, b0 + 2, 1, 0, 0.9f);
        if (!quiet) add(kick_, b0 + 2.5, 1, 0, 0.7f);
        add(snare_, b0 + 1, 1, 0, 0.8f);
        add(snare_, b0 + 3, 1, 0, 0.8f);
        if (fill)
          for (int i = 0; i < 6; ++i) add(snare_, b0 + 2.5 + i * 0.25, 0.25, 0, 0.4f + 0.08f * i);
        break;
    }
  }

  void melody(int bar, char section, const std::vector<int>& chords) {
    // Each section's tune is composed once, so a repeated section is the same tune again.
    auto found = tunes_.find(section);
    if (found == tunes_.end())
      found = tunes_.emplace(section, compose_melody(chords, plan_.style, dice_)).first;
    const int key = plan_.key;
    for (const Written& w : found->second)
      add(lead_, bar * 4.0 + w.start * 0.25, w.length * 0.25, step_note(key, w.step),
          w.start % 4 == 0 ? 0.95f : 0.8f);
  }

  const SongPlan& plan_;
  Instrument lead_, arp_, chords_, bass_, kick_, snare_, rim_, clap_, hat_, open_hat_, crash_;
  Dice dice_;
  std::vector<Event> events_;
  std::map<char, std::vector<Written>> tunes_;
  int bars_ = 0;
};

// Songs repeat the same notes over and over: each distinct note (instrument, layer, pitch, length)
// is synthesised once and then mixed in as often as it is played, at its velocity. Drums keep a few
// takes each, so that repeated hits do not share the very same noise.
class NoteCache {
 public:
  using Key = std::tuple<const Instrument*, std::size_t, float, long, int>;
  // Each note's noise seed is its place among the song's distinct notes in playing order, so the
  // song does not depend on which notes are rendered together.
  explicit NoteCache(const std::map<Key, std::uint32_t>& order) : order_(order) {}

  const Buffer& note(const Key& key, const Tone& tone) {
    auto found = notes_.find(key);
    if (found != notes_.end()) return found->second;
    Buffer rendered(samples_for(synth::tone_length(tone), kSong), 0.0f);
    Tone t = tone;
    t.seed = static_cast<std::uint32_t>(order_.at(key) * 2654435761u + 1);
    synth::add_tone(rendered, kSong, t, 0);
    return notes_.emplace(key, std::move(rendered)).first->second;
  }

 private:
  const std::map<Key, std::uint32_t>& order_;
  std::map<Key, Buffer> notes_;
};

// One note played in a song: its samples, from which sample of the song, at which gain.
struct Placement {
  const Buffer* note;
  std::size_t start;
  float gain;
};

// Adds what `p` plays in the song's samples [from, from + count) to `out`; a note running past the
// song's end (`size` samples) continues at its start, so the song is one seamless loop.
void mix_part(float* out, std::size_t from, std::size_t count, std::size_t size, const Placement& p) {
  const Buffer& note = *p.note;
  std::size_t at = p.start % size, done = 0;
  while (done < note.size()) {
    const std::size_t run = std::min(note.size() - done, size - at);
    const std::size_t first = std::max(at, from), end = std::min(at + run, from + count);
    // Plain runs, so that the compiler can vectorise the loop.
    if (first < end) {
      float* o = out + (first - from);
      const float* in = note.data() + done + (first - at);
      for (std::size_t i = 0, n = end - first; i < n; ++i) o[i] += in[i] * p.gain;
    }
    done += run;
    at = 0;
  }
}

// Renders a song piece by piece straight into 16-bit samples: no song-long buffer of floats is
// ever made, only the song itself and its distinct notes. The echoed instruments are mixed and
// echoed, then the others mixed in; the result has its mean removed and is scaled to its peak.
// Those need the whole song, so it is gone through three times: once for the echo's line at the
// loop's start, once for the mean and the peak, once to write. `chunk` sizes the pieces (the
// samples come out the same whatever it is).
std::vector<std::int16_t> render_plan(const SongPlan& plan, std::size_t chunk) {
  Composer composer(plan);
  const std::vector<Event> events = composer.compose();
  const double beat_seconds = 60.0 / plan.bpm;
  const std::size_t length =
      static_cast<std::size_t>(std::llround(composer.bars() * 4 * beat_seconds * kSong));
  if (length == 0) return {};
  chunk = std::clamp<std::size_t>(chunk, 1, length);

  // Calls `visit(event, key, tone, start)` for every layer of every event, in playing order.
  auto each_layer = [&](auto&& visit) {
    int take = 0;
    for (const Event& e : events) {
      double beat = e.beat;
      // Swing: off-beat eighths come a little late.
      const double eighth = beat * 2;
      if (plan.swing > 0 && std::fabs(eighth - std::round(eighth)) < 1e-6 &&
          static_cast<long>(std::llround(eighth)) % 2)
        beat += plan.swing * 0.5;
      const double start = beat * beat_seconds;
      take = (take + 1) % 3;
      for (std::size_t l = 0; l < e.instrument->layers.size(); ++l) {
        const Layer& layer = e.instrument->layers[l];
        Tone t = layer.tone;
        if (e.instrument->pitched) {
          const float hz = synth::midi_hz(e.note) * layer.ratio;
          t.pitch.to = hz * (t.pitch.to / t.pitch.from);
          t.pitch.from = hz;
          t.hold = static_cast<float>(e.beats * beat_seconds * e.instrument->gate);
        }
        const long hold_samples = std::lround(t.hold * kSong);
        const NoteCache::Key key{e.instrument, l, t.pitch.from, hold_samples,
                                 e.instrument->pitched ? 0 : take};
        visit(e, key, t, static_cast<std::size_t>(std::llround((start + layer.offset) * kSong)));
      }
    }
  };
  std::map<NoteCache::Key, std::uint32_t> order;
  each_layer([&](const Event&, const NoteCache::Key& key, const Tone&, std::size_t) {
    order.emplace(key, static_cast<std::uint32_t>(order.size()));
  });
  NoteCache cache(order);
  std::vector<Placement> wet, dry;
  each_layer([&](const Event& e, const NoteCache::Key& key, const Tone& t, std::size_t start) {
    (e.instrument->wet ? wet : dry).push_back({&cache.note(key, t), start, e.velocity});
  });

  synth::Echo echo(kSong, static_cast<float>(0.75 * beat_seconds), 0.3f, 0.28f);
  const bool echoed = echo.active(length);
  Buffer piece(chunk);
  // The song's samples [from, from + count) before the mean and the scale, into `piece`.
  auto mix = [&](std::size_t from, std::size_t count, bool with_dry, bool write_echo) {
    std::fill(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count), 0.0f);
    for (const Placement& p : wet) mix_part(piece.data(), from, count, length, p);
    if (echoed) echo.run(piece.data(), count, write_echo);
    if (with_dry)
      for (const Placement& p : dry) mix_part(piece.data(), from, count, length, p);
  };
  auto each_piece = [&](auto&& visit) {
    for (std::size_t from = 0; from < length; from += chunk) visit(from, std::min(chunk, length - from));
  };
  // The loop's end echoes into its start: the line goes round once silently first.
  if (echoed) each_piece([&](std::size_t from, std::size_t count) { mix(from, count, false, false); });
  const synth::Echo at_start = echo;
  double sum = 0;
  float low = std::numeric_limits<float>::infinity(), high = -low;
  each_piece([&](std::size_t from, std::size_t count) {
    mix(from, count, true, true);
    for (std::size_t i = 0; i < count; ++i) {
      sum += piece[i];
      low = std::min(low, piece[i]);
      high = std::max(high, piece[i]);
    }
  });
  // Rounding keeps the order of values: the extremes less the mean are the extremes of the song
  // less its mean.
  const float mean = static_cast<float>(sum / static_cast<double>(length));
  const float peak = std::max(std::fabs(high - mean), std::fabs(low - mean));
  const float scale = peak > 0 ? 0.85f / peak : 1.0f;
  echo = at_start;
  std::vector<std::int16_t> out(length);
  each_piece([&](std::size_t from, std::size_t count) {
    mix(from, count, true, true);
    for (std::size_t i = 0; i < count; ++i) {
      float s = piece[i] - mean;
      if (peak > 0) s *= scale;
      out[from + i] = std::isfinite(s) ? tv::to_int16(s) : std::int16_t{0};
    }
  });
  return out;
}

// Pieces of about a tenth of a second: small next to the song, long next to the work per piece.
constexpr std::size_t kSongChunk = 2048;

tv::ClipPtr make_song_clip(std::string_view name, std::vector<std::int16_t> samples) {
  auto clip = std::make_shared<tv::Clip>();
  clip->name = std::string(name);
  clip->sample_rate = kSong;
  clip->channels = 1;
  clip->samples16 = std::move(samples);
  return clip;
}

}  // namespace

tv::ClipPtr render_effect(std::string_view name) {
  for (const auto& recipe : effect_recipes()) {
    if (name != recipe.name) continue;
    Buffer b = recipe.render();
    synth::trim_tail(b, kFx);
    synth::remove_dc_one_shot(b);
    synth::normalise(b, recipe.peak);
    // Kept at 16 bits, as the songs are: half the memory, and nothing anyone could hear.
    return tv::make_clip_16bit(recipe.name, kFx, 1, b);
  }
  return nullptr;
}

tv::ClipPtr render_song(std::string_view name, std::size_t chunk) {
  for (const auto& plan : song_plans())
    if (name == plan.name) return make_song_clip(plan.name, render_plan(plan, chunk ? chunk : kSongChunk));
  return nullptr;
}

namespace {

// A song's length from its composition alone, without rendering a sample.
tv::ClipPtr silent_song(std::string_view name) {
  for (const auto& plan : song_plans()) {
    if (name != plan.name) continue;
    Composer composer(plan);
    composer.compose();
    const double beat_seconds = 60.0 / plan.bpm;
    const auto frames = static_cast<std::size_t>(std::llround(composer.bars() * 4 * beat_seconds * kSong));
    return tv::make_silent_clip(plan.name, kSong, 1, frames);
  }
  return nullptr;
}

}  // namespace

namespace {

// Every effect, in the order of effect_names(), made side by side: one after another they were a
// good part of the time to the first frame.
std::vector<tv::ClipPtr> render_effects() {
  const auto& names = SoundBank::effect_names();
  std::vector<tv::ClipPtr> effects(names.size());
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < workers; ++w)
    threads.emplace_back([&effects, &names, w, workers] {
      for (std::size_t i = w; i < names.size(); i += workers) effects[i] = render_effect(names[i]);
    });
  for (std::size_t i = 0; i < names.size(); i += workers) effects[i] = render_effect(names[i]);
  for (auto& t : threads) t.join();
  return effects;
}

std::mutex prepared_mutex;
std::future<std::vector<tv::ClipPtr>> prepared_effects;
bool effects_prepared_once = false;

// The effects PrepareSoundEffects() made (waiting for them), or an empty list when none are ready
// to be taken.
std::vector<tv::ClipPtr> take_prepared_effects() {
  std::future<std::vector<tv::ClipPtr>> prepared;
  {
    std::lock_guard lock(prepared_mutex);
    prepared = std::move(prepared_effects);
  }
  return prepared.valid() ? prepared.get() : std::vector<tv::ClipPtr>{};
}

}  // namespace

void PrepareSoundEffects() {
  std::lock_guard lock(prepared_mutex);
  if (effects_prepared_once) return;
  effects_prepared_once = true;
  prepared_effects = std::async(std::launch::async, render_effects);
}

SoundBank::SoundBank(Songs songs) : mode_(songs), songs_(song_names().size()) {
  effects_ = take_prepared_effects();
  if (effects_.size() != effect_names().size()) effects_ = render_effects();
  // With no sound device nothing is heard: effects keep only their lengths, as songs do.
  if (mode_ == Songs::LengthOnly)
    for (auto& e : effects_)
      if (e) e = tv::make_silent_clip(e->name, e->sample_rate, e->channels, e->frames());
}

SoundBank::~SoundBank() {
  // Workers still rendering are waited for: they read the bank's tables.
  for (auto& s : songs_)
    if (s.pending.valid()) s.pending.wait();
}

tv::ClipPtr SoundBank::effect(std::string_view name) const {
  const auto& names = effect_names();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return effects_[i];
  return nullptr;
}

tv::ClipPtr SoundBank::song(std::string_view name) const {
  const auto& names = song_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    std::unique_lock lock(mutex_);
    SongSlot& slot = songs_[i];
    if (tv::ClipPtr held = slot.resident.lock()) return held;
    if (mode_ == Songs::LengthOnly) {
      tv::ClipPtr clip = silent_song(names[i]);
      slot.resident = clip;
      return clip;
    }
    std::shared_future<tv::ClipPtr> pending = slot.pending;
    if (!pending.valid()) {
      lock.unlock();
      tv::ClipPtr clip = render_song(names[i]);
      lock.lock();
      slot.resident = clip;
      return clip;
    }
    lock.unlock();
    tv::ClipPtr clip = pending.get();
    lock.lock();
    // Handed out: from now on the player holds it, and it goes when the player lets it go.
    slot.resident = clip;
    slot.pending = {};
    return clip;
  }
  return nullptr;
}

bool SoundBank::song_ready(std::string_view name) const {
  const auto& names = song_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    std::lock_guard lock(mutex_);
    SongSlot& slot = songs_[i];
    if (mode_ == Songs::LengthOnly || !slot.resident.expired()) return true;
    if (!slot.pending.valid()) {
      if (mode_ == Songs::OnDemand) return false;
      const std::string song_name = names[i];
      slot.pending = std::async(std::launch::async, [song_name] { return render_song(song_name); }).share();
    }
    return slot.pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  return false;
}

tv::ClipPtr SoundBank::clip(std::string_view name) const {
  if (auto e = effect(name)) return e;
  return song(name);
}

std::size_t SoundBank::pcm_bytes() const {
  std::size_t bytes = 0;
  for (const auto& e : effects_)
    if (e) bytes += e->bytes();
  std::lock_guard lock(mutex_);
  for (const auto& s : songs_) {
    if (tv::ClipPtr held = s.resident.lock())
      bytes += held->bytes();
    else if (s.pending.valid() && s.pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
             s.pending.get())
      bytes += s.pending.get()->bytes();
  }
  return bytes;
}

const std::vector<std::string>& SoundBank::effect_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& recipe : effect_recipes()) n.emplace_back(recipe.name);
    return n;
  }();
  return names;
}

const std::vector<std::string>& SoundBank::song_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& plan : song_plans()) n.emplace_back(plan.name);
    return n;
  }();
  return names;
}

std::vector<std::string> SoundBank::playlist(std::string_view name) {
  if (name == "menu") return {"MenuSong1", "MenuSong2", "MenuSong3"};
  if (name == "gameplay") return {"GameplaySong1", "GameplaySong2", "GameplaySong3", "ScoreboardSong"};
  return {};
}

}  // namespace tolvane
