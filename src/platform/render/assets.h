#pragma once
// Where the game's data files (sprites, levels, fonts) are found.
#include <filesystem>

namespace tv {

// The assets folder: $TOLVANE_ASSETS when it names one; else, relative to the program, the
// installed share/tolvane, or ../assets or ./assets (a build folder links these to the source's).
// Empty when none exists (one warning).
const std::filesystem::path& assets_folder();

// Searches the folders above from scratch (the result of assets_folder() is kept for the run).
std::filesystem::path find_assets_folder();

}  // namespace tv
