/*
 * Plays effects and music through SDL_mixer, or keeps time for them silently when no device is
 * open. on_device() opens the device when first asked and decides which of the two applies.
 * Effects become converted chunks on mixer channels, while the mixer's callback pulls music from
 * MusicSource::render(). Without a device, animate() moves both along by the clock, and calls go
 * to the log. MusicSource guards its state with a mutex because render() runs on the audio thread.
 */
#include "platform/audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/log.h"

namespace tv {

namespace {

constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
constexpr int kDeviceBufferFrames = 1024;  // about 23 ms: short enough for taps to feel immediate
// Effects that can sound at once; one more replaces the oldest in start_on_device().
constexpr int kEffectChannels = 16;

}  // namespace

// --- AudioCallLog

void AudioCallLog::add(AudioCall::Kind kind, std::string clip, float value) {
  std::lock_guard lock(mutex_);
  if (!enabled_) return;
  // A full log drops its older half in one go, so the costly shift of the vector happens once in
  // many calls and the newest calls stay.
  if (calls_.size() >= kCap) calls_.erase(calls_.begin(), calls_.begin() + kCap / 2);
  calls_.push_back({kind, std::move(clip), value});
}

std::vector<AudioCall> AudioCallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void AudioCallLog::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// --- EffectsSource

void EffectsSource::play_once(const ClipPtr& clip, float volume_scale) {
  if (!clip) return;
  // Scales above 1 pass here, but start_on_device() caps them at full volume.
  if (!std::isfinite(volume_scale) || volume_scale < 0) {
    warningf("Effect '{}' not played: volume scale {}", clip->name, volume_scale);
    return;
  }
  // Logged before the pause check, so an effect held back counts as a call when it is asked for,
  // not when it starts.
  audio_.log_.add(AudioCall::Kind::EffectPlay, clip->name, volume_scale);
  if (paused_) {
    // Started on resume, as a paused source holds what it plays.
    waiting_.push_back({clip, volume_scale, clip->length()});
    return;
  }
  if (audio_.on_device())
    audio_.start_on_device(clip, volume_scale);
  else
    sounding_.push_back({clip, volume_scale, clip->length()});
}

void EffectsSource::pause() {
  audio_.log_.add(AudioCall::Kind::EffectPause);
  paused_ = true;
  // Channel -1 means all channels to the mixer, here and in the calls below.
  if (audio_.on_device()) audio_.mix_->pause(-1);
}

void EffectsSource::resume() {
  audio_.log_.add(AudioCall::Kind::EffectResume);
  if (!paused_) return;
  paused_ = false;
  if (audio_.on_device()) audio_.mix_->resume(-1);
  std::vector<Shot> waiting;
  // The held effects start directly and not through play_once(), which would log each a second
  // time.
  waiting.swap(waiting_);
  for (auto& shot : waiting) {
    if (audio_.on_device())
      audio_.start_on_device(shot.clip, shot.volume_scale);
    else
      sounding_.push_back(std::move(shot));
  }
}

// Effects waiting for resume count as playing, so a caller waiting for silence does not see 0
// during a pause.
int EffectsSource::playing_count() const {
  int sounding = audio_.on_device() ? audio_.mix_->playing(-1) : static_cast<int>(sounding_.size());
  return sounding + static_cast<int>(waiting_.size());
}

// Stands in for the device by counting down each effect's length: one of 0.3 s is gone after two
// steps of 0.2 s. While paused, nothing runs down.
void EffectsSource::advance(double seconds) {
  if (paused_) return;
  for (auto& shot : sounding_) shot.remaining -= seconds;
  std::erase_if(sounding_, [](const Shot& s) { return s.remaining <= 0; });
}

// --- MusicSource

void MusicSource::set_clip(ClipPtr clip) {
  // Setting a clip stops and rewinds even when it is the same clip; play() must follow to hear it.
  log_.add(AudioCall::Kind::MusicClip, clip ? clip->name : std::string());
  std::lock_guard lock(mutex_);
  clip_ = std::move(clip);
  state_ = State::Stopped;
  position_ = 0;
}

ClipPtr MusicSource::clip() const {
  std::lock_guard lock(mutex_);
  return clip_;
}

void MusicSource::play() {
  std::lock_guard lock(mutex_);
  // The log has its own mutex and never takes this one, so adding to it while holding the lock
  // cannot deadlock. That order must be kept.
  log_.add(AudioCall::Kind::MusicPlay, clip_ ? clip_->name : std::string());
  if (!clip_ || clip_->frames() == 0) return;
  // Play during playing restarts the clip. From pause, or after set_position() on a stopped clip,
  // it goes on from the current position.
  if (state_ == State::Playing) position_ = 0;
  state_ = State::Playing;
}

void MusicSource::pause() {
  log_.add(AudioCall::Kind::MusicPause);
  std::lock_guard lock(mutex_);
  // Only a playing clip can be paused, so a later resume() cannot start one that was stopped.
  if (state_ == State::Playing) state_ = State::Paused;
}

void MusicSource::resume() {
  log_.add(AudioCall::Kind::MusicResume);
  std::lock_guard lock(mutex_);
  if (state_ == State::Paused) state_ = State::Playing;
}

void MusicSource::stop() {
  log_.add(AudioCall::Kind::MusicStop);
  std::lock_guard lock(mutex_);
  state_ = State::Stopped;
  position_ = 0;
}

bool MusicSource::playing() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Playing;
}

