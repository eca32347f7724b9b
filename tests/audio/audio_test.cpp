// The sound output module: the silent backend of headless runs (time keeping and the record of
// calls), the real mixer on SDL's dummy device, and clips from memory and from files.
#include "platform/audio/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/log.h"
#include "platform/storage.h"
#include "support/headless.h"

namespace {

using tv::Audio;
using tv::AudioCall;
using Kind = tv::AudioCall::Kind;

// A quiet sine of the given length, as our own code would hand it over.
tv::ClipPtr tone_clip(const std::string& name, double seconds, int rate = 22050, int channels = 1) {
  // The cast drops any part of a frame before the channel count is applied, so the buffer holds
  // whole frames: 0.5 seconds at 22050 is 11025 frames, or 22050 samples in stereo.
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate) * channels);
  // Integer division turns the sample index into a frame index, so both channels of a stereo frame
  // get the same value and the pitch doesn't depend on the channel count.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.25f * static_cast<float>(
                             std::sin(2 * 3.14159265 * 440.0 * static_cast<double>(i / channels) / rate));
  return tv::make_clip(name, rate, channels, std::move(samples));
}

class SilentAudio : public ::testing::Test {
 protected:
  // Members are built in this order: the engine must exist before the audio module is added to it,
  // and the two sources are references into that module.
  tvtest::Headless h;
  Audio& audio = h.engine().add_module<Audio>(h.engine());
  tv::MusicSource& music = audio.music();
  tv::EffectsSource& effects = audio.effects();
};

TEST_F(SilentAudio, HeadlessRunsAreSilentAndRecordWhatWasAsked) {
  ASSERT_TRUE(audio.silent());
  auto click = tone_clip("Click", 0.1), song = tone_clip("Song", 5);
  effects.play_once(click, 0.5f);
  effects.play_once(click);
  effects.pause();
  effects.resume();
  music.set_clip(song);
  music.play();
  music.set_volume(0.25f);
  music.pause();

  // This is a copy, so later calls on the sources or clear_calls() can't change what is checked
  // below.
  const auto calls = audio.calls();
  // Each of the eight calls above leaves one entry, in the order made; the indexes below rely on
  // that.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0].kind, Kind::EffectPlay);
  EXPECT_EQ(calls[0].clip, "Click");
  EXPECT_FLOAT_EQ(calls[0].value, 0.5f);
  // Without a volume argument, an effect is recorded at full volume.
  EXPECT_FLOAT_EQ(calls[1].value, 1.0f);
  EXPECT_EQ(calls[2].kind, Kind::EffectPause);
  EXPECT_EQ(calls[3].kind, Kind::EffectResume);
  EXPECT_EQ(calls[4].kind, Kind::MusicClip);
  EXPECT_EQ(calls[5].kind, Kind::MusicPlay);
  EXPECT_EQ(calls[5].clip, "Song");
  EXPECT_EQ(calls[6].kind, Kind::MusicVolume);
  EXPECT_FLOAT_EQ(calls[6].value, 0.25f);
  EXPECT_EQ(calls[7].kind, Kind::MusicPause);

  audio.clear_calls();
  EXPECT_TRUE(audio.calls().empty());
}

TEST_F(SilentAudio, MusicPositionFollowsRealTimeAndPauseHoldsIt) {
  music.set_clip(tone_clip("Song", 10));
  EXPECT_FALSE(music.playing());
  h.frames(30);
  EXPECT_DOUBLE_EQ(music.position(), 0.0);  // not started yet

  music.play();
  // The headless clock advances a sixtieth of a second per frame, so 60 frames are one second of
  // music.
  h.frames(60);
  EXPECT_NEAR(music.position(), 1.0, 1e-3);
  EXPECT_TRUE(music.playing());

  // Real time, not game time: a stopped game (pause screen, hints) keeps the music going.
  h.engine().clock().set_time_scale(0);
  h.frames(30);
  EXPECT_NEAR(music.position(), 1.5, 1e-3);

  music.pause();
  EXPECT_TRUE(music.paused());
  EXPECT_FALSE(music.playing());
  h.frames(60);
  EXPECT_NEAR(music.position(), 1.5, 1e-3);

  music.resume();
  h.frames(30);
  EXPECT_NEAR(music.position(), 2.0, 1e-3);

  // play() while playing starts again; stop() rewinds.
  music.play();
  // Read before another frame runs, so the rewind has to happen inside play() itself.
  EXPECT_DOUBLE_EQ(music.position(), 0.0);
  // A tenth of a second moves the position off zero, so that the rewind by stop() can be seen.
  h.frames(6);
  music.stop();
  EXPECT_FALSE(music.playing());
  EXPECT_DOUBLE_EQ(music.position(), 0.0);
}

