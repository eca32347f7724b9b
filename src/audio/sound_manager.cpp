/*
 * Plays short effects by name through the engine's effects source, at a volume taken from a table
 * row or from the shared VolumeScale. At creation the manager finds its output, fills an empty
 * table from the shared bank and applies the stored mute setting. The variant families go through
 * PlaySfx too: they set the scale, play, and then rest the chosen variant with a timed routine.
 * The mute preference ties the rest together, since playing, the toggle and the icons all read it.
 */
#include "audio/sound_manager.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "audio/sound_bank.h"
#include "game/preference_keys.h"
#include "hub/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui/image_widget.h"

namespace tolvane {

namespace {

// The effects and their volume scales. The variant families keep the caller's scale (impact
// strength); every other effect names its own, so it never inherits a quiet scale from a light
// bump. The bank has already balanced the effects' peaks against each other.
constexpr std::pair<const char*, float> kEffectVolumes[] = {
    {"UISFX", 0.8f},
    {"PurchaseSFX", 1.0f},
    {"SelectSFX", 0.9f},
    {"DeniedSFX", 0.8f},
    {"WinSFX", 1.0f},
    {"TrickDoneSFX", 0.9f},
    {"PickupSFX", 0.8f},
    {"SpikesSFX", 1.0f},
    {"BumpSFX1", SoundManager::kKeepScale},
    {"BumpSFX2", SoundManager::kKeepScale},
    {"BumpSFX3", SoundManager::kKeepScale},
    {"ColSFX1", SoundManager::kKeepScale},
    {"ColSFX2", SoundManager::kKeepScale},
    {"ColSFX3", SoundManager::kKeepScale},
    {"CrackSFX1", SoundManager::kKeepScale},
    {"CrackSFX2", SoundManager::kKeepScale},
    {"CrackSFX3", SoundManager::kKeepScale},
};

// An index here is also the variant's number in the rest flags, and the names must match clips in
// the table, because PlaySfx looks them up there.
constexpr std::array<const char*, 3> kBumpNames{"BumpSFX1", "BumpSFX2", "BumpSFX3"};
constexpr std::array<const char*, 3> kColNames{"ColSFX1", "ColSFX2", "ColSFX3"};
constexpr std::array<const char*, 3> kCrackNames{"CrackSFX1", "CrackSFX2", "CrackSFX3"};

}  // namespace

namespace {

// The slots are weak, so a bank dies with its last holder and a later call makes a new one.
// Length-only banks have their own slot; otherwise an engine with sound could be handed clips that
// hold no samples.
std::shared_ptr<SoundBank> SharedBank(SoundBank::Songs songs) {
  static std::mutex mutex;
  static std::weak_ptr<SoundBank> shared[2];
  // The lock is held while the bank is made, so two threads asking at once get the same one.
  std::lock_guard lock(mutex);
  std::weak_ptr<SoundBank>& slot = shared[songs == SoundBank::Songs::LengthOnly ? 1 : 0];
  std::shared_ptr<SoundBank> bank = slot.lock();
  if (!bank) {
    bank = std::make_shared<SoundBank>(songs);
    slot = bank;
  }
  return bank;
}

}  // namespace

std::shared_ptr<SoundBank> SharedSoundBank() {
  return SharedBank(SoundBank::Songs::Background);
}

std::shared_ptr<SoundBank> SharedSoundBank(tv::Engine& engine) {
  auto* audio = engine.module<tv::Audio>();
  // A missing audio module counts as silent, and both cases get the length-only bank.
  return SharedBank(audio && !audio->silent() ? SoundBank::Songs::Background : SoundBank::Songs::LengthOnly);
}

// A name the bank does not know leaves a row with a null clip, which Find skips.
std::vector<Sfx> SoundManager::DefaultEffectTable(const SoundBank& bank) {
  std::vector<Sfx> table;
  for (const auto& [name, volume] : kEffectVolumes) table.push_back({bank.effect(name), volume});
  return table;
}

void SoundManager::on_create() {
  _gm = get<GameManager>();
  // A second hub destroys itself at creation; it must not touch the sound the first one plays.
  if (_gm && GameManager::gm && GameManager::gm != _gm) return;

  if (auto* audio = engine().module<tv::Audio>())
    SoundAudioSource = &audio->effects();
  else
    tv::warning("Sound effects are silent: the engine has no sound output");

  // A table filled beforehand is kept as it is, and then this manager holds no bank.
  if (AllSfx.empty()) {
    bank_ = SharedSoundBank(engine());
    AllSfx = DefaultEffectTable(*bank_);
  }
  for (Sfx& row : AllSfx) {
    // PlaySfx compares with kKeepScale exactly, so a stray -0.5, NaN or infinity would be copied
    // into VolumeScale as a real volume. Such rows become kKeepScale here.
    if (row.Volume == kKeepScale || (std::isfinite(row.Volume) && row.Volume >= 0)) continue;
    tv::warningf("Effect '{}' has volume {}; it plays at the current volume scale",
                 row.Clip ? row.Clip->name : "?", row.Volume);
    row.Volume = kKeepScale;
  }

  if (SoundAudioSource && Get(engine().prefs(), keys::SoundMuted) == 1) SoundAudioSource->pause();
  ChangeAllIcons();
}

bool SoundManager::Muted() const {
  return Get(engine().prefs(), keys::SoundMuted) != 0;
}

// The first row with the name wins. The pointer goes into AllSfx, so it is good only until the
// table changes.
const Sfx* SoundManager::Find(std::string_view name) const {
  for (const Sfx& row : AllSfx)
    if (row.Clip && row.Clip->name == name) return &row;
  return nullptr;
}

void SoundManager::PlaySfx(std::string_view name) {
  // While muted, nothing below runs: VolumeScale stays as it was and no warning is used up.
  if (Muted()) return;
  const Sfx* row = Find(name);
  if (!row) {
    if (!warned_missing_.contains(name)) {
      warned_missing_.emplace(name);
      tv::warningf("Sound not found: '{}'", name);
    }
    return;
  }
  // This outlasts the call: after UISFX at 0.8, a kKeepScale row played directly plays at 0.8 too.
  if (row->Volume != kKeepScale) VolumeScale = row->Volume;
  if (VolumeScale == 0 && !warned_silent_.contains(name)) {
    warned_silent_.emplace(name);
    tv::warningf("Volume scale = 0 (effect '{}')", name);
  }
  if (SoundAudioSource) SoundAudioSource->play_once(row->Clip, VolumeScale);
}

void SoundManager::PlayUISfx() {
  PlaySfx("UISFX");
}

void SoundManager::PlayVariant(Blocks& blocked, const std::array<const char*, 3>& names, float volume,
                               float rest, const char* family) {
  const int n = engine().random().range(0, 3);
  // A resting variant ends the call before VolumeScale is touched.
  if (blocked[static_cast<std::size_t>(n)]) return;
  VolumeScale = volume;
  PlaySfx(names[static_cast<std::size_t>(n)]);
  // Back to full scale, so that a light bump at 0.2 does not quieten a later effect that has no
  // volume of its own.
  VolumeScale = 1;
  Block(blocked, family, rest, n);
}

void SoundManager::PlayBumpSfx(float volume) {
  PlayVariant(CantBump, kBumpNames, volume, kBumpRest, "bump");
}
void SoundManager::PlayColSfx(float volume) {
  PlayVariant(CantCol, kColNames, volume, kColRest, "col");
}
void SoundManager::PlayCrackSfx(float volume) {
  PlayVariant(CantCrack, kCrackNames, volume, kCrackRest, "crack");
}

tv::RoutineHandle SoundManager::ResetBumpSFX(float time, int bumpNr) {
  return Block(CantBump, "bump", time, bumpNr);
}
tv::RoutineHandle SoundManager::ResetColSFX(float time, int colNr) {
  return Block(CantCol, "col", time, colNr);
}
tv::RoutineHandle SoundManager::ResetCrackSFX(float time, int crackNr) {
  return Block(CantCrack, "crack", time, crackNr);
}

tv::RoutineHandle SoundManager::Block(Blocks& flags, const char* family, float time, int nr) {
  // Rest indexes the flags without a check, so a bad number must stop here; the caller gets an
  // empty handle.
  if (nr < 0 || nr > 2) {
    tv::warningf("There is no {} sound variant {} (they are 0 to 2)", family, nr);
    return {};
  }
  return start_routine(Rest(&flags, time, nr));
}

// The routine keeps a pointer to the flags across the wait, so the array must outlive it.
tv::Routine SoundManager::Rest(Blocks* flags, float time, int nr) {
  (*flags)[static_cast<std::size_t>(nr)] = true;
  co_await tv::wait_seconds(time);
  (*flags)[static_cast<std::size_t>(nr)] = false;
}

void SoundManager::MuteOrUnmuteSound() {
  tv::Preferences& prefs = engine().prefs();
  if (Get(prefs, keys::SoundMuted) == 1) {
    if (SoundAudioSource) SoundAudioSource->resume();
    Set(prefs, keys::SoundMuted, 0);
    // The preference has to be 0 by now, or PlaySfx would return at once and the confirming click
    // would be lost.
    PlaySfx("UISFX");
  } else {
    if (SoundAudioSource) SoundAudioSource->pause();
    Set(prefs, keys::SoundMuted, 1);
  }
  ChangeAllIcons();
}

void SoundManager::ChangeAllIcons() {
  if (!_gm) return;
  const std::string& sprite = Get(engine().prefs(), keys::SoundMuted) == 1 ? SoundOffIcon : SoundOnIcon;
  for (tv::Node* icon : _gm->SoundIcons) {
    if (auto* image = icon ? icon->get<tv::ImageWidget>() : nullptr)
      image->sprite = sprite;
    else if (!warned_icon_) {
      // One flag serves all icons, so only the first bad one is reported, while the loop goes on
      // to the others.
      warned_icon_ = true;
      tv::warningf("Sound icon '{}' has no image to show the sound's state", icon ? icon->name() : "(none)");
    }
  }
}

}  // namespace tolvane
