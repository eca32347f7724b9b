#include "wardrobe/player_manager.h"

#include <random>

#include "hub/preference_keys.h"
#include "platform/engine.h"
#include "wardrobe/catalogues.h"

namespace tolvane {

void PlayerManager::on_create() {
  tv::Preferences& prefs = engine().prefs();
  if (Get(prefs, keys::VantleID).empty()) Set(prefs, keys::VantleID, NewGuid());
  Load();
}

void PlayerManager::Load() {
  std::optional<PlayerData> saved = load_player(engine().data());
  if (!saved) {
    PlayerAccessories.assign(Accessories::AccessoriesInfo.size(), false);
    return;
  }
  // A value the file leaves null keeps its start value rather than tinting the rider invisible.
  PlayerName = saved->PlayerName.value_or("");
  PlayerGender = saved->PlayerGender;
  if (saved->PlayerColor) PlayerColor = *saved->PlayerColor;
  if (saved->AccessoriesColor) AccessoriesColor = *saved->AccessoriesColor;
  if (saved->ScooterColor) ScooterColor = *saved->ScooterColor;
  PlayerAccessories = fit_flags(saved->PlayerAccessories, Accessories::AccessoriesInfo.size());
}

void PlayerManager::Save() {
  PlayerData data;
  data.PlayerName = PlayerName;
  data.PlayerGender = PlayerGender;
  data.PlayerColor = PlayerColor;
  data.AccessoriesColor = AccessoriesColor;
  data.ScooterColor = ScooterColor;
  data.PlayerAccessories = PlayerAccessories;
  save_player(engine().data(), data);
}

std::string PlayerManager::NewGuid() {
  std::random_device device;
  std::uniform_int_distribution<int> byte(0, 255);
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(byte(device));
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

tv::Routine PlayerManager::PostPlayerInfo() { co_return; }
tv::Routine PlayerManager::PostLevelInfo(int) { co_return; }

}  // namespace tolvane
