#pragma once
// Every sound of the game, made by our own synthesiser: the named effects (with their variant
// families) and the songs of the playlists. Effects are rendered when the bank is made (a few
// milliseconds); songs are large, so each is rendered (on a worker thread) only once it is asked
// for, kept at 16 bits, and held only while somebody plays it. With no sound device a sound is only
// its length.
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/clip.h"

namespace tolvane {

// One effect or song by name, rendered now on the calling thread; nullptr for an unknown name.
tv::ClipPtr render_effect(std::string_view name);
// A song is rendered in pieces of `chunk` samples (0: the usual size); any size gives the same song.
tv::ClipPtr render_song(std::string_view name, std::size_t chunk = 0);
// Starts making every effect on worker threads, once, for the next bank made to take instead of
// making them itself: the start-up asks for it while the first frames are drawn, so that the hub
// does not wait for the synthesiser.
void PrepareSoundEffects();

class SoundBank {
 public:
  static constexpr int kEffectRate = 44100;
  // Songs are mono at half rate: a minute and a half of them stays a few megabytes each.
  static constexpr int kSongRate = 22050;

  enum class Songs {
    Background,  // a song not yet asked for starts rendering on a worker thread when song_ready() asks
    OnDemand,    // each song is rendered on the caller's thread when it is asked for
    LengthOnly,  // songs and effects hold no samples, only their length (nothing can be heard)
  };
  explicit SoundBank(Songs songs = Songs::Background);
  ~SoundBank();
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  // nullptr for an unknown name.
  tv::ClipPtr effect(std::string_view name) const;
  // Waits for the song if it is still being rendered (or renders it); nullptr for an unknown name.
  tv::ClipPtr song(std::string_view name) const;
  // True when song() would not wait; starts rendering the song when it is not.
  bool song_ready(std::string_view name) const;
  // An effect or a song.
  tv::ClipPtr clip(std::string_view name) const;

  // Bytes of PCM held by the effects and the songs now in memory.
  std::size_t pcm_bytes() const;

  static const std::vector<std::string>& effect_names();
  static const std::vector<std::string>& song_names();
  // The songs meant for a playlist ("menu" or "gameplay"); empty for any other name. The gameplay
  // list holds "ScoreboardSong" too: the final level looks for it in the playlist that is playing.
  static std::vector<std::string> playlist(std::string_view name);

 private:
  struct SongSlot {
    std::weak_ptr<const tv::Clip> resident;   // held by whoever plays it
    std::shared_future<tv::ClipPtr> pending;  // being rendered, or rendered and not yet handed out
  };
  Songs mode_;
  std::vector<tv::ClipPtr> effects_;
  mutable std::mutex mutex_;
  mutable std::vector<SongSlot> songs_;
};

}  // namespace tolvane
