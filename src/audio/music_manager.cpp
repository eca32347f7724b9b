#include "audio/music_manager.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_bank.h"
#include "audio/sound_manager.h"
#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui/image_widget.h"

namespace tolvane {

namespace {

// Gameplay songs sit a little lower than the menu's, under the riding's effects.
constexpr float kMenuVolume = 0.8f;
constexpr float kGameplayVolume = 0.7f;
constexpr float kScoreboardVolume = 0.8f;

// Float steps drift; a remainder under a hundredth of a step counts as the end of the fade, so a
// fade over n steps takes n frames.
float EndSlack(float speed) {
  return speed * 0.01f;
}

}  // namespace

std::vector<SongsArray> MusicManager::DefaultPlaylists() {
  std::vector<SongsArray> lists;
  for (const char* name : {"menu", "gameplay"}) {
    SongsArray list;
    list.ArrayName = name;
    for (const std::string& song : SoundBank::playlist(name)) {
      const float volume = song == "ScoreboardSong"
                               ? kScoreboardVolume
                               : (list.ArrayName == "menu" ? kMenuVolume : kGameplayVolume);
      list.AllSongs.push_back({song, volume, nullptr});
    }
    lists.push_back(std::move(list));
  }
  return lists;
}

void MusicManager::on_create() {
  _gm = get<GameManager>();
  // A second hub destroys itself at creation; it must not touch the music the first one plays.
  if (_gm && GameManager::gm && GameManager::gm != _gm) return;

  if (auto* audio = engine().module<tv::Audio>())
    MusicAudioSource = &audio->music();
  else
    tv::warning("Music is silent: the engine has no sound output");

  if (AllSongsArrays.empty()) AllSongsArrays = DefaultPlaylists();
  const auto& bank_songs = SoundBank::song_names();
  bool needs_bank = false;
  for (SongsArray& list : AllSongsArrays) {
    std::erase_if(list.AllSongs, [&](Song& song) {
      if (song.Clip) {
        song.Name = song.Clip->name;
      } else if (std::find(bank_songs.begin(), bank_songs.end(), song.Name) == bank_songs.end()) {
        tv::warningf("Song '{}' of songs array '{}' doesn't exist; it is left out", song.Name,
                     list.ArrayName);
        return true;
      } else {
        needs_bank = true;
      }
      // Above 1 the source could never reach the song's volume and the fade-in would not end.
      if (!(song.Volume >= 0 && song.Volume <= 1)) {
        tv::warningf("Song '{}' has volume {}; it plays at {}", song.Name, song.Volume,
                     song.Volume > 1 ? 1.0f : 0.0f);
        song.Volume = song.Volume > 1 ? 1.0f : 0.0f;
      }
      return false;
    });
  }
  if (needs_bank) bank_ = SharedSoundBank(engine());

  ChangeAllIcons();
  if (MusicAudioSource && PlayFirstSong && !FirstSong.empty() && !MusicAudioSource->clip())
    start_routine(StartFirstSong());
}

// The fades treat any value but 0 as muted; the toggle, the icons and a new song look for 1.
bool MusicManager::Muted() const {
  return Get(engine().prefs(), keys::MusicMuted) != 0;
}

const Song* MusicManager::FindSong(std::string_view name) const {
  for (const SongsArray& list : AllSongsArrays)
    for (const Song& song : list.AllSongs)
      if (song.Name == name) return &song;
  return nullptr;
}

bool MusicManager::SongReady(const Song& song) const {
  return song.Clip || (bank_ && bank_->song_ready(song.Name));
}

tv::ClipPtr MusicManager::ClipOf(const Song& song) const {
  if (song.Clip) return song.Clip;
  return bank_ ? bank_->song(song.Name) : nullptr;
}

tv::Routine MusicManager::StartFirstSong() {
  const Song* first = FindSong(FirstSong);
  if (!first) {
    tv::warningf("The first song '{}' is in no songs array", FirstSong);
    co_return;
  }
  const std::string name = first->Name;
  // Songs render in the background; the start-up must not wait for them.
  if (!SongReady(*first)) {
    // Waits are named here and below: g++ 12 destroys a co_await's temporary awaiter a second time
    // when a suspended routine is stopped, and these hold a std::function.
    auto is_rendered = [this, name] {
      const Song* s = FindSong(name);
      return !s || SongReady(*s);
    };
    auto rendered = tv::wait_until(is_rendered);
    co_await rendered;
  }
  first = FindSong(name);
  tv::MusicSource* source = MusicAudioSource;
  // A song change that began meanwhile decides what plays.
  if (!first || source->clip() || ChangeMusicCo.running()) co_return;
  source->set_clip(ClipOf(*first));
  source->set_looping(true);
  CurrentVolume = first->Volume;
  source->set_volume(CurrentVolume);
  source->play();
  if (Get(engine().prefs(), keys::MusicMuted) == 1) source->pause();
}

const SongsArray* MusicManager::CurrentPlaylist() const {
  if (AllSongsArrays.empty()) return nullptr;
  return &AllSongsArrays[static_cast<std::size_t>(GetArrayIndex())];
}

int MusicManager::GetArrayIndex() const {
  for (std::size_t i = 0; i < AllSongsArrays.size(); ++i)
    if (AllSongsArrays[i].ArrayName == CurrentArrayName) return static_cast<int>(i);
  return 0;
}

bool MusicManager::SongsArrayExists(std::string_view arrayName) const {
  return std::any_of(AllSongsArrays.begin(), AllSongsArrays.end(),
                     [&](const SongsArray& list) { return list.ArrayName == arrayName; });
}

void MusicManager::StopRoutines() {
  ChangeMusicCo.stop();
  TurnUpVolumeCo.stop();
  TurnDownVolumeCo.stop();
}

void MusicManager::ChangeMusicArray(std::string_view arrayName) {
  if (!SongsArrayExists(arrayName)) {
    tv::warningf("Songs array '{}' doesn't exist", arrayName);
    return;
  }
  if (arrayName == CurrentArrayName) return;
  CurrentArrayName = arrayName;
  StopRoutines();
  ChangeMusicCo = start_routine(ChangeMusic(false));
}

void MusicManager::StartGameplayMusic() {
  if (MusicStarted) return;
  MusicStarted = true;
  ChangeMusicArray("gameplay");
}

void MusicManager::StartFinalLevelMusic() {
  if (FinalLevelStarted) return;
  FinalLevelStarted = true;
  StopRoutines();
  ChangeMusicCo = start_routine(ChangeMusic(true));
}

tv::Routine MusicManager::ChangeMusic(bool finalLevel) {
  tv::MusicSource* source = MusicAudioSource;
  if (!source) co_return;
  source->set_looping(false);
  TurnDownVolumeCo = start_routine(TurnDownVolume(kFadeSpeed));
  auto faded_out = tv::wait_until([source] { return source->volume() == 0; });
  co_await faded_out;
  TurnDownVolumeCo.stop();
  // Songs are rendered when they are about to play; silence waits for the next one rather than the
  // frame loop.
  const Song* picked = finalLevel ? nullptr : PickNextSong();
  const std::string next = finalLevel ? std::string("ScoreboardSong") : picked ? picked->Name : std::string();
  auto next_ready = [this, next] {
    const Song* s = FindSong(next);
    return !s || SongReady(*s);
  };
  if (!next_ready()) {
    // The faded-out song is silent: it goes before the next one is made, so the two are never
    // in memory at once (unless it is the next one too).
    // (No pointer to it may stay in this routine's frame across the wait.)
    if (source->clip() && source->clip()->name != next) source->set_clip(nullptr);
    auto rendered = tv::wait_until(next_ready);
    co_await rendered;
  }

  if (finalLevel) {
    if (const SongsArray* list = CurrentPlaylist())
      for (const Song& song : list->AllSongs) {
        if (song.Name != "ScoreboardSong") continue;
        source->set_clip(ClipOf(song));
        CurrentVolume = song.Volume;
        if (!Muted()) source->play();
      }
  } else {
    if (const Song* song = FindSong(next)) PlaySong(*song);
    FinalLevelStarted = false;
  }

  TurnUpVolumeCo = start_routine(TurnUpVolume(kFadeSpeed));
  auto faded_in = tv::wait_until([this, source] { return source->volume() == CurrentVolume; });
  co_await faded_in;
  // The song has ended and rewound (or, muted, never started).
  auto ended = tv::wait_until([source] { return source->position() == 0; });
  co_await ended;
  ChangeMusicCo = start_routine(ChangeMusic(false));
}

tv::Routine MusicManager::TurnDownVolume(float speed) {
  if (!(speed > 0)) speed = kFadeSpeed;
  tv::MusicSource* source = MusicAudioSource;
  if (!source) co_return;
  while (source->volume() > 0) {
    float next = source->volume() - speed;
    if (next < EndSlack(speed) || Muted()) next = 0;
    source->set_volume(next);
    co_await tv::next_frame();
  }
}

tv::Routine MusicManager::TurnUpVolume(float speed) {
  if (!(speed > 0)) speed = kFadeSpeed;
  tv::MusicSource* source = MusicAudioSource;
  if (!source) co_return;
  while (source->volume() < CurrentVolume) {
    float next = source->volume() + speed;
    if (next > CurrentVolume - EndSlack(speed) || Muted()) next = CurrentVolume;
    source->set_volume(next);
    co_await tv::next_frame();
  }
  source->set_volume(CurrentVolume);
}

void MusicManager::ChooseNextSong() {
  if (const Song* next = PickNextSong()) PlaySong(*next);
}

const Song* MusicManager::PickNextSong() {
  tv::MusicSource* source = MusicAudioSource;
  const SongsArray* list = CurrentPlaylist();
  if (!source || !list) return nullptr;
  if (list->AllSongs.empty()) {
    if (!warned_empty_.contains(list->ArrayName)) {
      warned_empty_.insert(list->ArrayName);
      tv::warningf("Songs array '{}' has no songs", list->ArrayName);
    }
    return nullptr;
  }
  const tv::ClipPtr current = source->clip();
  std::vector<const Song*> others;
  for (const Song& song : list->AllSongs)
    if (!current || song.Name != current->name) others.push_back(&song);
  // A playlist of one song plays it again.
  if (others.empty()) others.push_back(&list->AllSongs.front());
  return others[static_cast<std::size_t>(engine().random().range(0, static_cast<int>(others.size())))];
}

void MusicManager::PlaySong(const Song& next) {
  tv::MusicSource* source = MusicAudioSource;
  if (!source) return;
  source->set_clip(ClipOf(next));
  CurrentVolume = next.Volume;
  source->play();
  if (Get(engine().prefs(), keys::MusicMuted) == 1) source->pause();
}

void MusicManager::MuteOrUnmuteMusic() {
  if (auto* som = get<SoundManager>()) som->PlaySfx("UISFX");
  tv::Preferences& prefs = engine().prefs();
  if (Get(prefs, keys::MusicMuted) == 1) {
    if (MusicAudioSource) MusicAudioSource->resume();
    Set(prefs, keys::MusicMuted, 0);
  } else {
    if (MusicAudioSource) MusicAudioSource->pause();
    Set(prefs, keys::MusicMuted, 1);
  }
  ChangeAllIcons();
}

void MusicManager::ChangeAllIcons() {
  if (!_gm) return;
  const std::string& sprite = Get(engine().prefs(), keys::MusicMuted) == 1 ? MusicOffIcon : MusicOnIcon;
  for (tv::Node* icon : _gm->MusicIcons) {
    if (auto* image = icon ? icon->get<tv::ImageWidget>() : nullptr)
      image->sprite = sprite;
    else if (!warned_icon_) {
      warned_icon_ = true;
      tv::warningf("Music icon '{}' has no image to show the music's state", icon ? icon->name() : "(none)");
    }
  }
}

}  // namespace tolvane