TEST_F(SilentAudio, LoopingWrapsAndAnEndedClipStopsAtZero) {
  music.set_clip(tone_clip("Short", 1));
  music.set_looping(true);
  music.play();
  // 90 frames are 1.5 seconds: one full round of the one-second clip and half of the next, hence
  // 0.5.
  h.frames(90);
  EXPECT_TRUE(music.playing());
  EXPECT_NEAR(music.position(), 0.5, 1e-3);

  // Looping switched off mid-song: it plays to the end, then reads as stopped at 0.
  music.set_looping(false);
  // From 0.5, 29 frames reach about 0.983, just short of the end; two more make 1.017, which is
  // past it.
  h.frames(29);
  EXPECT_TRUE(music.playing());
  h.frames(2);
  EXPECT_FALSE(music.playing());
  EXPECT_FALSE(music.paused());
  EXPECT_DOUBLE_EQ(music.position(), 0.0);

  // A new play starts from the beginning.
  music.play();
  h.frames(15);
  EXPECT_NEAR(music.position(), 0.25, 1e-3);
}

TEST_F(SilentAudio, VolumeAndPositionAreClamped) {
  tv::LogCapture log;
  struct Case {
    float asked, kept;
  };
  // The cases cover a value below the range, one inside it, one above it, and both ends, which
  // must be kept exactly.
  for (Case c : {Case{-0.5f, 0.0f}, Case{0.3f, 0.3f}, Case{1.7f, 1.0f}, Case{0.0f, 0.0f}, Case{1.0f, 1.0f}}) {
    music.set_volume(c.asked);
    EXPECT_FLOAT_EQ(music.volume(), c.kept) << c.asked;
  }
  music.set_volume(0.4f);
  // Not-a-number can't be clamped, so the old volume stays and a warning is logged. The capture
  // has been open since the start of the test, so the count of one also shows that the clamped
  // values above logged no such line.
  music.set_volume(std::nanf(""));
  EXPECT_FLOAT_EQ(music.volume(), 0.4f);
  EXPECT_EQ(log.count("Music volume"), 1);

  music.set_position(3);  // no clip: nothing to move
  EXPECT_DOUBLE_EQ(music.position(), 0.0);
  music.set_clip(tone_clip("Song", 2));
  music.set_position(1.25);
  // 1.25 seconds is 27562.5 frames at this rate; the tolerance is wider than one frame (about
  // 0.000045 seconds), so rounding to a whole frame passes.
  EXPECT_NEAR(music.position(), 1.25, 1e-4);
  music.set_position(-4);
  EXPECT_DOUBLE_EQ(music.position(), 0.0);
  music.set_position(99);
  // A position past the end lands just inside the clip, never on its length.
  EXPECT_LT(music.position(), 2.0);
  EXPECT_GT(music.position(), 1.99);
}

TEST_F(SilentAudio, EffectsOverlapAndWaitWhilePaused) {
  auto a = tone_clip("A", 0.5), b = tone_clip("B", 0.25);
  effects.play_once(a);
  effects.play_once(b);
  EXPECT_EQ(effects.playing_count(), 2);
  h.frames(20);  // one third of a second: B is over
  EXPECT_EQ(effects.playing_count(), 1);

  effects.pause();
  h.frames(60);
  EXPECT_EQ(effects.playing_count(), 1);  // held, not finished
  effects.play_once(b);                   // waits for resume
  EXPECT_EQ(effects.playing_count(), 2);
  effects.resume();
  // A had 10 of its 30 frames left when paused and B needs 15 from its start, so after 12 frames A
  // is over and B still sounds.
  h.frames(12);
  EXPECT_EQ(effects.playing_count(), 1);
  h.frames(60);
  EXPECT_EQ(effects.playing_count(), 0);

  tv::LogCapture log;
  effects.play_once(nullptr);
  effects.play_once(a, -1);
  effects.play_once(a, std::nanf(""));
  // None of the three calls counts as a playing effect, though just two of them log a warning.
  EXPECT_EQ(effects.playing_count(), 0);
  EXPECT_EQ(log.count("not played"), 2);
}

// The real mixer on SDL's dummy device, which consumes sound in real time on its own thread.
class DeviceAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's members are built before SetUp runs, so the attempt to open the device is
    // already over; a silent module here means that it failed.
    if (audio.silent()) GTEST_SKIP() << "no SDL audio driver could be opened here";
  }
  // Waits (real time) until `done` holds, at most two seconds.
  static bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      SDL_Delay(10);
    }
    // One last check, for a condition that came true during the final delay.
    return done();
  }
  tvtest::Headless h;
  Audio& audio = h.engine().add_module<Audio>(h.engine(), Audio::Backend::Device);
};

