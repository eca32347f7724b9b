#pragma once
// Background music on the hub: named playlists on one music source. A song change fades the
// current song out, starts a random other song of the current playlist and fades it in; when that
// song ends the same happens again. The final level fades to "ScoreboardSong". Fades move one step
// per rendered frame.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/clip.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class MusicSource;
}

namespace tolvane {

class GameManager;
class SoundBank;

struct Song {
  // The song's name: its clip's name, and the bank's song of that name when Clip is unset.
  std::string Name;
  float Volume = 1;  // 0 to 1
  // A clip made elsewhere; unset songs come from the sound bank once it has rendered them.
  tv::ClipPtr Clip;
};

struct SongsArray {
  std::vector<Song> AllSongs;
  std::string ArrayName;
};

class MusicManager : public tv::Component {
 public:
  // Volume step per frame of every song change: a full fade from 1 to 0 takes 40 frames.
  static constexpr float kFadeSpeed = 0.025f;

  GameManager* _gm = nullptr;
  tv::MusicSource* MusicAudioSource = nullptr;
  // Sprites of the music toggle buttons.
  std::string MusicOffIcon = "IconMusicOff";
  std::string MusicOnIcon = "IconMusicOn";
  // Left empty by the template, it holds "menu" and "gameplay" from the sound bank.
  std::vector<SongsArray> AllSongsArrays;
  std::string CurrentArrayName;
  float CurrentVolume = 1;
  tv::RoutineHandle ChangeMusicCo, TurnUpVolumeCo, TurnDownVolumeCo;
  bool FinalLevelStarted = false;
  bool MusicStarted = false;
  // The song the source starts with, looping until the first song change (empty: none), and
  // whether it starts playing at creation.
  std::string FirstSong = "MenuSong1";
  bool PlayFirstSong = true;

  void on_create() override;

  // Switches to another playlist with a song change; nothing for the current one.
  void ChangeMusicArray(std::string_view arrayName);
  // The song-change routine; runs for as long as the music plays, one song after another.
  tv::Routine ChangeMusic(bool finalLevel);
  // Fades by `speed` volume steps per frame.
  tv::Routine TurnDownVolume(float speed);
  tv::Routine TurnUpVolume(float speed);
  void ChooseNextSong();
  int GetArrayIndex() const;
  bool SongsArrayExists(std::string_view arrayName) const;
  // The music toggle of the menus.
  void MuteOrUnmuteMusic();
  // Every icon of the hub's MusicIcons shows whether the music is on.
  void ChangeAllIcons();

  // What the hub asks when a level scene has loaded: the first level of the run switches to the
  // gameplay playlist; the final level fades to "ScoreboardSong" unless that change is under way.
  void StartGameplayMusic();
  void StartFinalLevelMusic();
  // Stops the song-change, fade-in and fade-out routines.
  void StopRoutines();

  // The playlists the game ships with: "menu" and "gameplay" of the bank, with their volumes.
  static std::vector<SongsArray> DefaultPlaylists();

 private:
  tv::Routine StartFirstSong();
  const SongsArray* CurrentPlaylist() const;
  const Song* FindSong(std::string_view name) const;
  bool SongReady(const Song& song) const;
  // The song ChooseNextSong() plays (nullptr with no source or no songs), and playing it.
  const Song* PickNextSong();
  void PlaySong(const Song& song);
  tv::ClipPtr ClipOf(const Song& song) const;
  bool Muted() const;

  std::shared_ptr<SoundBank> bank_;
  bool warned_icon_ = false;
  std::set<std::string, std::less<>> warned_empty_;
};

}  // namespace tolvane
