#pragma once
// The studio's stats server: the form posts it takes, the integrity field they carry, and the framed
// text reply of the friends' results. Both endpoints and both salts are build settings; the salts
// never reach the log.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http_client.h"

namespace tv {
class Engine;
}

namespace tolvane::stats {

enum class Endpoint { SetStats, GetStats };

// Build settings.
inline constexpr const char* kSetEndpoint = "stats_set_endpoint";
inline constexpr const char* kGetEndpoint = "stats_get_endpoint";
inline constexpr const char* kSetSalt = "stats_set_salt";
inline constexpr const char* kGetSalt = "stats_get_salt";

// MD5 of the identifier followed by the salt, as 32 lower-case hexadecimal digits.
std::string Hash(std::string_view vantleId, std::string_view salt);
// The integrity field of a request to `endpoint` for this installation's identifier.
std::string IntegrityField(tv::Engine& engine, Endpoint endpoint);

// Posts to one of the two endpoints. Without an address in the settings nothing is sent and the
// result is a failure at once.
std::shared_ptr<tv::HttpResult> Post(tv::Engine& engine, Endpoint endpoint, tv::FormFields fields);

// "MM/dd/yyyy HH:mm:ss" in UTC (19 characters): date and time as the server reads them.
std::string DateTimeText(std::chrono::system_clock::time_point when);
// The platform name the server keeps for the hub's platform ("android" is "Android", "ios" is
// "IPhonePlayer"); any other platform is sent as it is named.
std::string PlatformName(std::string_view hubPlatform);
// A number in its shortest general form with at most 7 significant digits ("3.92", "12.5", "1E-05").
std::string GeneralNumber(float value);

// The friends' reply cut into records: nullopt when it is refused (too short for its frame, the
// player not signed in to the social network, or the wrong frame).
std::optional<std::vector<std::string>> SplitFriendsReply(std::string_view body, bool facebookConnected);
// The text after the first `key` in a record, up to the next "|" or the end; "" when absent.
std::string GetStatsValue(std::string_view record, std::string_view key);

struct FriendResult {
  std::string Name;
  std::int64_t HighScore = 0;
  float BestTime = 0;
  std::string FbId;
};
// One record read; nullopt (one warning) when its score or time is not a number.
std::optional<FriendResult> ReadFriendRecord(std::string_view record);

}  // namespace tolvane::stats