TEST_F(DeviceAudio, MusicPlaysThroughTheMixerAndPauses) {
  auto& music = audio.music();
  music.set_clip(tone_clip("Song", 5));
  music.play();
  // No engine frames are run here: the position has to advance with the sound that the device
  // consumes.
  EXPECT_TRUE(wait_for([&] { return music.position() > 0.1; }));
  music.pause();
  const double held = music.position();
  SDL_Delay(100);
  EXPECT_DOUBLE_EQ(music.position(), held);
  music.resume();
  EXPECT_TRUE(wait_for([&] { return music.position() > held + 0.05; }));
  EXPECT_TRUE(audio.calls().empty());  // only the silent backend keeps a record
}

TEST_F(DeviceAudio, ShortLoopWrapsAndShortClipEnds) {
  auto& music = audio.music();
  music.set_clip(tone_clip("Blip", 0.15));
  music.set_looping(true);
  music.play();
  // 0.4 seconds is more than two rounds of the clip, so a position below 0.15 while still playing
  // shows that it wrapped.
  SDL_Delay(400);
  EXPECT_TRUE(music.playing());
  EXPECT_LT(music.position(), 0.15);
  music.set_looping(false);
  EXPECT_TRUE(wait_for([&] { return !music.playing(); }));
  EXPECT_DOUBLE_EQ(music.position(), 0.0);
}

TEST_F(DeviceAudio, EffectsPlayOnChannelsOverEachOther) {
  auto& effects = audio.effects();
  // The clips differ in rate and channel count, so at most one of them can match the device's own
  // format.
  auto a = tone_clip("A", 1.0, 44100, 2), b = tone_clip("B", 1.0, 22050, 1);
  effects.play_once(a, 0.8f);
  effects.play_once(b, 3.0f);  // louder than full scale plays at full scale
  EXPECT_EQ(effects.playing_count(), 2);
  effects.pause();
  effects.play_once(a);
  EXPECT_EQ(effects.playing_count(), 3);
  effects.resume();
  // Each clip lasts one second, which leaves room within the two-second limit of wait_for.
  EXPECT_TRUE(wait_for([&] { return effects.playing_count() == 0; }));
}

TEST(DeviceFailure, AnUnopenableDeviceIsOneWarningAndSilentSound) {
  tvtest::Headless h;
  const char* before = std::getenv("SDL_AUDIODRIVER");
  // The text is copied because setenv may invalidate the pointer from getenv; after that the
  // pointer serves only to tell a set variable from an unset one.
  const std::string kept = before ? before : "";
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  tv::LogCapture log;
  Audio& audio = h.engine().add_module<Audio>(h.engine(), Audio::Backend::Device);
  // The variable matters only while the module is being added, so it is put back at once, before
  // any check can end the test early and leave it changed for later tests.
  if (before)
    ::setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
  else
    ::unsetenv("SDL_AUDIODRIVER");
  EXPECT_TRUE(audio.silent());
  EXPECT_EQ(log.count("No sound device"), 1);
  EXPECT_EQ(log.lines().size(), 1u);
  // The sources still keep time.
  audio.music().set_clip(tone_clip("Song", 3));
  audio.music().play();
  h.frames(30);
  EXPECT_NEAR(audio.music().position(), 0.5, 1e-3);
}

TEST(DeviceFailure, AMissingMixerIsOneWarningAndSilentSoundThatKeepsTime) {
  tvtest::Headless h;
  tv::LogCapture log;
  Audio& audio =
      h.engine().add_module<Audio>(h.engine(), Audio::Backend::Device, "libtolvane-no-such-mixer.so");
  EXPECT_TRUE(audio.silent());
  EXPECT_EQ(log.count("libtolvane-no-such-mixer.so cannot be loaded"), 1);
  // The total is checked before load_clip below, which adds a warning of its own.
  EXPECT_EQ(log.lines().size(), 1u);
  audio.music().set_clip(tone_clip("Song", 3));
  audio.music().play();
  audio.effects().play_once(tone_clip("Tap", 0.1));
  h.frames(30);
  EXPECT_NEAR(audio.music().position(), 0.5, 1e-3);
  // The tap lasts 0.1 seconds, or 6 frames, so it has ended after 30 even though nothing was
  // heard.
  EXPECT_EQ(audio.effects().playing_count(), 0);
  tvtest::TempFolder folder;
  EXPECT_EQ(audio.load_clip(folder.path() / "Jingle.wav"), nullptr);
  EXPECT_EQ(log.count("Cannot load sound"), 1);

  // The math library loads without trouble but lacks the mixer's functions, so this reaches the
  // symbol check rather than the failure to load.
  EXPECT_EQ(tv::load_mixer_library("libm.so.6"), nullptr) << "a library that is not SDL2_mixer";
  EXPECT_EQ(log.count("has no Mix_"), 1);
}

