#pragma once
// The game at its levels in tests: the hub over the shipped level scenes, opening a level, and a
// clean hub reference before each new engine.
#include <filesystem>

namespace tv {
class Engine;
}
namespace tolvane {
class GameManager;
class LevelManager;
struct LevelFile;
}  // namespace tolvane

namespace tvtest {

class Headless;

// Forgets the hub of an earlier engine in this process, before a new engine makes its own.
void reset_hub();

// The game's scenes with the shipped levels 1 to `levels`, an empty scene to start from, the daily
// reward already taken, and the hub. The engine's modules are added by the caller.
tolvane::GameManager* start_with_levels(Headless& h, int levels);

// Opens level `number` (1 is the first) and steps past its set-up, so that its saved drawing is
// back; false when its level manager never came up.
bool open_level(Headless& h, int number);

// Level `number` (1 is the first) of the engine's build list is built from `level`, or from the
// level file `file`, instead of its shipped file; the other scenes keep their places.
void use_level(tv::Engine& e, int number, const tolvane::LevelFile& level);
void use_level_file(tv::Engine& e, int number, const std::filesystem::path& file);

// The open level's manager; nullptr when no level is open.
tolvane::LevelManager* level_manager(tv::Engine& engine);

}  // namespace tvtest
