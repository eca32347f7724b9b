/*
 * Holds the player's profile and moves it between memory, the save file and the stats server. At
 * creation it makes sure an identity exists and then loads the saved fields; other code changes
 * the fields directly and calls Save() to keep them. The two post routines send the current values
 * along with that identity, which lives in the preferences and so does not depend on the save
 * file.
 */
#include "wardrobe/player_manager.h"

#include <random>

#include "game/preference_keys.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "online/stats_server.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "wardrobe/catalogues.h"

namespace tolvane {

// The identifier is made only while the preference is empty and then reused, so player records and
// level results carry the same one.
void PlayerManager::on_create() {
  tv::Preferences& prefs = engine().prefs();
  if (Get(prefs, keys::VantleID).empty()) Set(prefs, keys::VantleID, NewGuid());
  Load();
}

// Without a saved file the other fields keep their present values, but the flags are still sized
// to the catalogue, because they are indexed by catalogue position.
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
  // Fitted to the present catalogue, since the file may hold a list of another length.
  PlayerAccessories = fit_flags(saved->PlayerAccessories, Accessories::AccessoriesInfo.size());
}

// A new saved field has to be copied both here and in Load(), or it is lost at the next start.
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

// Sixteen random bytes give 32 hex digits, and four hyphens bring the text to 36 characters.
std::string PlayerManager::NewGuid() {
  std::random_device device;
  // Drawn as int because the standard distribution does not support character types.
  std::uniform_int_distribution<int> byte(0, 255);
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(byte(device));
  // Keeps the low four bits and fixes the high ones: 0xAB becomes 0x4B, so the third group starts
  // with 4.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  // Fixes the top two bits to 10: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, a or b.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

tv::Routine PlayerManager::PostPlayerInfo() {
  tv::Engine& e = engine();
  // Read once, before the wait. Only an unregistered player sends date, time and platform; later
  // posts carry the same fields empty.
  const bool registered = Get(e.prefs(), keys::Registered) == 1;
  std::string date, time, platform;
  if (!registered) {
    // Two readings of the clock, one per field, as the server has always been sent them.
    date = stats::DateTimeText(std::chrono::system_clock::now()).substr(0, 10);
    // The first ten characters are the date; the time is everything after them, including any
    // separator.
    time = stats::DateTimeText(std::chrono::system_clock::now()).substr(10);
    platform = stats::PlatformName(GameManager::gm ? GameManager::gm->platform : e.platform());
  }
  tv::FormFields fields = {{"playerIdPOST", FacebookId},
                           {"playerNamePOST", PlayerName},
                           {"playerFbNamePOST", FacebookName},
                           {"playerEmailPOST", FacebookEmail},
                           {"playerGenderPOST", FacebookGender},
                           {"playerRegDatePOST", date},
                           {"playerRegTimePOST", time},
                           {"playerPlatformPOST", platform},
                           {"PlayerVantleIdPOST", Get(e.prefs(), keys::VantleID)},
                           {"TablePOST", "playersInfo"},
                           {"updatePlayerInfoPOST", "true"},
                           {"unityHashPOST", stats::IntegrityField(e, stats::Endpoint::SetStats)}};
  auto result = stats::Post(e, stats::Endpoint::SetStats, std::move(fields));
  // The wait polls through a plain pointer, which stays valid because result is kept in the
  // routine until the end.
  const tv::HttpResult* r = result.get();
  co_await tv::wait_until([r] { return r->done; });
  // Only a record the server took counts: a first start without network registers later.
  if (r->reply.ok) {
    if (!registered) Set(e.prefs(), keys::Registered, 1);
  } else {
    tv::infof("Stats server: player record not sent ({})", r->reply.error);
  }
}

// Score and start time are copied into the form before the wait, so the level may be gone by the
// time the answer comes.
tv::Routine PlayerManager::PostLevelInfo(int level) {
  tv::Engine& e = engine();
  tv::Node* node = e.find_by_tag(tags::LevelManager);
  LevelManager* lm = node ? node->get<LevelManager>() : nullptr;
  if (!lm) {
    tv::warning("Stats server: no level controller, level result not sent");
    co_return;
  }
  // Measured when the routine gets here, so a late start would lengthen the reported run.
  const float runTime = static_cast<float>(e.clock().game_time() - lm->StartTime);
  tv::FormFields fields = {{"highScorePOST", std::to_string(lm->Score)},
                           {"bestTimePOST", stats::GeneralNumber(runTime)},
                           {"playerIdPOST", FacebookId},
                           {"PlayerVantleIdPOST", Get(e.prefs(), keys::VantleID)},
                           {"TablePOST", "level_" + std::to_string(level)},
                           {"updatePlayerInfoPOST", "false"},
                           {"unityHashPOST", stats::IntegrityField(e, stats::Endpoint::SetStats)}};
  auto result = stats::Post(e, stats::Endpoint::SetStats, std::move(fields));
  const tv::HttpResult* r = result.get();
  co_await tv::wait_until([r] { return r->done; });
  if (!r->reply.ok) tv::infof("Stats server: result of level {} not sent ({})", level, r->reply.error);
}

}  // namespace tolvane