TEST(AudioFiles, WavFilesDecodeIntoClipsAndBadFilesWarn) {
  tvtest::Headless h;
  Audio& audio = h.engine().add_module<Audio>(h.engine());
  tvtest::TempFolder folder;
  auto original = tone_clip("Jingle", 0.5, 22050, 1);
  const auto file = folder.path() / "Jingle.wav";
  ASSERT_TRUE(tv::write_file_atomically(file, tv::encode_wav(*original)));

  tv::ClipPtr loaded = audio.load_clip(file);
  if (!loaded) GTEST_SKIP() << "no SDL audio driver to decode with";
  EXPECT_EQ(loaded->name, "Jingle");
  EXPECT_NEAR(loaded->length(), 0.5, 0.01);
  float peak = 0;
  for (float s : loaded->samples) peak = std::max(peak, std::fabs(s));
  // The sine was made with an amplitude of 0.25; the margin allows for 16-bit rounding and
  // conversion on the way through the file.
  EXPECT_NEAR(peak, 0.25f, 0.02f);

  // Decoded clips play like any other.
  audio.music().set_clip(loaded);
  audio.music().play();
  h.frames(15);
  EXPECT_NEAR(audio.music().position(), 0.25, 1e-3);

  tv::LogCapture log;
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // load_clip reads it.
  std::ofstream(folder.path() / "noise.wav") << "RIFF not really a sound";
  EXPECT_EQ(audio.load_clip(folder.path() / "noise.wav"), nullptr);
  EXPECT_EQ(audio.load_clip(folder.path() / "missing.ogg"), nullptr);
  EXPECT_EQ(log.count("Cannot load sound"), 2);
}

TEST(Clips, FormatsAreCheckedAndBadSamplesSilenced) {
  tv::LogCapture log;
  EXPECT_EQ(tv::make_clip("Low", 1000, 1, {0.1f}), nullptr);
  EXPECT_EQ(tv::make_clip("Wide", 44100, 0, {0.1f}), nullptr);
  EXPECT_EQ(log.count("refused"), 2);

  // Five samples in two channels make two whole frames and one sample over. The not-a-number and
  // the infinity become 0, and one warning covers both.
  auto clip = tv::make_clip("Odd", 8000, 2, {0.5f, std::nanf(""), 0.25f, INFINITY, 0.1f});
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frames(), 2u);  // the partial frame is dropped
  EXPECT_EQ(clip->samples, (std::vector<float>{0.5f, 0, 0.25f, 0}));
  EXPECT_DOUBLE_EQ(clip->length(), 2.0 / 8000);
  EXPECT_EQ(log.count("were not numbers"), 1);

  const std::int16_t pcm[] = {-32768, 0, 16384, 32767};
  auto from_int = tv::make_clip_int16("Int", 44100, 1, pcm);
  ASSERT_NE(from_int, nullptr);
  // Integer samples are scaled by 1/32768, so -32768 gives exactly -1 and 16384 gives 0.5.
  EXPECT_FLOAT_EQ(from_int->samples[0], -1.0f);
  EXPECT_FLOAT_EQ(from_int->samples[2], 0.5f);

  // The WAV form holds the header and the clipped 16-bit samples.
  const std::string wav = tv::encode_wav(*tv::make_clip("W", 8000, 1, {2.0f, -2.0f, 0.0f}));
  // 44 bytes of header, then three samples of two bytes each.
  ASSERT_EQ(wav.size(), 44u + 6u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Bytes 4 to 7 hold a size and are passed over here.
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(static_cast<unsigned char>(wav[44]), 0xFF);  // 32767, little end first
  EXPECT_EQ(static_cast<unsigned char>(wav[45]), 0x7F);
  // The second sample takes bytes 46 and 47. -2 is clipped to -32768, or 0x8000, whose high byte
  // comes last. The cast is needed because plain char may be signed, and 0x80 would then compare
  // as -128.
  EXPECT_EQ(static_cast<unsigned char>(wav[47]), 0x80);  // -32768
}

}  // namespace
