// Music on the hub: the first song, song changes with their per-frame fades, switching playlists,
// mute during fades, the final level's change to "ScoreboardSong", the toggle and its icons. The
// silent backend keeps the music source's time and records what was asked of it.
#include "audio/music_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/hub_template.h"
#include "audio/sound_bank.h"
#include "audio/sound_manager.h"
#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/log.h"
#include "platform/ui/image_widget.h"
#include "support/headless.h"
#include "support/levels.h"

namespace {

using tolvane::GameManager;
using tolvane::MusicManager;
using tolvane::Song;
using tolvane::SongsArray;
using Kind = tv::AudioCall::Kind;

tvtest::HeadlessOptions Options() {
  tvtest::HeadlessOptions o;
  o.open_display = false;
  return o;
}

tv::ClipPtr Tune(const std::string& name, double seconds) {
  return tv::make_clip(name, 8000, 1, std::vector<float>(static_cast<std::size_t>(seconds * 8000), 0.1f));
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class MusicHub : public ::testing::Test {
 protected:
  // One bank for the suite, its songs rendered before the first test (and let go before the
  // program ends, while the tables its workers read still exist).
  static void SetUpTestSuite() {
    bank_ = new std::shared_ptr<tolvane::SoundBank>(tolvane::SharedSoundBank());
    for (const auto& name : tolvane::SoundBank::song_names()) (*bank_)->song(name);
  }
  static void TearDownTestSuite() {
    delete bank_;
    bank_ = nullptr;
  }
  static std::shared_ptr<tolvane::SoundBank>* bank_;

  MusicHub() {
    tvtest::reset_hub();
    h.empty_scene();
  }

  MusicManager& MakeHub(const std::function<void(tv::Node&, GameManager&)>& setup = {}) {
    tv::Node& hub = e.instantiate(
        [&](tv::Node& n) {
          tolvane::BuildHub(n);
          if (setup) setup(n, *n.get<GameManager>());
        },
        nullptr, {}, 0, "GameManager");
    mm = hub.get<MusicManager>();
    return *mm;
  }

  // Volumes after each of up to `limit` frames, while `going` holds (the first entry is now).
  std::vector<float> Trace(const std::function<bool(float)>& going, int limit = 200) {
    std::vector<float> seen{music.volume()};
    while (going(music.volume()) && static_cast<int>(seen.size()) <= limit) {
      h.frames(1);
      seen.push_back(music.volume());
    }
    return seen;
  }
  int CallCount(Kind kind) const {
    int n = 0;
    for (const auto& c : audio.calls()) n += c.kind == kind;
    return n;
  }
  std::string ClipName() const { return music.clip() ? music.clip()->name : ""; }
  // The mute toggle's preference as the toggle leaves it, without the toggle's pause or resume.
  void SetMusicMuted(int value) { Set(e.prefs(), tolvane::keys::MusicMuted, value); }

  tvtest::Headless h{Options()};
  tv::Engine& e = h.engine();
  tv::Audio& audio = e.add_module<tv::Audio>(e);
  tv::MusicSource& music = audio.music();
  MusicManager* mm = nullptr;
};

std::shared_ptr<tolvane::SoundBank>* MusicHub::bank_ = nullptr;

TEST_F(MusicHub, TheFirstSongLoopsFromCreationAndStartsPausedWhenMuted) {
  for (int muted : {0, 1}) {
    SCOPED_TRACE(muted);
    tvtest::Headless run(Options());
    tv::Audio& a = run.engine().add_module<tv::Audio>(run.engine());
    run.empty_scene();
    Set(run.engine().prefs(), tolvane::keys::MusicMuted, muted);
    tvtest::reset_hub();
    tv::Node& hub =
        run.engine().instantiate([](tv::Node& n) { tolvane::BuildHub(n); }, nullptr, {}, 0, "GameManager");
    ASSERT_TRUE(a.music().clip());
    EXPECT_EQ(a.music().clip()->name, "MenuSong1");
    EXPECT_TRUE(a.music().looping());
    EXPECT_EQ(a.music().playing(), muted == 0);
    EXPECT_EQ(a.music().paused(), muted == 1);
    EXPECT_FLOAT_EQ(a.music().volume(), hub.get<MusicManager>()->CurrentVolume);
  }
}

TEST_F(MusicHub, ASongChangeFadesOneStepPerFrameAndAFullFadeTakesFortyFrames) {
  MakeHub();
  music.set_volume(1);
  h.frames(5);
  audio.clear_calls();
  mm->ChangeMusicArray("gameplay");
  ASSERT_FALSE(audio.calls().empty());
  EXPECT_EQ(audio.calls()[0].kind, Kind::MusicLooping);
  EXPECT_FLOAT_EQ(audio.calls()[0].value, 0);

  // 1 to 0 in steps of 0.025: the first step at once, one more each frame.
  const std::vector<float> down = Trace([](float v) { return v > 0; });
  ASSERT_EQ(down.size(), 40u);
  for (std::size_t i = 0; i < down.size(); ++i)
    EXPECT_NEAR(down[i], 0.975f - 0.025f * static_cast<float>(i), 1e-5f);
  EXPECT_EQ(down.back(), 0.0f);
  EXPECT_EQ(ClipName(), "MenuSong1");

  // The next frame starts a song of the new playlist and the fade-in, up to exactly its volume.
  h.frames(1);
  EXPECT_TRUE(Contains(tolvane::SoundBank::playlist("gameplay"), ClipName())) << ClipName();
  EXPECT_TRUE(music.playing());
  EXPECT_FALSE(music.looping());
  const float target = mm->CurrentVolume;
  EXPECT_FLOAT_EQ(target, ClipName() == "ScoreboardSong" ? 0.8f : 0.7f);
  const std::vector<float> up = Trace([target](float v) { return v < target; });
  EXPECT_EQ(up.size(), static_cast<std::size_t>(std::lround(target / 0.025f)));
  EXPECT_NEAR(up.front(), 0.025f, 1e-6f);
  EXPECT_EQ(up.back(), target);
  h.frames(60);
  EXPECT_EQ(music.volume(), target);
}

TEST_F(MusicHub, TheCurrentPlaylistChangesNothingAndAMissingOneWarns) {
  tv::LogCapture log;
  MakeHub();
  mm->ChangeMusicArray("gameplay");
  h.frames(120);
  const std::string playing = ClipName();
  const double position = music.position();
  ASSERT_TRUE(mm->ChangeMusicCo.running());
  audio.clear_calls();

  mm->ChangeMusicArray("gameplay");
  mm->ChangeMusicArray("jazz");
  h.frames(60);
  EXPECT_EQ(log.count("Songs array 'jazz' doesn't exist"), 1);
  EXPECT_EQ(mm->CurrentArrayName, "gameplay");
  EXPECT_TRUE(audio.calls().empty());  // no fade, no new song, no restart
  EXPECT_EQ(ClipName(), playing);
  EXPECT_GT(music.position(), position);
}

TEST_F(MusicHub, OnlyTheFirstLevelOfTheRunSwitchesToGameplay) {
  MakeHub();
  mm->CurrentArrayName = "menu";  // as the main menu does
  mm->StartGameplayMusic();
  EXPECT_TRUE(mm->MusicStarted);
  EXPECT_EQ(mm->CurrentArrayName, "gameplay");
  h.frames(120);
  // Back in the menu and into another level: the menu's playlist stays.
  mm->CurrentArrayName = "menu";
  const std::string playing = ClipName();
  audio.clear_calls();
  mm->StartGameplayMusic();
  h.frames(30);
  EXPECT_EQ(mm->CurrentArrayName, "menu");
  EXPECT_EQ(ClipName(), playing);
  EXPECT_EQ(CallCount(Kind::MusicVolume), 0);
}

TEST_F(MusicHub, MutingDuringAFadeOutJumpsToZeroAndDuringAFadeInToTheSongsVolume) {
  MakeHub();
  mm->ChangeMusicArray("gameplay");
  h.frames(10);
  ASSERT_GT(music.volume(), 0.3f);
  mm->MuteOrUnmuteMusic();
  EXPECT_TRUE(music.paused());
  h.frames(1);
  EXPECT_EQ(music.volume(), 0.0f);

  // Muted, the new song waits paused at its start, and so the next change follows at once.
  ASSERT_TRUE(
      h.frames_until([&] { return Contains(tolvane::SoundBank::playlist("gameplay"), ClipName()); }, 10));
  EXPECT_TRUE(music.paused());
  EXPECT_EQ(music.position(), 0.0);
  h.frames(1);
  EXPECT_EQ(music.volume(), mm->CurrentVolume);
  const std::string first = ClipName();
  EXPECT_TRUE(h.frames_until([&] { return ClipName() != first; }, 10));

  // Unmuted, the song that is set plays from its start and the changes stop.
  mm->MuteOrUnmuteMusic();
  h.frames(60);
  EXPECT_TRUE(music.playing());
  EXPECT_EQ(music.volume(), mm->CurrentVolume);
  const std::string settled = ClipName();
  h.frames(60);
  EXPECT_EQ(ClipName(), settled);
  EXPECT_GT(music.position(), 1.5);

  // Muting in the middle of a fade-in jumps to the song's volume.
  mm->CurrentArrayName = "menu";
  mm->StopRoutines();
  mm->ChangeMusicCo = mm->start_routine(mm->ChangeMusic(false));
  ASSERT_TRUE(h.frames_until([&] { return Contains(tolvane::SoundBank::playlist("menu"), ClipName()); }, 60));
  h.frames(5);
  ASSERT_LT(music.volume(), mm->CurrentVolume);
  mm->MuteOrUnmuteMusic();
  h.frames(1);
  EXPECT_EQ(music.volume(), mm->CurrentVolume);
}

TEST_F(MusicHub, AFinalLevelWithoutTheScoreboardSongFadesOutAndInAndGoesOn) {
  MakeHub();
  mm->CurrentArrayName = "menu";
  h.frames(30);
  const double position = music.position();
  audio.clear_calls();

  mm->StartFinalLevelMusic();
  EXPECT_TRUE(mm->FinalLevelStarted);
  const std::vector<float> down = Trace([](float v) { return v > 0; });
  EXPECT_EQ(down.back(), 0.0f);
  const std::vector<float> up = Trace([&](float v) { return v < mm->CurrentVolume; });
  EXPECT_EQ(up.back(), 0.8f);
  EXPECT_EQ(CallCount(Kind::MusicClip), 0);
  EXPECT_EQ(CallCount(Kind::MusicPlay), 0);
  EXPECT_EQ(ClipName(), "MenuSong1");
  EXPECT_TRUE(music.playing());
  EXPECT_GT(music.position(), position + 1.0);  // it played on under the fades
  EXPECT_TRUE(mm->FinalLevelStarted);

  // The song's end brings an ordinary change, which clears the flag.
  music.set_position(music.clip()->length() - 0.25);
  ASSERT_TRUE(h.frames_until([&] { return ClipName() != "MenuSong1"; }, 120));
  EXPECT_TRUE(Contains(tolvane::SoundBank::playlist("menu"), ClipName()));
  EXPECT_FALSE(mm->FinalLevelStarted);
}

TEST_F(MusicHub, TheFinalLevelStopsTheRunningChangeAndFadesToTheScoreboardSongOnce) {
  MakeHub();
  mm->ChangeMusicArray("gameplay");
  h.frames(10);  // in the middle of the fade-out
  const tv::RoutineHandle old_change = mm->ChangeMusicCo, old_fade = mm->TurnDownVolumeCo;
  ASSERT_TRUE(old_change.running());
  ASSERT_TRUE(old_fade.running());

  mm->StartFinalLevelMusic();
  EXPECT_FALSE(old_change.running());
  EXPECT_FALSE(old_fade.running());
  ASSERT_TRUE(h.frames_until([&] { return ClipName() == "ScoreboardSong"; }, 60));
  EXPECT_TRUE(music.playing());
  ASSERT_TRUE(h.frames_until([&] { return music.volume() == 0.8f; }, 60));
  h.frames(2);  // the fade-in's last frame

  // Entering the final level again while that change lives starts nothing new.
  const tv::RoutineHandle change = mm->ChangeMusicCo;
  audio.clear_calls();
  mm->StartFinalLevelMusic();
  h.frames(30);
  EXPECT_TRUE(change.running());
  EXPECT_TRUE(audio.calls().empty());
}

TEST_F(MusicHub, TheToggleClicksPausesOrResumesAndSwitchesTheIcons) {
  std::vector<tv::ImageWidget*> icons;
  MakeHub([&](tv::Node& hub, GameManager& gm) {
    for (const char* name : {"MusicIconA", "MusicIconB"}) {
      tv::Node& icon = hub.add_child(name);
      icons.push_back(&icon.add<tv::ImageWidget>());
      gm.MusicIcons.push_back(&icon);
    }
  });
  for (auto* icon : icons) EXPECT_EQ(icon->sprite, "IconMusicOn");
  audio.clear_calls();

  mm->MuteOrUnmuteMusic();
  EXPECT_EQ(Get(e.prefs(), tolvane::keys::MusicMuted), 1);
  EXPECT_TRUE(music.paused());
  for (auto* icon : icons) EXPECT_EQ(icon->sprite, "IconMusicOff");
  mm->MuteOrUnmuteMusic();
  EXPECT_EQ(Get(e.prefs(), tolvane::keys::MusicMuted), 0);
  EXPECT_TRUE(music.playing());
  for (auto* icon : icons) EXPECT_EQ(icon->sprite, "IconMusicOn");
  EXPECT_EQ(CallCount(Kind::EffectPlay), 2);  // the click, both ways

  // The click is a sound effect: with effects muted it is not heard.
  Set(e.prefs(), tolvane::keys::SoundMuted, 1);
  mm->MuteOrUnmuteMusic();
  EXPECT_EQ(CallCount(Kind::EffectPlay), 2);
}

TEST_F(MusicHub, BadSongsWarnOnceAndAOneSongPlaylistPlaysItAgain) {
  tv::LogCapture log;
  const tv::ClipPtr only = Tune("OnlyTune", 0.5);
  MakeHub([&](tv::Node& hub, GameManager&) {
    hub.get<MusicManager>()->AllSongsArrays = {
        {{{"", 1.5f, only}, {"NoSuchSong", 0.5f, nullptr}}, "solo"},
    };
    hub.get<MusicManager>()->FirstSong = "OnlyTune";
  });
  EXPECT_EQ(log.count("Song 'OnlyTune' has volume 1.5; it plays at 1"), 1);
  EXPECT_EQ(log.count("Song 'NoSuchSong' of songs array 'solo' doesn't exist"), 1);
  ASSERT_EQ(mm->AllSongsArrays[0].AllSongs.size(), 1u);
  EXPECT_EQ(ClipName(), "OnlyTune");

  // Each end of the half-second tune brings a change that picks it again.
  mm->CurrentArrayName = "other";  // none has that name: the first playlist serves
  mm->ChangeMusicCo = mm->start_routine(mm->ChangeMusic(false));
  h.frames(400);
  EXPECT_GE(CallCount(Kind::MusicPlay), 3);
  EXPECT_EQ(ClipName(), "OnlyTune");
  EXPECT_EQ(log.count("has no songs"), 0);
}

}  // namespace

namespace {

// On a sound device songs are rendered when they are about to play: the faded-out song is let go
// first, so that it and the next one are never in memory together.
TEST(MusicOnADevice, TheFadedOutSongGoesBeforeTheNextIsRendered) {
  tvtest::reset_hub();
  tvtest::Headless h{Options()};
  h.empty_scene();
  tv::Engine& e = h.engine();
  tv::Audio& audio = e.add_module<tv::Audio>(e, tv::Audio::Backend::Device);
  if (audio.silent()) GTEST_SKIP() << "no sound device, not even SDL's dummy one";
  tv::MusicSource& music = audio.music();
  tv::Node& hub = e.instantiate([](tv::Node& n) { tolvane::BuildHub(n); }, nullptr, {}, 0, "GameManager");
  MusicManager* mm = hub.get<MusicManager>();
  auto wait_for = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      h.frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  ASSERT_TRUE(wait_for([&] { return music.clip() != nullptr; }));
  std::weak_ptr<const tv::Clip> first = music.clip();
  EXPECT_EQ(first.lock()->name, "MenuSong1");
  mm->ChangeMusicArray("gameplay");
  ASSERT_TRUE(wait_for([&] { return music.volume() == 0; }));
  // Within a frame or two of the fade's end, long before a song is rendered.
  h.frames(2);
  EXPECT_TRUE(first.expired()) << "the silent song is let go while the next one renders ";
  EXPECT_EQ(music.clip(), nullptr);
  ASSERT_TRUE(wait_for([&] { return music.clip() != nullptr; }));
  EXPECT_TRUE(Contains(tolvane::SoundBank::playlist("gameplay"), music.clip()->name));
  EXPECT_TRUE(music.playing());
}

}  // namespace
