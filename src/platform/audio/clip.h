#pragma once
// A sound held in memory: interleaved samples in -1..1, as floats (effects, decoded files) or as
// signed 16-bit values (songs: half the memory), or only a length (a song in a run with no sound
// device, where nothing is heard but the music logic still keeps time).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct Clip {
  std::string name;
  int sample_rate = 44100;
  int channels = 1;
  std::vector<float> samples;           // interleaved, frames() * channels values
  std::vector<std::int16_t> samples16;  // the same at 16 bits (full scale 32768), when `samples` is empty
  std::size_t silent_frames = 0;        // the length of a clip with no samples at all

  // Values held, frames() * channels unless the clip is only a length.
  std::size_t sample_count() const { return samples.empty() ? samples16.size() : samples.size(); }
  float sample(std::size_t i) const {
    return samples.empty() ? static_cast<float>(samples16[i]) / 32768.0f : samples[i];
  }
  std::size_t frames() const {
    if (channels <= 0) return 0;
    const std::size_t held = sample_count();
    return held ? held / static_cast<std::size_t>(channels) : silent_frames;
  }
  // Length in seconds.
  double length() const { return sample_rate > 0 ? static_cast<double>(frames()) / sample_rate : 0.0; }
  std::size_t bytes() const {
    return samples.size() * sizeof(float) + samples16.size() * sizeof(std::int16_t);
  }
};

// Clips are shared: the bank that made them, the sources that play them and the device's converted
// copy all hold the same one.
using ClipPtr = std::shared_ptr<const Clip>;

// Builds a clip from float samples. A rate outside 8000..192000 Hz or 1..8 channels gives nullptr
// with a warning; a trailing partial frame is dropped; non-finite samples become 0 (one warning).
ClipPtr make_clip(std::string name, int sample_rate, int channels, std::vector<float> samples);
// The same from signed 16-bit samples (full scale 32768).
ClipPtr make_clip_int16(std::string name, int sample_rate, int channels,
                        std::span<const std::int16_t> samples);
// Float samples kept as 16-bit ones (clipped and rounded), for long sounds.
ClipPtr make_clip_16bit(std::string name, int sample_rate, int channels, const std::vector<float>& samples);
// A clip of `frames` frames that holds no samples.
ClipPtr make_silent_clip(std::string name, int sample_rate, int channels, std::size_t frames);

// A 16-bit PCM WAV file of the clip (samples beyond -1..1 are clipped).
std::string encode_wav(const Clip& clip);

// Float sample to signed 16-bit, clipped and rounded.
inline std::int16_t to_int16(float s) {
  float scaled = s * 32767.0f;
  if (!(scaled > -32768.0f)) return -32768;  // also catches NaN
  if (scaled > 32767.0f) return 32767;
  return static_cast<std::int16_t>(scaled + (scaled >= 0 ? 0.5f : -0.5f));
}

}  // namespace tv
