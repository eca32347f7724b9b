#pragma once
// Sound output: one source for effects and one for music, on SDL2_mixer when a device can be
// opened, otherwise on a silent backend that keeps time (positions advance with real time) and
// records what it was asked, so that music logic can be tested without a sound card.
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/clip.h"
#include "platform/audio/mixer_library.h"
#include "platform/engine.h"

namespace tv {

// One request made of a source, as the silent backend records it.
struct AudioCall {
  enum class Kind {
    EffectPlay,  // clip, value = volume scale
    EffectPause,
    EffectResume,
    MusicClip,  // clip (empty when cleared)
    MusicPlay,  // clip
    MusicPause,
    MusicResume,
    MusicStop,
    MusicVolume,    // value = the volume after clamping
    MusicPosition,  // value = seconds after clamping
    MusicLooping,   // value = 1 or 0
  };
  Kind kind;
  std::string clip;
  float value = 0;
};

// Keeps what was asked, for the silent backend (capped, so a long headless run stays small).
class AudioCallLog {
 public:
  void add(AudioCall::Kind kind, std::string clip = {}, float value = 0);
  std::vector<AudioCall> calls() const;
  void clear();
  void set_enabled(bool enabled) { enabled_ = enabled; }

 private:
  static constexpr std::size_t kCap = 4096;
  mutable std::mutex mutex_;
  std::vector<AudioCall> calls_;
  bool enabled_ = false;
};

class Audio;

// Plays clips once, each over whatever already plays.
class EffectsSource {
 public:
  // Plays `clip` once at `volume_scale` (0 is silent; above 1 is as loud as the device allows).
  // While the source is paused the clip waits and starts on resume(). A null clip does nothing.
  void play_once(const ClipPtr& clip, float volume_scale = 1.0f);
  // Holds every playing effect where it is; resume() continues them.
  void pause();
  void resume();
  bool paused() const { return paused_; }
  // Effects still sounding (or waiting for resume()).
  int playing_count() const;

 private:
  friend class Audio;
  explicit EffectsSource(Audio& audio) : audio_(audio) {}
  struct Shot {
    ClipPtr clip;
    float volume_scale = 1;
    double remaining = 0;  // seconds, silent backend only
  };
  void advance(double seconds);
  Audio& audio_;
  bool paused_ = false;
  std::vector<Shot> waiting_;   // asked for while paused
  std::vector<Shot> sounding_;  // silent backend only
};

// Plays one clip at a time, optionally looping, with a readable and settable position.
// Safe to call from the main loop while the device's thread reads it.
class MusicSource {
 public:
  // Makes `clip` the source's clip: stops, position 0. A null clip clears it.
  void set_clip(ClipPtr clip);
  ClipPtr clip() const;
  // Starts from the current position (0 after set_clip(), stop() or the end of a clip); when
  // already playing, starts again from 0.
  void play();
  // Holds the position; resume() continues from it. Both do nothing when there is nothing to hold
  // or continue.
  void pause();
  void resume();
  // Stops and rewinds to 0.
  void stop();
  // Playing and not paused. False once a clip that does not loop has ended (its position is then 0).
  bool playing() const;
  bool paused() const;
  // 0 to 1; values outside are clamped, non-numbers refused with a warning.
  float volume() const;
  void set_volume(float volume);
  // Seconds from the clip's start; set_position clamps to the clip (no clip: nothing).
  double position() const;
  void set_position(double seconds);
  bool looping() const;
  void set_looping(bool looping);

 private:
  friend class Audio;
  enum class State { Stopped, Playing, Paused };
  explicit MusicSource(AudioCallLog& log) : log_(log) {}
  // The silent backend's clock.
  void advance(double seconds);
  // The device's thread: fills `frames` frames of signed 16-bit samples.
  void render(std::int16_t* out, int frames, int out_channels, int out_rate);
  // Wraps or ends after the position moved forward; mutex_ held.
  void settle_position();

  AudioCallLog& log_;
  mutable std::mutex mutex_;
  ClipPtr clip_;
  State state_ = State::Stopped;
  double position_ = 0;  // in frames of the clip
  float volume_ = 1;
  float rendered_volume_ = 1;  // the volume the last rendered block ended at (ramped, no zipper clicks)
  bool looping_ = false;
};

class Audio : public Module {
 public:
  enum class Backend {
    Automatic,  // the device in windowed runs, silent in headless ones
    Device,     // try the device even in a headless run (tests of the real mixer, tools)
    Silent,
  };
  // Made after engine.init(): engine.add_module<Audio>(engine). Opens the device itself (SDL audio
  // and the mixer, from `mixer_file`, at 44.1 kHz stereo); when it cannot, logs one warning and
  // stays silent. In a window the mixer loads on a thread of its own meanwhile, and the device opens
  // once it is there, or earlier when something asks (silent(), an effect played).
  explicit Audio(Engine& engine, Backend backend = Backend::Automatic,
                 std::string mixer_file = kMixerLibraryFile);
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  bool silent() { return !on_device(); }
  EffectsSource& effects() { return effects_; }
  MusicSource& music() { return music_; }

  // Decodes a WAV or OGG file into a clip named after the file's stem; nullptr with a warning when
  // it cannot be read.
  ClipPtr load_clip(const std::filesystem::path& file);

  // What the silent backend was asked, oldest first (empty on the device).
  std::vector<AudioCall> calls() const { return log_.calls(); }
  void clear_calls() { log_.clear(); }

  void animate() override;
  void end_of_frame() override;

 private:
  friend class EffectsSource;
  struct DeviceCopy;
  // Opens the device the first time it matters; true when the sources play through it.
  bool on_device();
  // Waits for the mixer, or loads it here when no load was started; nullptr when it cannot be had.
  const MixerLibrary* mixer();
  bool open_device(bool dummy_driver);
  void close_device();
  // The mixer converted to the device's format; nullptr when it cannot be had.
  Mix_Chunk* device_chunk(const ClipPtr& clip);
  void start_on_device(const ClipPtr& clip, float volume_scale);

  Engine& engine_;
  std::string mixer_file_;
  std::future<std::unique_ptr<MixerLibrary>> mixer_loading_;
  std::unique_ptr<MixerLibrary> mix_;
  bool mixer_tried_ = false;
  bool load_after_frame_ = false;  // the mixer is to be loaded once a frame is drawn
  bool device_pending_ = false;    // the device is to be opened once the mixer is loaded
  AudioCallLog log_;
  EffectsSource effects_{*this};
  MusicSource music_{log_};
  bool subsystem_started_ = false;
  bool mixer_open_ = false;   // also opened (on the dummy driver) just to decode files when silent
  bool device_open_ = false;  // sources play through the mixer
  int device_rate_ = 0;
  int device_channels_ = 0;
  std::vector<std::unique_ptr<DeviceCopy>> copies_;
};

}  // namespace tv
