#pragma once
// The one player of short sound effects, on the hub: effects by name from a table, the player's
// mute setting, and three families of impact and crack sounds whose variants rest for a moment
// after they play, so that a pile of contacts in one instant does not repeat the same sample.
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/clip.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class EffectsSource;
}

namespace tv {
class Engine;
}

namespace tolvane {

class GameManager;
class SoundBank;

// The run's one sound bank, shared by the sound and music managers: made by the first that asks
// and freed when the last holder lets it go. Songs are rendered on worker threads as they are
// asked for; for an engine with no sound device (or no sound output), they are only lengths.
std::shared_ptr<SoundBank> SharedSoundBank();
std::shared_ptr<SoundBank> SharedSoundBank(tv::Engine& engine);

// One row of the effect table.
struct Sfx {
  tv::ClipPtr Clip;  // its name is the effect's name
  // The volume scale of this effect; kKeepScale plays it at whatever VolumeScale holds.
  float Volume = -1;
};

class SoundManager : public tv::Component {
 public:
  static constexpr float kKeepScale = -1;
  // How long a variant rests after it played, seconds of game time.
  static constexpr float kBumpRest = 0.2f;
  static constexpr float kColRest = 0.2f;
  static constexpr float kCrackRest = 0.05f;

  GameManager* _gm = nullptr;
  tv::EffectsSource* SoundAudioSource = nullptr;
  // Sprites of the sound toggle buttons.
  std::string SoundOffIcon = "IconSoundOff";
  std::string SoundOnIcon = "IconSoundOn";
  // Left empty by the template, it is filled from the sound bank at creation (DefaultEffectTable).
  std::vector<Sfx> AllSfx;
  // Volume scale of the next effect. A row with its own volume leaves its volume here, so that the
  // rows without one that follow play at it too.
  float VolumeScale = 1;
  std::array<bool, 3> CantBump{}, CantCol{}, CantCrack{};

  void on_create() override;

  void PlaySfx(std::string_view name);
  void PlayUISfx();
  // A random variant of the family at `volume` (it counts only for rows without a volume of their
  // own). A variant that is resting makes the call do nothing; no other variant is tried.
  void PlayBumpSfx(float volume);
  void PlayColSfx(float volume);
  void PlayCrackSfx(float volume);
  // Keep variant `nr` (0 to 2) of the family silent for `time` seconds of game time.
  tv::RoutineHandle ResetBumpSFX(float time, int bumpNr);
  tv::RoutineHandle ResetColSFX(float time, int colNr);
  tv::RoutineHandle ResetCrackSFX(float time, int crackNr);

  // The sound toggle of the menus.
  void MuteOrUnmuteSound();
  // Every icon of the hub's SoundIcons shows whether the sound is on.
  void ChangeAllIcons();

  // The table the game ships with: every effect of the bank with its volume scale.
  static std::vector<Sfx> DefaultEffectTable(const SoundBank& bank);

 private:
  using Blocks = std::array<bool, 3>;
  void PlayVariant(Blocks& blocked, const std::array<const char*, 3>& names, float volume, float rest,
                   const char* family);
  tv::RoutineHandle Block(Blocks& flags, const char* family, float time, int nr);
  tv::Routine Rest(Blocks* flags, float time, int nr);
  bool Muted() const;
  const Sfx* Find(std::string_view name) const;

  std::shared_ptr<SoundBank> bank_;
  bool warned_icon_ = false;
  // Names already warned about, so that a sound played every contact warns once.
  std::set<std::string, std::less<>> warned_missing_, warned_silent_;
};

}  // namespace tolvane
