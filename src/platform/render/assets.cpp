#include "platform/render/assets.h"

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/log.h"

namespace tv {

std::filesystem::path find_assets_folder() {
  namespace fs = std::filesystem;
  std::vector<fs::path> candidates;
  if (char* base = SDL_GetBasePath()) {
    fs::path exe(base);
    SDL_free(base);
    candidates.push_back(exe / ".." / "assets");
    candidates.push_back(exe / "assets");
  }
#ifdef TOLVANE_SOURCE_ASSETS
  candidates.emplace_back(TOLVANE_SOURCE_ASSETS);
#endif
  std::error_code ec;
  for (const fs::path& c : candidates)
    if (fs::is_directory(c / "sprites", ec) || fs::is_directory(c / "levels", ec))
      return fs::weakly_canonical(c, ec);
  std::string tried;
  for (const fs::path& c : candidates) tried += (tried.empty() ? "" : ", ") + c.string();
  warningf("No assets folder found (tried {})", tried);
  return {};
}

const std::filesystem::path& assets_folder() {
  static const std::filesystem::path folder = find_assets_folder();
  return folder;
}

}  // namespace tv
