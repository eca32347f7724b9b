/*
 * Prepares and posts the stats server's forms and parses its friends' reply. IntegrityField() and
 * Post() both pick their setting by Endpoint. For a reply, SplitFriendsReply() cuts the framed
 * text into records and ReadFriendRecord() turns one record into a FriendResult, using
 * GetStatsValue() for the fields and strict number readers. Nothing is remembered between calls.
 */
#include "online/stats_server.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "game/preference_keys.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/net/md5.h"

namespace tolvane::stats {

namespace {

// The reply's frame around the records: 70 characters before, 24 after, and a colour tag at 56.
constexpr std::size_t kLead = 70, kTrail = 24;
constexpr std::size_t kTagAt = 56;
constexpr std::string_view kTag = "color:#000";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// from_chars takes neither leading blanks nor a plus sign, so both are removed first. The whole
// text must then be a number: " +12 " gives 12, while "12a", an empty text or an overflow gives
// nullopt.
std::optional<std::int64_t> ReadInt64(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<float> ReadFloat(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", which would upset sorting by time, so they count as
  // unreadable.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

}  // namespace

std::string Hash(std::string_view vantleId, std::string_view salt) {
  std::string text(vantleId);
  text += salt;
  return tv::md5_hex(text);
}

std::string IntegrityField(tv::Engine& engine, Endpoint endpoint) {
  // The salt goes with the endpoint, so a form needs the field made for the endpoint it is posted
  // to.
  const std::string salt = engine.settings().get(endpoint == Endpoint::SetStats ? kSetSalt : kGetSalt);
  return Hash(Get(engine.prefs(), keys::VantleID), salt);
}

std::shared_ptr<tv::HttpResult> Post(tv::Engine& engine, Endpoint endpoint, tv::FormFields fields) {
  const std::string url = engine.settings().get(endpoint == Endpoint::SetStats ? kSetEndpoint : kGetEndpoint);
  if (url.empty()) return tv::HttpResult::failed("no stats server in this build");
  return tv::http_post(engine, url, std::move(fields));
}

std::string DateTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  // tm counts months from 0 and years from 1900, so month 0 of year 124 prints as 01 and 2024.
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", utc.tm_mon + 1, utc.tm_mday, utc.tm_year + 1900,
                     utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string PlatformName(std::string_view hubPlatform) {
  if (hubPlatform == "android") return "Android";
  if (hubPlatform == "ios") return "IPhonePlayer";
  return std::string(hubPlatform);
}

std::string GeneralNumber(float value) {
  std::string text = fmt::format("{:.7g}", static_cast<double>(value));
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

std::optional<std::vector<std::string>> SplitFriendsReply(std::string_view body, bool facebookConnected) {
  // The length is checked first: with at least 94 characters, the tag at 56 and both cuts lie
  // inside the body. A 100-character body leaves 6, and "ab;cd;" there gives the records "ab" and
  // "cd".
  if (body.size() < kLead + kTrail || !facebookConnected || body.substr(kTagAt, kTag.size()) != kTag)
    return std::nullopt;
  std::string_view rest = body.substr(kLead, body.size() - kLead - kTrail);
  std::vector<std::string> records;
  // Every record ends with ";"; what follows the last one is not a record.
  for (std::size_t end; (end = rest.find(';')) != std::string_view::npos; rest.remove_prefix(end + 1))
    records.emplace_back(rest.substr(0, end));
  return records;
}

std::string GetStatsValue(std::string_view record, std::string_view key) {
  const std::size_t at = record.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view value = record.substr(at + key.size());
  // Without a "|" find() returns npos and substr() takes the rest. In "Friend score:12|Friend
  // time:3.5" the score is "12" and the time "3.5".
  return std::string(value.substr(0, value.find('|')));
}

std::optional<FriendResult> ReadFriendRecord(std::string_view record) {
  FriendResult r;
  r.Name = GetStatsValue(record, "Friend name:");
  if (r.Name.empty()) r.Name = GetStatsValue(record, "Friend FbName:");
  r.FbId = GetStatsValue(record, "Friend fbid:");
  const std::string score = GetStatsValue(record, "Friend score:");
  const std::string time = GetStatsValue(record, "Friend time:");
  const auto s = ReadInt64(score);
  const auto t = ReadFloat(time);
  // A missing field arrives here as an empty text, so it drops the record just as a malformed
  // number does.
  if (!s || !t) {
    tv::warningf("Stats server: friend record of \"{}\" skipped: score \"{}\" or time \"{}\" is not a number",
                 r.Name, score, time);
    return std::nullopt;
  }
  r.HighScore = *s;
  r.BestTime = *t;
  return r;
}

}  // namespace tolvane::stats