bool MusicSource::paused() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Paused;
}

float MusicSource::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void MusicSource::set_volume(float volume) {
  if (!std::isfinite(volume)) {
    warningf("Music volume {} refused", volume);
    return;
  }
  volume = std::clamp(volume, 0.0f, 1.0f);
  log_.add(AudioCall::Kind::MusicVolume, {}, volume);
  std::lock_guard lock(mutex_);
  volume_ = volume;
}

double MusicSource::position() const {
  std::lock_guard lock(mutex_);
  // position_ counts clip frames, with a fraction, and is turned into seconds only at the
  // interface.
  return clip_ ? position_ / clip_->sample_rate : 0.0;
}

void MusicSource::set_position(double seconds) {
  std::lock_guard lock(mutex_);
  if (!clip_) return;
  if (!std::isfinite(seconds)) {
    warningf("Music position {} refused", seconds);
    return;
  }
  const double frames = static_cast<double>(clip_->frames());
  // Ends on the last frame at most: in a 2 s clip at 44100 Hz, asking for 5 s gives frame 88199.
  // The inner max keeps the upper bound from being -1 for an empty clip, which std::clamp does not
  // allow.
  position_ = std::clamp(seconds * clip_->sample_rate, 0.0, std::max(0.0, frames - 1));
  log_.add(AudioCall::Kind::MusicPosition, {}, static_cast<float>(position_ / clip_->sample_rate));
}

bool MusicSource::looping() const {
  std::lock_guard lock(mutex_);
  return looping_;
}

void MusicSource::set_looping(bool looping) {
  log_.add(AudioCall::Kind::MusicLooping, {}, looping ? 1.0f : 0.0f);
  std::lock_guard lock(mutex_);
  looping_ = looping;
}

// Brings a position past the end back into the clip. The caller holds the mutex and has a clip
// with frames. Looping keeps the overshoot: at 1000 frames, position 1002.5 becomes 2.5, so the
// tempo does not slip at the join.
void MusicSource::settle_position() {
  const double frames = static_cast<double>(clip_->frames());
  if (position_ < frames) return;
  if (looping_) {
    position_ = std::fmod(position_, frames);
  } else {
    // An ended clip reads as stopped at 0, as a song change waits for.
    state_ = State::Stopped;
    position_ = 0;
  }
}

