#pragma once
// A recorded run: the level it was ridden on (and which version of the level file), the lines that
// were drawn, the frames that passed after Play, the tilt and dismount inputs, the result, and the
// rider's poses for drawing a ghost. The engine is deterministic, so playing the frames and inputs
// again over the same lines gives the same run.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace tolvane {

inline constexpr int kReplayFormat = 1;
inline constexpr std::string_view kReplayExtension = ".tvreplay";

struct ReplayLine {
  std::vector<tv::Vec2> points;
  int distance = 0;  // material units
  // The physics step after the rider's arrival at which the line was made; -1: it was the saved
  // drawing the level began with.
  int step = -1;
  bool operator==(const ReplayLine&) const = default;
};

// A tilt button held or let go, effective from physics step `step` after Play (0 is the first).
struct ReplayTilt {
  int step = 0;
  bool left = false;
  bool held = false;
  bool operator==(const ReplayTilt&) const = default;
};

// The player's jump off the scooter, in frame `frame` after Play (0 is the first): by key, before
// the rider's own frame update, or by the on-screen button, after every frame update.
struct ReplayDismount {
  int frame = 0;
  bool by_button = false;
  bool operator==(const ReplayDismount&) const = default;
};

struct ReplayPose {
  float x = 0, y = 0, rotation = 0;
  bool operator==(const ReplayPose&) const = default;
};

struct ReplayResult {
  int score = 0;
  float time = 0;  // seconds of game time from Play
  bool completed = false;
  bool operator==(const ReplayResult&) const = default;
};

struct Replay {
  int format = kReplayFormat;
  std::string game_version;
  int level = 0;  // 1 is the first
  std::string level_hash;
  std::vector<ReplayLine> lines;
  // The pickups that were gone when the run began (collected before): watching leaves them out too.
  std::vector<std::string> pickups_gone;
  // Physics steps from the level's scene coming up to the rider's arrival (the frame the level
  // takes to set itself up).
  int prespawn_steps = 0;
  // Physics steps from the rider's arrival to Play, and the first of them at which every body in
  // the world was at rest (-1: never). From then on nothing moves, so waiting longer, or drawing
  // later, changes nothing.
  int settle_steps = 0;
  int rest_step = -1;
  // Play was pressed on screen (taken after the frame's updates) rather than by key (before the
  // rider's update).
  bool play_by_button = false;
  // The clock at Play: game time not yet stepped, and the time scale.
  double accumulator = 0;
  float time_scale = 1;
  double game_time = 0, real_time = 0;
  // The real length of every frame after Play in which game time passed.
  std::vector<float> frames;
  std::vector<ReplayTilt> tilts;
  std::optional<ReplayDismount> dismount;
  ReplayResult result;
  // Rider parts (paths under the rider's holder) and their poses: before every `pose_every`-th
  // physics step from Play, then once more at the end of the run (`final_poses`).
  std::vector<std::string> parts;
  int pose_every = 3;
  std::vector<std::vector<ReplayPose>> poses;
  std::vector<ReplayPose> final_poses;
};

std::string ReplayToJson(const Replay& replay);
// Every field checked; nullopt with `error` naming the field on a fault.
std::optional<Replay> ReplayFromJson(std::string_view text, std::string& error);

// The hash the replay keeps of its level's file; empty when the file cannot be read.
std::string LevelFileHash(int level_number);
std::string GameVersion();
// Why this game cannot play the replay (another level version, another game version, an unknown
// level), or empty when it can.
std::string ReplayRefusal(const Replay& replay, int level_count);

// Reads and checks a replay file: nullopt with `error` saying why it cannot be played.
std::optional<Replay> LoadReplayFile(const std::filesystem::path& file, std::string& error);

// The best run of level `number` and the last finished run, as named in the replays folder.
std::string BestReplayName(int level_number);
std::string LastReplayName(int level_number);

}  // namespace tolvane
