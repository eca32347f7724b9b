#pragma once
// The level catalogue's design values, read from assets/levels/catalogue.json and checked as they
// are read: a bad entry gives one error line naming the file, the level and the field, and no
// levels at all, so that the game never starts with a broken catalogue.
//
// The file is a JSON object {"version": 1, "levels": [ ... ]}; each level is an object with every
// design field of Level as a key: DefaultMaterial, HasToBeUnlocked, Scooter, Boost,
// Star1Threshold, Star2Threshold, Star3Threshold, UnlockedByLevels (catalogue indices, level 1 is
// 0), AccessoriesDrop (accessory names) and LevelListColor ([r, g, b, a], each 0 to 1). Keys that
// begin with "_" are notes and are skipped.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "levels/level.h"

namespace tolvane {

inline constexpr int kLevelCatalogueVersion = 1;

struct LevelCatalogue {
  std::vector<Level> levels;  // catalogue order; the last is the final level
  std::string error;          // one line; empty when the file is good
  bool ok() const { return error.empty(); }
};

// `source` names the text in the error. A non-negative `expected_levels` is the number of level
// scenes in the build; another count is an error.
LevelCatalogue ParseLevelCatalogue(std::string_view text, std::string_view source, int expected_levels = -1);
LevelCatalogue LoadLevelCatalogue(const std::filesystem::path& file, int expected_levels = -1);

// assets/levels/catalogue.json of the assets folder.
std::filesystem::path LevelCatalogueFile();
// The shipped catalogue, read once per run.
const LevelCatalogue& ShippedLevelCatalogue();
// The shipped catalogue's error, or its count against the build's number of level scenes: one
// line, empty when the game may start.
std::string CheckShippedLevelCatalogue(int level_scenes);

}  // namespace tolvane