void MusicSource::advance(double seconds) {
  std::lock_guard lock(mutex_);
  // Written as a negated comparison so that a NaN step is refused too.
  if (!clip_ || state_ != State::Playing || !(seconds > 0)) return;
  position_ += seconds * clip_->sample_rate;
  settle_position();
}

void MusicSource::render(std::int16_t* out, int frames, int out_channels, int out_rate) {
  // Silence is written first, so every early return and a clip ending partway leave valid output.
  std::fill(out, out + static_cast<std::size_t>(frames) * out_channels, std::int16_t{0});
  std::lock_guard lock(mutex_);
  // The gain slides from the last buffer's volume to the new one, as a sudden jump would click.
  // The stored volume is updated even when nothing plays, so a later start does not slide from an
  // outdated value.
  const float from = rendered_volume_, to = volume_;
  rendered_volume_ = to;
  if (!clip_ || state_ != State::Playing || clip_->sample_count() == 0) return;
  const Clip& clip = *clip_;
  const std::size_t count = clip.frames();
  const int channels = clip.channels;
  // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz device moves 0.5 at a time, and
  // the fraction blends the two neighbouring frames.
  const double step = static_cast<double>(clip.sample_rate) / out_rate;
  for (int i = 0; i < frames && state_ == State::Playing; ++i) {
    const std::size_t i0 = std::min(static_cast<std::size_t>(position_), count - 1);
    // Across the loop point the last frame blends into the first, so the join stays smooth.
    const std::size_t i1 = i0 + 1 < count ? i0 + 1 : (looping_ ? 0 : i0);
    const float frac = static_cast<float>(position_ - static_cast<double>(i0));
    const float gain = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(frames);
    for (int c = 0; c < out_channels; ++c) {
      // A mono clip feeds its one channel to every output channel.
      const int source = std::min(c, channels - 1);
      const float a = clip.sample(i0 * channels + source);
      const float b = clip.sample(i1 * channels + source);
      out[static_cast<std::size_t>(i) * out_channels + c] = to_int16((a + (b - a) * frac) * gain);
    }
    position_ += step;
    settle_position();
  }
}

// --- Audio

struct Audio::DeviceCopy {
  // The chunk points into pcm without owning it, so pcm must stay unchanged until the chunk is
  // freed. key is only compared, never followed; the weak pointer tells whether the clip at that
  // address still lives.
  std::weak_ptr<const Clip> clip;
  const Clip* key = nullptr;
  std::vector<Uint8> pcm;
  Mix_Chunk* chunk = nullptr;
};

Audio::Audio(Engine& engine, Backend backend, std::string mixer_file)
    : engine_(engine), mixer_file_(std::move(mixer_file)) {
  // An explicit Device backend opens at once; Automatic opens later, and only when not headless.
  // Otherwise the log is switched on and sound is only simulated.
  const bool want_device =
      backend == Backend::Device || (backend == Backend::Automatic && !engine.config().headless);
  if (want_device && backend == Backend::Automatic) {
    // Loaded while the first frame goes to the screen (end_of_frame()); the device follows.
    load_after_frame_ = true;
    device_pending_ = true;
    return;
  }
  if (want_device) {
    device_pending_ = true;
    on_device();
  } else {
    log_.set_enabled(true);
  }
}

Audio::~Audio() {
  close_device();
}

// Gives the mixer library, or null if it could not be loaded. A load in the background is waited
// for; otherwise it is loaded here, once, and a failure is not tried again. Clearing
// load_after_frame_ stops end_of_frame() from starting a second load.
const MixerLibrary* Audio::mixer() {
  load_after_frame_ = false;
  if (mixer_loading_.valid()) {
    mix_ = mixer_loading_.get();
    mixer_tried_ = true;
  } else if (!mixer_tried_) {
    mix_ = load_mixer_library(mixer_file_);
    mixer_tried_ = true;
  }
  return mix_.get();
}

