// The tolvane program: command line, window or headless run, the frame loop.
#include <cstdio>

#include "app/scenes.h"
#include "game/preference_keys.h"
#include "hub/manager_scene.h"
#include "levels/level_catalogue.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/options.h"
#include "platform/storage.h"
#include "replay/replay_manager.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = tv::parse_options(args, error);
  if (!options) {
    std::fprintf(stderr, "tolvane: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(tv::usage_text().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("tolvane %s\n", TOLVANE_VERSION);
    return 0;
  }
  // The game does not start with a broken level catalogue.
  if (std::string problem = tolvane::CheckShippedLevelCatalogue(tolvane::kLevelCount); !problem.empty()) {
    std::fprintf(stderr, "tolvane: %s\n", problem.c_str());
    return 2;
  }
  if (options->level > tolvane::kLevelCount) {
    std::fprintf(stderr, "tolvane: --level %d: the game has levels 1 to %d\n", options->level,
                 tolvane::kLevelCount);
    return 2;
  }
  tolvane::ManagerScene::StartLevel = options->level;
  if (!options->replay.empty()) {
    std::string why;
    auto replay = tolvane::LoadReplayFile(options->replay, why);
    if (replay) why = tolvane::ReplayRefusal(*replay, tolvane::kLevelCount);
    if (!why.empty()) {
      std::fprintf(stderr, "tolvane: %s cannot be played: %s\n", options->replay.c_str(), why.c_str());
      return 2;
    }
    tolvane::ReplayManager::StartWith = std::move(replay);
    tolvane::ReplayManager::Benchmark = options->benchmark;
    tolvane::ReplayManager::QuitAtEnd = true;
  }
  // One copy per data folder: a second one would overwrite the first one's saves. It leaves without
  // writing anything (not even the log, which is the first copy's).
  std::filesystem::path data =
      options->engine.data_dir.empty() ? tv::default_data_folder() : options->engine.data_dir;
  std::unique_ptr<tv::DataFolderLock> lock;
  std::string why;
  switch (tv::DataFolderLock::take(data, lock, why)) {
    case tv::DataFolderLock::Outcome::Taken:
      break;
    case tv::DataFolderLock::Outcome::InUse: {
      std::string text = "Tolvane is already running with the data folder " + data.string() +
                         ". Close the other copy first, or give this one its own folder with --data-dir.";
      std::fprintf(stderr, "tolvane: %s\n", text.c_str());
      if (!options->engine.headless) tv::show_error_box("Tolvane is already running", text);
      return 3;
    }
    case tv::DataFolderLock::Outcome::Unavailable:
      std::fprintf(stderr,
                   "tolvane: warning: the data folder %s cannot be locked (%s); going on without the lock\n",
                   data.string().c_str(), why.c_str());
      break;
  }
  tv::Engine engine(options->engine);
  if (!engine.init()) return 2;
  // Left fullscreen, the game comes back so; a size asked for on the command line wins.
  if (!options->engine.headless && !options->size_given &&
      tolvane::Get(engine.prefs(), tolvane::keys::Fullscreen) == 1) {
    tv::info("Fullscreen, as the game was left");
    engine.display().toggle_fullscreen();
  }
  tolvane::start_game(engine);
  return engine.run();
}
