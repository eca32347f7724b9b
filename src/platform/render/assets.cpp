#include "platform/render/assets.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/log.h"

namespace tv {

namespace {

bool looks_like_assets(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder / "sprites", ec) ||
         std::filesystem::is_directory(folder / "levels", ec);
}

}  // namespace

std::filesystem::path find_assets_folder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A developer's own folder wins; one that holds no assets is reported and passed over.
  if (const char* env = std::getenv("TOLVANE_ASSETS"); env && *env) {
    if (looks_like_assets(env)) return fs::weakly_canonical(env, ec);
    warningf("TOLVANE_ASSETS={} holds no sprites or levels; looking beside the program instead", env);
  }
  // Only places relative to the program: an installed copy (bin/ beside share/tolvane/), and a
  // build folder, where the build links its "assets" to the source's.
  std::vector<fs::path> candidates;
  if (char* base = SDL_GetBasePath()) {
    fs::path exe(base);
    SDL_free(base);
#ifdef TOLVANE_INSTALLED_ASSETS
    candidates.push_back(exe / TOLVANE_INSTALLED_ASSETS);
#endif
    candidates.push_back(exe / ".." / "assets");
    candidates.push_back(exe / "assets");
  }
  for (const fs::path& c : candidates)
    if (looks_like_assets(c)) return fs::weakly_canonical(c, ec);
  std::string tried;
  for (const fs::path& c : candidates) tried += (tried.empty() ? "" : ", ") + c.string();
  warningf("No assets folder found (tried {}; TOLVANE_ASSETS names another)", tried);
  return {};
}

const std::filesystem::path& assets_folder() {
  static const std::filesystem::path folder = find_assets_folder();
  return folder;
}

}  // namespace tv
