#pragma once
// Where the game's data files (sprites, levels, fonts) are found.
#include <filesystem>

namespace tv {

// The assets folder: beside the program (../assets or ./assets next to the executable), else the
// source tree's. Empty when none exists (one warning).
const std::filesystem::path& assets_folder();

// Searches the folders above from scratch (the result of assets_folder() is kept for the run).
std::filesystem::path find_assets_folder();

}  // namespace tv
