/*
 * Turns a recorded run into JSON text and back, and decides whether this game can play it.
 * ReplayFromJson checks types and ranges through a Reader, which keeps the first fault found as
 * the error. Limits for some fields come from fields read before them, so the reading order
 * matters. A replay of another format is returned with the rest of its fields unread, so a caller
 * must ask ReplayRefusal before using the contents. A replay is tied to its level by a hash of the
 * level file's bytes.
 */
#include "replay/replay_file.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "levels/level_file.h"
#include "platform/clock.h"
#include "platform/net/md5.h"
#include "platform/storage.h"

namespace tolvane {

namespace {

using nlohmann::json;

// Bounds far beyond any real run, so that a hostile file cannot make the game allocate or loop
// without end.
constexpr size_t kMaxLines = 4096;
constexpr size_t kMaxPoints = 1 << 16;
// Counts frames after their [seconds, count] pairs are expanded; the number of pose samples has
// the same cap.
constexpr size_t kMaxFrames = 1 << 22;
constexpr size_t kMaxParts = 64;
// Applied by Reader::number, so it also bounds rotations, the time scale and the result's time.
constexpr float kMaxCoordinate = 1e6f;

// Ghost poses are only drawn: a millimetre is plenty and keeps the files small.
double rounded(float v) {
  // 1.23456 becomes 1235 and then 1.235. The division is done in double so that the JSON text
  // stays short; a float widened afterwards would print a long tail of digits.
  return std::round(static_cast<double>(v) * 1000.0) / 1000.0;
}

// Flattens the poses to x, y, rotation, x, y, rotation and so on, the layout Reader::poses
// expects. `exact` is for the final poses, which are compared with == when a watched replay ends,
// so rounding them would make a faithful run count as different.
json pose_list(const std::vector<ReplayPose>& poses, bool exact) {
  json out = json::array();
  for (const ReplayPose& p : poses) {
    if (exact) {
      out.push_back(p.x);
      out.push_back(p.y);
      out.push_back(p.rotation);
    } else {
      out.push_back(rounded(p.x));
      out.push_back(rounded(p.y));
      out.push_back(rounded(p.rotation));
    }
  }
  return out;
}

struct Reader {
  std::string& error;
  // Keeps only the first fault, so a general message from an outer check never replaces the
  // precise one already set, such as "is missing". This needs `error` to be empty when reading
  // starts. Returns false so that a check can return it directly.
  bool fail(const std::string& field, const char* what) {
    if (error.empty()) error = fmt::format("{}: {}", field, what);
    return false;
  }
  bool number(const json& v, float& out, const std::string& field) {
    if (!v.is_number()) return fail(field, "must be a number");
    // The range is tested on the double, before narrowing to float; `out` is left alone on a
    // fault.
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate) return fail(field, "is out of range");
    out = static_cast<float>(d);
    return true;
  }
  bool integer(const json& v, int& out, const std::string& field, int min, int max) {
    // A number written with a fraction, even 2.0, is refused here. Both bounds are inclusive.
    if (!v.is_number_integer()) return fail(field, "must be a whole number");
    // Compared as long long before the cast, so 3000000000 is refused instead of wrapping into an
    // int.
    long long n = v.get<long long>();
    if (n < min || n > max) return fail(field, fmt::format("must be from {} to {}", min, max).c_str());
    out = static_cast<int>(n);
    return true;
  }
  bool poses(const json& v, size_t parts, std::vector<ReplayPose>& out, const std::string& field) {
    // With 2 parts a sample must hold exactly 6 numbers, and part 1 takes v[3], v[4] and v[5]. The
    // exact size lets the ghost index each sample by part number.
    if (!v.is_array() || v.size() != parts * 3)
      return fail(field, "must hold x, y and rotation of every part");
    out.resize(parts);
    for (size_t i = 0; i < parts; ++i)
      if (!number(v[3 * i], out[i].x, field) || !number(v[3 * i + 1], out[i].y, field) ||
          !number(v[3 * i + 2], out[i].rotation, field))
        return false;
    return true;
  }
};

}  // namespace

