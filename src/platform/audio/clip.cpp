/*
 * Builds shared clips from raw samples and writes a clip back out as WAV bytes. Each builder
 * checks the rate and channel count, then fills just one of the clip's forms: floats, 16-bit
 * values or a bare frame count. Clips are handed out as pointers to const, so trimming and
 * cleaning happen before a builder returns.
 */
#include "platform/audio/clip.h"

#include <cmath>
#include <cstring>

#include "platform/log.h"

namespace tv {

namespace {

bool format_ok(std::string_view name, int sample_rate, int channels) {
  if (sample_rate < 8000 || sample_rate > 192000) {
    warningf("Sound '{}' refused: sample rate {} Hz", name, sample_rate);
    return false;
  }
  if (channels < 1 || channels > 8) {
    warningf("Sound '{}' refused: {} channels", name, channels);
    return false;
  }
  return true;
}

// Appends the lowest `bytes` bytes, least significant first whatever the machine's own order:
// 44100 (0xAC44) in two bytes gives 44, then AC.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

ClipPtr make_clip(std::string name, int sample_rate, int channels, std::vector<float> samples) {
  if (!format_ok(name, sample_rate, channels)) return nullptr;
  // Seven stereo samples become six. The format check has already ruled out zero channels, which
  // would make the modulo undefined.
  samples.resize(samples.size() - samples.size() % static_cast<std::size_t>(channels));
  std::size_t bad = 0;
  for (float& s : samples)
    if (!std::isfinite(s)) {
      s = 0;
      ++bad;
    }
  if (bad) warningf("Sound '{}': {} samples were not numbers and were silenced", name, bad);
  auto clip = std::make_shared<Clip>();
  clip->name = std::move(name);
  clip->sample_rate = sample_rate;
  clip->channels = channels;
  clip->samples = std::move(samples);
  return clip;
}

ClipPtr make_clip_int16(std::string name, int sample_rate, int channels,
                        std::span<const std::int16_t> samples) {
  std::vector<float> floats(samples.size());
  // Maps -32768 to exactly -1 and 32767 to just under 1.
  for (std::size_t i = 0; i < samples.size(); ++i) floats[i] = static_cast<float>(samples[i]) / 32768.0f;
  return make_clip(std::move(name), sample_rate, channels, std::move(floats));
}

ClipPtr make_clip_16bit(std::string name, int sample_rate, int channels, const std::vector<float>& samples) {
  if (!format_ok(name, sample_rate, channels)) return nullptr;
  auto clip = std::make_shared<Clip>();
  clip->name = std::move(name);
  clip->sample_rate = sample_rate;
  clip->channels = channels;
  const std::size_t count = samples.size() - samples.size() % static_cast<std::size_t>(channels);
  clip->samples16.resize(count);
  // Non-finite values are caught before to_int16, which would turn NaN into full negative scale;
  // here they become 0 without a warning.
  for (std::size_t i = 0; i < count; ++i)
    clip->samples16[i] = std::isfinite(samples[i]) ? to_int16(samples[i]) : 0;
  return clip;
}

ClipPtr make_silent_clip(std::string name, int sample_rate, int channels, std::size_t frames) {
  if (!format_ok(name, sample_rate, channels)) return nullptr;
  auto clip = std::make_shared<Clip>();
  clip->name = std::move(name);
  clip->sample_rate = sample_rate;
  clip->channels = channels;
  // Both sample arrays stay empty, which is what makes frames() fall back to this count.
  clip->silent_frames = frames;
  return clip;
}

std::string encode_wav(const Clip& clip) {
  const std::size_t count = clip.sample_count();
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(count * 2);
  const std::uint32_t channels = static_cast<std::uint32_t>(clip.channels);
  const std::uint32_t rate = static_cast<std::uint32_t>(clip.sample_rate);
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // The RIFF size leaves out its own 8 bytes of tag and length: the 44-byte header counts as 36.
  put_le(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // integer PCM
  put_le(out, channels, 2);
  put_le(out, rate, 4);
  // Bytes per second: 44100 Hz stereo gives 176400.
  put_le(out, rate * channels * 2, 4);
  put_le(out, channels * 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, data_bytes, 4);
  // The cast to unsigned 16 bits keeps a negative sample's bit pattern: -1 is written as FF FF.
  for (std::size_t i = 0; i < count; ++i)
    put_le(out, static_cast<std::uint16_t>(to_int16(clip.sample(i))), 2);
  return out;
}

}  // namespace tv
