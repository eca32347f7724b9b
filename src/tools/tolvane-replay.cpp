// tolvane-replay: prints what a replay file holds, and checks it by playing it headless and
// comparing the end of the run with the one it recorded.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/scenes.h"
#include "levels/time_text.h"
#include "platform/engine.h"
#include "replay/replay_manager.h"

namespace {

namespace fs = std::filesystem;

// Returns the exit status for bad usage, so that main can print the text and leave in one
// statement.
int usage() {
  std::fputs(
      "Usage: tolvane-replay FILE          print what the replay holds\n"
      "       tolvane-replay check FILE    play it headless and compare its end with the recorded one\n",
      stderr);
  return 2;
}

void print_summary(const fs::path& file, const tolvane::Replay& r) {
  double seconds = 0;
  // Each entry is the length of one frame in seconds. The sum is kept in a double, so that adding
  // thousands of small floats loses less.
  for (float f : r.frames) seconds += f;
  std::printf("%s\n", file.c_str());
  std::printf("  level        %d (file %s)\n", r.level, r.level_hash.c_str());
  std::printf("  recorded by  Tolvane %s, replay format %d\n", r.game_version.c_str(), r.format);
  std::printf("  result       %s, score %d, time %s\n", r.result.completed ? "completed" : "not completed",
              r.result.score, tolvane::FloatToTimeString(r.result.time).c_str());
  std::printf("  lines        %zu\n", r.lines.size());
  std::printf("  frames       %zu after Play (%.2f s of real time)\n", r.frames.size(), seconds);
  std::printf(
      "  inputs       %zu tilt changes, %s\n", r.tilts.size(),
      r.dismount ? (r.dismount->by_button ? "a dismount by button" : "a dismount by key") : "no dismount");
}

}  // namespace

int main(int argc, char** argv) {
  // Checking needs exactly two arguments. With a single one, even the word "check" is taken as a
  // file name. The file is the last argument in both forms.
  const bool check = argc == 3 && std::string(argv[1]) == "check";
  if (!(argc == 2 && argv[1][0] != '-') && !check) return usage();
  const fs::path file = argv[argc - 1];
  std::string why;
  auto replay = tolvane::LoadReplayFile(file, why);
  if (!replay) {
    std::fprintf(stderr, "tolvane-replay: %s: %s\n", file.c_str(), why.c_str());
    return 2;
  }
  // Fields of another format may not mean the same, so the summary is left out for it and the
  // refusal below gives the reason.
  if (replay->format == tolvane::kReplayFormat) print_summary(file, *replay);
  // An empty text means that the replay can be played. The test also runs when only printing, so
  // an unplayable file returns 2 there as well.
  why = tolvane::ReplayRefusal(*replay, tolvane::kLevelCount);
  if (!why.empty()) {
    std::fprintf(stderr, "tolvane-replay: %s cannot be played: %s\n", file.c_str(), why.c_str());
    return 2;
  }
  if (!check) return 0;

  // A data folder of its own: checking a replay never touches the player's saves.
  std::error_code ec;
  fs::path data = fs::temp_directory_path(ec) / ("tolvane-replay-" + std::to_string(::getpid()));
  // Process ids are used again, so a folder left by an earlier run is cleared first and the game
  // starts without saves.
  fs::remove_all(data, ec);
  tv::EngineConfig config;
  config.headless = true;
  config.width = 480;
  config.height = 270;
  config.fixed_dt = 1.0 / 60.0;
  config.data_dir = data;
  // A fixed seed and a fixed step of 1/60 s keep outside chance and timing out of the comparison.
  config.seed = 1;
  config.seed_given = true;
  int status = 2;
  {
    // Both statics are set before the engine exists, so they are in place when start_game runs.
    // QuitAtEnd is what ends the run, as no frame limit is set here.
    tolvane::ReplayManager::StartWith = *replay;
    tolvane::ReplayManager::QuitAtEnd = true;
    tv::Engine engine(config);
    if (engine.init()) {
      tolvane::start_game(engine);
      engine.run();
    }
  }
  fs::remove_all(data, ec);
  // The outcome is static, so it can still be read after the engine is gone. It is empty when init
  // failed or the run stopped early.
  const auto& out = tolvane::ReplayManager::LastOutcome;
  if (!out) {
    std::fprintf(stderr, "tolvane-replay: %s did not play to its end\n", file.c_str());
    return 2;
  }
  std::printf("  played       score %d, time %s, %s\n", out->result.score,
              tolvane::FloatToTimeString(out->result.time).c_str(),
              out->result.completed ? "completed" : "not completed");
  std::printf("%s\n", out->matches ? "The replay plays to the run it recorded."
                                   : "The replay ends apart from the run it recorded.");
  // 0 means the run matched and 1 that it ended differently; 2 is kept for replays that could not
  // be checked.
  status = out->matches ? 0 : 1;
  return status;
}