bool Audio::on_device() {
  if (!device_pending_) return device_open_;
  // Cleared before the attempt, so a failure is final and later calls answer false at once.
  device_pending_ = false;
  if (mixer() && open_device(false)) {
    device_open_ = true;
    mix_->hook_music(
        [](void* data, Uint8* stream, int len) {
          auto* self = static_cast<Audio*>(data);
          // len is in bytes: 4096 bytes of 16-bit stereo are 1024 frames.
          const int frames = len / static_cast<int>(sizeof(std::int16_t) * self->device_channels_);
          self->music_.render(reinterpret_cast<std::int16_t*>(stream), frames, self->device_channels_,
                              self->device_rate_);
        },
        this);
  }
  log_.set_enabled(!device_open_);
  return device_open_;
}

bool Audio::open_device(bool dummy_driver) {
  if (!mix_) return false;
  // The query returns how many times the mixer has been opened, so anything but 0 means someone
  // else's settings are in force.
  if (mix_->query_spec(nullptr, nullptr, nullptr) != 0) {
    warning("The sound device is already in use; sound is silent");
    return false;
  }
  // Only reached when nothing will be heard anyway: decoding files needs an open mixer.
  if (dummy_driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (!dummy_driver) warningf("No sound device ({}); sound is silent", SDL_GetError());
    return false;
  }
  subsystem_started_ = true;
  // No format changes allowed: SDL converts for the hardware, our code always sees 44.1 kHz stereo.
  if (mix_->open_audio_device(kDeviceRate, AUDIO_S16SYS, kDeviceChannels, kDeviceBufferFrames, nullptr, 0) !=
      0) {
    if (!dummy_driver) warningf("No sound device ({}); sound is silent", SDL_GetError());
    // Undoes the start above, so that a later attempt with the dummy driver initialises the audio
    // subsystem afresh.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_started_ = false;
    return false;
  }
  mixer_open_ = true;
  Uint16 format = 0;
  mix_->query_spec(&device_rate_, &format, &device_channels_);
  mix_->allocate_channels(kEffectChannels);
  mix_->init(MIX_INIT_OGG);
  return true;
}

void Audio::close_device() {
  // A load still under way is waited for: its thread must not outlive the module.
  if (mixer_loading_.valid()) mixer_loading_.wait();
  if (mixer_open_) {
    // The order matters: the hook goes first so the callback no longer reaches this object,
    // channels stop before their chunks are freed, and chunks are freed while the mixer is still
    // open.
    mix_->hook_music(nullptr, nullptr);
    mix_->halt_channel(-1);
    for (auto& copy : copies_) mix_->free_chunk(copy->chunk);
    copies_.clear();
    mix_->close_audio();
    mix_->quit();
    mixer_open_ = false;
    device_open_ = false;
  }
  if (subsystem_started_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_started_ = false;
  }
}

// Returns the clip converted to the device's format, made at first use and kept while the clip
// lives. Null means nothing to play: an empty clip or a failed conversion.
Mix_Chunk* Audio::device_chunk(const ClipPtr& clip) {
  for (auto& copy : copies_)
    if (copy->key == clip.get() && !copy->clip.expired()) return copy->chunk;
  // Copies of clips nobody holds any more go (a freed address may be reused by a new clip).
  std::erase_if(copies_, [this](const std::unique_ptr<DeviceCopy>& copy) {
    if (!copy->clip.expired()) return false;
    mix_->free_chunk(copy->chunk);
    return true;
  });
  if (clip->sample_count() == 0) return nullptr;
  const bool floats = !clip->samples.empty();
  SDL_AudioStream* stream =
      SDL_NewAudioStream(floats ? AUDIO_F32SYS : AUDIO_S16SYS, static_cast<Uint8>(clip->channels),
                         clip->sample_rate, AUDIO_S16SYS, static_cast<Uint8>(device_channels_), device_rate_);
  if (!stream) {
    warningf("Sound '{}' cannot be converted for the device: {}", clip->name, SDL_GetError());
    return nullptr;
  }
  auto copy = std::make_unique<DeviceCopy>();
  copy->clip = clip;
  copy->key = clip.get();
  if (floats)
    SDL_AudioStreamPut(stream, clip->samples.data(), static_cast<int>(clip->samples.size() * sizeof(float)));
  else
    SDL_AudioStreamPut(stream, clip->samples16.data(),
                       static_cast<int>(clip->samples16.size() * sizeof(std::int16_t)));
  // Without the flush the converter would hold back the last samples and the sound's end would be
  // cut off.
  SDL_AudioStreamFlush(stream);
  copy->pcm.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
  const int got = SDL_AudioStreamGet(stream, copy->pcm.data(), static_cast<int>(copy->pcm.size()));
  SDL_FreeAudioStream(stream);
  if (got <= 0) return nullptr;
  copy->pcm.resize(static_cast<std::size_t>(got));
  // The mixer uses this memory in place. Moving the owning pointer into copies_ leaves the buffer
  // where it is.
  copy->chunk = mix_->quick_load_raw(copy->pcm.data(), static_cast<Uint32>(copy->pcm.size()));
  if (!copy->chunk) return nullptr;
  copies_.push_back(std::move(copy));
  return copies_.back()->chunk;
}