// Writes the fields without checking them; the limits are applied on reading. Numbers other than
// the sampled poses are written unrounded, so floats come back with the same value.
std::string ReplayToJson(const Replay& r) {
  json lines = json::array();
  for (const ReplayLine& l : r.lines) {
    json points = json::array();
    for (tv::Vec2 p : l.points) points.push_back({p.x, p.y});
    lines.push_back({{"points", std::move(points)}, {"distance", l.distance}, {"step", l.step}});
  }
  // Runs of equal frames are kept as [seconds, count]: fixed-rate runs shrink to one pair.
  json frames = json::array();
  // Frames of 0.02, 0.02, 0.02, 0.01 become [0.02, 3], [0.01, 1]. Only exactly equal neighbours
  // are joined, so expanding the pairs restores every frame length and its place.
  for (size_t i = 0; i < r.frames.size();) {
    size_t j = i;
    while (j < r.frames.size() && r.frames[j] == r.frames[i]) ++j;
    frames.push_back({r.frames[i], j - i});
    i = j;
  }
  json tilts = json::array();
  for (const ReplayTilt& t : r.tilts) tilts.push_back({t.step, t.left ? "L" : "R", t.held});
  json poses = json::array();
  for (const auto& sample : r.poses) poses.push_back(pose_list(sample, false));
  json out = {
      {"format", r.format},
      {"game", r.game_version},
      {"level", r.level},
      {"level_hash", r.level_hash},
      {"lines", std::move(lines)},
      {"pickups_gone", r.pickups_gone},
      {"prespawn_steps", r.prespawn_steps},
      {"settle_steps", r.settle_steps},
      {"rest_step", r.rest_step},
      {"play_by_button", r.play_by_button},
      {"accumulator", r.accumulator},
      {"time_scale", r.time_scale},
      {"game_time", r.game_time},
      {"real_time", r.real_time},
      {"frames", std::move(frames)},
      {"tilts", std::move(tilts)},
      {"dismount",
       r.dismount ? json{r.dismount->frame, r.dismount->by_button ? "button" : "key"} : json(nullptr)},
      {"result", {{"score", r.result.score}, {"time", r.result.time}, {"completed", r.result.completed}}},
      {"parts", r.parts},
      {"pose_every", r.pose_every},
      {"poses", std::move(poses)},
      {"final_poses", pose_list(r.final_poses, true)},
  };
  // Dumped without indentation, so the whole replay is one line of text.
  return out.dump() + "\n";
}

