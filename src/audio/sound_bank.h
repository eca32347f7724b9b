#pragma once
// Every sound of the game, made by our own synthesiser: the named effects (with their variant
// families) and the songs of the playlists. Effects are rendered when the bank is made (a few
// milliseconds); songs are large, so they are rendered on worker threads and handed out when done.
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/clip.h"

namespace tolvane {

// One effect or song by name, rendered now on the calling thread; nullptr for an unknown name.
tv::ClipPtr render_effect(std::string_view name);
tv::ClipPtr render_song(std::string_view name);

class SoundBank {
 public:
  static constexpr int kEffectRate = 44100;
  // Songs are mono at half rate: a minute and a half of them stays a few megabytes each.
  static constexpr int kSongRate = 22050;

  enum class Songs {
    Background,  // rendering starts on worker threads now
    OnDemand,    // each song is rendered on the caller's thread the first time it is asked for
  };
  explicit SoundBank(Songs songs = Songs::Background);
  ~SoundBank();
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  // nullptr for an unknown name.
  tv::ClipPtr effect(std::string_view name) const;
  // Waits for the song if it is still being rendered; nullptr for an unknown name.
  tv::ClipPtr song(std::string_view name) const;
  bool song_ready(std::string_view name) const;
  // An effect or a song.
  tv::ClipPtr clip(std::string_view name) const;

  // Bytes of PCM held by the effects and the songs rendered so far.
  std::size_t pcm_bytes() const;

  static const std::vector<std::string>& effect_names();
  static const std::vector<std::string>& song_names();
  // The songs meant for a playlist ("menu" or "gameplay"); empty for any other name. The gameplay
  // list holds "ScoreboardSong" too: the final level looks for it in the playlist that is playing.
  static std::vector<std::string> playlist(std::string_view name);

 private:
  std::vector<tv::ClipPtr> effects_;
  std::vector<std::shared_future<tv::ClipPtr>> songs_;
};

}  // namespace tolvane