void Audio::start_on_device(const ClipPtr& clip, float volume_scale) {
  Mix_Chunk* chunk = device_chunk(clip);
  if (!chunk) return;
  int channel = mix_->group_available(-1);
  if (channel < 0) {
    // Every channel busy: the oldest effect gives way to the new one.
    channel = mix_->group_oldest(-1);
    if (channel < 0) return;
    mix_->halt_channel(channel);
  }
  // A channel keeps the volume of its previous effect, so it is set each time. Scale 0.5 gives 64
  // of 128.
  mix_->volume(channel, static_cast<int>(std::lround(std::min(volume_scale, 1.0f) * MIX_MAX_VOLUME)));
  mix_->play_channel(channel, chunk, 0, -1);
}

ClipPtr Audio::load_clip(const std::filesystem::path& file) {
  // The real device gets the first chance. Only if it fails is the mixer opened on the dummy
  // driver, which sets mixer_open_ but not device_open_: files decode while playing stays
  // simulated.
  on_device();
  if (!mixer_open_ && !(mixer() && open_device(true))) {
    warningf("Cannot load sound {}: no decoder ({})", file.string(), mix_ ? SDL_GetError() : "no mixer");
    return nullptr;
  }
  // The final 1 makes the mixer close the file, also on failure.
  Mix_Chunk* chunk = mix_->load_wav(SDL_RWFromFile(file.c_str(), "rb"), 1);
  if (!chunk) {
    warningf("Cannot load sound {}: {}", file.string(), SDL_GetError());
    return nullptr;
  }
  const auto* pcm = reinterpret_cast<const std::int16_t*>(chunk->abuf);
  ClipPtr clip = make_clip_int16(file.stem().string(), device_rate_, device_channels_,
                                 std::span(pcm, chunk->alen / sizeof(std::int16_t)));
  mix_->free_chunk(chunk);
  return clip;
}

void Audio::end_of_frame() {
  // The exchange lets this run only once; if something asked for the device earlier, there is
  // nothing left to load.
  if (!std::exchange(load_after_frame_, false) || !device_pending_) return;
  // The first frame is drawn: the drawing threads are all there, which a library being loaded
  // would hold up, and the screen takes a while to show the frame.
  mixer_loading_ = std::async(std::launch::async, [file = mixer_file_] { return load_mixer_library(file); });
}

void Audio::animate() {
  // The mixer loaded meanwhile: the device opens now rather than when first asked for.
  if (device_pending_ && mixer_loading_.valid() &&
      mixer_loading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    on_device();
  // With a device, render() moves the music on; advancing it here too would run it at double
  // speed.
  if (device_open_) return;
  const double seconds = engine_.clock().unscaled_delta();
  music_.advance(seconds);
  effects_.advance(seconds);
}

}  // namespace tv
