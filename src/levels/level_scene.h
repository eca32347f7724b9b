#pragma once
// Builds a level scene from its layout file. A file that cannot be used is named on screen in
// plain words and the game goes back to the start scene.
#include <filesystem>
#include <vector>

#include "game/node_path.h"
#include "levels/level_file.h"
#include "platform/scene.h"

namespace tolvane {

// The finish's chest pictures, which the finish opens and the target arrow points at.
namespace level_nodes {
inline constexpr NodeName ChestClosed{"ChestClosed"}, ChestOpened{"ChestOpened"};
}

// Level `level_number` (1 is the first) from the shipped files.
void BuildLevelScene(tv::Scene& scene, int level_number);
// The same from a given file (tests, tools).
void BuildLevelSceneFromFile(tv::Scene& scene, const std::filesystem::path& file);
// The scene of an already checked level.
void BuildLevelNodes(tv::Scene& scene, const LevelFile& level);
// Scene definitions "level 1" … "level <count>" built from the shipped files.
std::vector<tv::SceneDefinition> LevelSceneDefinitions(int count);

}  // namespace tolvane