std::optional<Replay> ReplayFromJson(std::string_view text, std::string& error) {
  error.clear();
  // With exceptions turned off, malformed text gives a discarded value, which the next test turns
  // into an error.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = "not a replay (not a JSON object)";
    return std::nullopt;
  }
  Reader rd{error};
  Replay r;
  // Finds a required field, or records that it is missing and gives null. Callers test the pointer
  // first, so the checks after it are skipped and their own message does not replace "is missing".
  auto need = [&](const char* key) -> const json* {
    auto it = root.find(key);
    if (it == root.end()) {
      rd.fail(key, "is missing");
      return nullptr;
    }
    return &*it;
  };
  const json* v = need("format");
  if (!v || !rd.integer(*v, r.format, "format", 1, 1 << 20)) return std::nullopt;
  // A newer format is not damage: it is refused by the caller with its own message.
  if (r.format != kReplayFormat) return r;
  // The comma expressions here and below record the fault and then return nullopt.
  if (!(v = need("game")) || !v->is_string() || v->get<std::string>().size() > 64)
    return rd.fail("game", "must be a short text"), std::nullopt;
  r.game_version = v->get<std::string>();
  if (!(v = need("level")) || !rd.integer(*v, r.level, "level", 1, 10000)) return std::nullopt;
  // Only the length is tested here; ReplayRefusal compares the hash itself with the level file's.
  if (!(v = need("level_hash")) || !v->is_string() || v->get<std::string>().size() != 32)
    return rd.fail("level_hash", "must be 32 hexadecimal digits"), std::nullopt;
  r.level_hash = v->get<std::string>();

  if (!(v = need("lines")) || !v->is_array() || v->size() > kMaxLines)
    return rd.fail("lines", "must be a list of lines"), std::nullopt;
  for (size_t i = 0; i < v->size(); ++i) {
    const json& l = (*v)[i];
    const std::string field = fmt::format("lines[{}]", i);
    if (!l.is_object() || !l.contains("points") || !l["points"].is_array() || l["points"].size() < 2 ||
        l["points"].size() > kMaxPoints || !l.contains("distance"))
      return rd.fail(field, "must hold at least 2 points and a distance"), std::nullopt;
    ReplayLine line;
    // The field's path goes into the message, as in "lines[2].distance".
    if (!rd.integer(l["distance"], line.distance, field + ".distance", 0, 1 << 24)) return std::nullopt;
    // Each step must be no less than the line before it: -1, -1, 40 passes, 40 then 12 does not.
    // Playback walks the lines with one forward index and depends on this order. The presence test
    // must come first, because [] on a const object needs the key to exist.
    if (!l.contains("step") || !rd.integer(l["step"], line.step, field + ".step",
                                           r.lines.empty() ? -1 : r.lines.back().step, 1 << 30))
      return rd.fail(field + ".step", "must be -1 or a step, in order"), std::nullopt;
    for (const json& p : l["points"]) {
      tv::Vec2 point;
      if (!p.is_array() || p.size() != 2) return rd.fail(field, "points must be [x, y]"), std::nullopt;
      if (!rd.number(p[0], point.x, field) || !rd.number(p[1], point.y, field)) return std::nullopt;
      line.points.push_back(point);
    }
    r.lines.push_back(std::move(line));
  }
  // Absent in a replay of a level without pickups.
  if (const auto it = root.find("pickups_gone"); it != root.end()) {
    if (!it->is_array() || it->size() > 1000)
      return rd.fail("pickups_gone", "must be a list of names"), std::nullopt;
    for (const json& name : *it) {
      if (!name.is_string() || name.get<std::string>().size() > 100)
        return rd.fail("pickups_gone", "must be a list of names"), std::nullopt;
      r.pickups_gone.push_back(name.get<std::string>());
    }
  }
  // Playback fits these steps into a single frame, hence the clock's per-frame limit.
  if (!(v = need("prespawn_steps")) ||
      !rd.integer(*v, r.prespawn_steps, "prespawn_steps", 0, tv::Clock::kMaxStepsPerFrame))
    return std::nullopt;
  if (!(v = need("settle_steps")) || !rd.integer(*v, r.settle_steps, "settle_steps", 0, 1 << 30))
    return std::nullopt;
  // The upper bound is settle_steps, which must therefore be read first.
  if (!(v = need("rest_step")) || !rd.integer(*v, r.rest_step, "rest_step", -1, r.settle_steps))
    return std::nullopt;
  if (!(v = need("play_by_button")) || !v->is_boolean())
    return rd.fail("play_by_button", "must be true or false"), std::nullopt;
  r.play_by_button = v->get<bool>();
  float accumulator = 0;
  // The float is only a scratch value for the shared checks; the double is read again so that no
  // precision is lost.
  if (!(v = need("accumulator")) || !rd.number(*v, accumulator, "accumulator")) return std::nullopt;
  r.accumulator = v->get<double>();
  if (r.accumulator < 0 || r.accumulator >= 0.02)
    return rd.fail("accumulator", "must be under one physics step"), std::nullopt;
  if (!(v = need("time_scale")) || !rd.number(*v, r.time_scale, "time_scale")) return std::nullopt;
  // At zero the recorded frames would wait as if paused, and the ride would not advance.
  if (r.time_scale <= 0 || r.time_scale > 100) return rd.fail("time_scale", "is out of range"), std::nullopt;

  // These may exceed the limit in Reader::number and are kept as doubles, so they have checks of
  // their own.
  for (auto [key, out] : {std::pair{"game_time", &r.game_time}, std::pair{"real_time", &r.real_time}}) {
    if (!(v = need(key))) return std::nullopt;
    if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0 || v->get<double>() > 1e9)
      return rd.fail(key, "must be seconds"), std::nullopt;
    *out = v->get<double>();
  }
  if (!(v = need("frames")) || !v->is_array()) return rd.fail("frames", "must be a list"), std::nullopt;
  for (const json& run : *v) {
    float seconds = 0;
    int count = 0;
    if (!run.is_array() || run.size() != 2)
      return rd.fail("frames", "must hold [seconds, count] pairs"), std::nullopt;
    // A count of at least 1 means no pair is empty.
    if (!rd.number(run[0], seconds, "frames") || !rd.integer(run[1], count, "frames", 1, 1 << 22))
      return std::nullopt;
    if (!(seconds > 0) || seconds > tv::Clock::kMaxDelta)
      return rd.fail("frames", "seconds out of range"), std::nullopt;
    // Tested before the insert, so a few short pairs cannot expand into a huge list.
    if (r.frames.size() + static_cast<size_t>(count) > kMaxFrames)
      return rd.fail("frames", "too many"), std::nullopt;
    r.frames.insert(r.frames.end(), static_cast<size_t>(count), seconds);
  }
  if (!(v = need("tilts")) || !v->is_array()) return rd.fail("tilts", "must be a list"), std::nullopt;
  for (size_t i = 0; i < v->size(); ++i) {
    const json& t = (*v)[i];
    const std::string field = fmt::format("tilts[{}]", i);
    ReplayTilt tilt;
    if (!t.is_array() || t.size() != 3 || !t[1].is_string() || (t[1] != "L" && t[1] != "R") ||
        !t[2].is_boolean())
      return rd.fail(field, "must be [step, \"L\" or \"R\", held]"), std::nullopt;
    // Steps may repeat but not go back, since playback applies tilts with one forward index.
    if (!rd.integer(t[0], tilt.step, field, r.tilts.empty() ? 0 : r.tilts.back().step, 1 << 30))
      return std::nullopt;
    tilt.left = t[1] == "L";
    tilt.held = t[2].get<bool>();
    r.tilts.push_back(tilt);
  }
  if (!(v = need("dismount"))) return std::nullopt;
  if (!v->is_null()) {
    ReplayDismount d;
    if (!v->is_array() || v->size() != 2 || !(*v)[1].is_string() || ((*v)[1] != "key" && (*v)[1] != "button"))
      return rd.fail("dismount", "must be null or [frame, \"key\" or \"button\"]"), std::nullopt;
    // Needs the frames already expanded. The bound includes the frame count itself, so frame 0 is
    // accepted even when no frames were recorded.
    if (!rd.integer((*v)[0], d.frame, "dismount", 0, static_cast<int>(r.frames.size()))) return std::nullopt;
    d.by_button = (*v)[1] == "button";
    r.dismount = d;
  }
  if (!(v = need("result")) || !v->is_object() || !v->contains("score") || !v->contains("time") ||
      !v->contains("completed") || !(*v)["completed"].is_boolean())
    return rd.fail("result", "must hold score, time and completed"), std::nullopt;
  if (!rd.integer((*v)["score"], r.result.score, "result.score", -(1 << 30), 1 << 30) ||
      !rd.number((*v)["time"], r.result.time, "result.time"))
    return std::nullopt;
  r.result.completed = (*v)["completed"].get<bool>();

  // Read before the poses, because the number of parts fixes the length of every sample.
  if (!(v = need("parts")) || !v->is_array() || v->size() > kMaxParts)
    return rd.fail("parts", "must be a list of names"), std::nullopt;
  for (const json& p : *v) {
    if (!p.is_string() || p.get<std::string>().empty() || p.get<std::string>().size() > 200)
      return rd.fail("parts", "must be a list of names"), std::nullopt;
    r.parts.push_back(p.get<std::string>());
  }
  // The ghost divides by this value, so zero must be refused.
  if (!(v = need("pose_every")) || !rd.integer(*v, r.pose_every, "pose_every", 1, 1000)) return std::nullopt;
  if (!(v = need("poses")) || !v->is_array() || v->size() > kMaxFrames)
    return rd.fail("poses", "must be a list"), std::nullopt;
  for (size_t i = 0; i < v->size(); ++i) {
    std::vector<ReplayPose> sample;
    if (!rd.poses((*v)[i], r.parts.size(), sample, fmt::format("poses[{}]", i))) return std::nullopt;
    r.poses.push_back(std::move(sample));
  }
  if (!(v = need("final_poses")) || !rd.poses(*v, r.parts.size(), r.final_poses, "final_poses"))
    return std::nullopt;
  return r;
}

// An empty result means the file could not be read; ReplayRefusal and the recorder both test for
// it.
std::string LevelFileHash(int level_number) {
  auto bytes = tv::read_whole_file(LevelFilePath(level_number));
  return bytes ? tv::md5_hex(*bytes) : std::string();
}

std::string GameVersion() {
  return TOLVANE_VERSION;
}

// The format is tested first because the other fields hold only defaults when it differs. The
// level's range is tested before its file is opened.
std::string ReplayRefusal(const Replay& r, int level_count) {
  if (r.format != kReplayFormat)
    return fmt::format("it is in replay format {}, and this game plays format {}", r.format, kReplayFormat);
  // The versions must be equal, so a replay from an older or newer game is refused alike.
  if (r.game_version != GameVersion())
    return fmt::format("it was recorded with Tolvane {}, and this is Tolvane {}", r.game_version,
                       GameVersion());
  if (r.level < 1 || r.level > level_count) return fmt::format("this game has no level {}", r.level);
  std::string hash = LevelFileHash(r.level);
  if (hash.empty()) return fmt::format("level {} cannot be read", r.level);
  if (hash != r.level_hash) return fmt::format("it was recorded on another version of level {}", r.level);
  return {};
}

// Success means the text was well formed, not that this game can play it; that is left to
// ReplayRefusal.
std::optional<Replay> LoadReplayFile(const std::filesystem::path& file, std::string& error) {
  auto text = tv::read_whole_file(file);
  if (!text) {
    error = "cannot be read";
    return std::nullopt;
  }
  return ReplayFromJson(*text, error);
}

// Level 3 gives "level3.tvreplay".
std::string BestReplayName(int level_number) {
  return fmt::format("level{}{}", level_number, kReplayExtension);
}
// Level 3 gives "level3-last.tvreplay", so keeping the last run does not overwrite the best one.
std::string LastReplayName(int level_number) {
  return fmt::format("level{}-last{}", level_number, kReplayExtension);
}

}  // namespace tolvane
