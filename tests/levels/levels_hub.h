#pragma once
// A hub with the level catalogue on the real engine: the game's modules and scene list, a data
// folder of its own (or one given, for files written before the start), stepped frame by frame.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "hub/game_manager.h"
#include "levels/levels_manager.h"
#include "support/headless.h"
#include "support/levels.h"
#include "wardrobe/shop_manager.h"

namespace tolvane::test {

struct HubOptions {
  std::string platform = "linux";
  std::filesystem::path data_dir;  // empty: a fresh one
  // Runs on the new catalogue before anything else sees it (the list is built two frames on).
  std::function<void(LevelsManager&)> configure;
};

inline HubOptions with_data(std::filesystem::path dir) {
  HubOptions o;
  o.data_dir = std::move(dir);
  return o;
}

// A platform, with the rewarded advert's readiness answered by `advert_ready`.
inline HubOptions on_platform(std::string platform, std::function<bool()> advert_ready = {}) {
  HubOptions o;
  o.platform = std::move(platform);
  if (advert_ready) o.configure = [advert_ready](LevelsManager& l) { l.RewardedAdvertReady = advert_ready; };
  return o;
}

class LevelsHub {
 public:
  LevelsHub(std::vector<Level> catalogue, HubOptions options = {}) {
    tvtest::reset_hub();
    tvtest::HeadlessOptions h;
    h.platform = options.platform;
    headless_ = options.data_dir.empty() ? std::make_unique<tvtest::Headless>(h)
                                         : std::make_unique<tvtest::Headless>(options.data_dir, h);
    tv::Engine& e = engine();
    add_modules(e);
    register_scenes(e, static_cast<int>(catalogue.size()));
    e.scenes().load(3);  // "level 1": the hub comes into a level scene
    frames(1);
    tv::Node& hub = e.instantiate(
        [&](tv::Node& n) {
          BuildHub(n);
          n.get<LevelsManager>()->AllLevels = std::move(catalogue);
        },
        nullptr, {}, 0, "GameManager");
    gm = hub.get<GameManager>();
    lms = hub.get<LevelsManager>();
    if (options.configure) options.configure(*lms);
  }

  tv::Engine& engine() { return headless_->engine(); }
  tvtest::Headless& headless() { return *headless_; }
  void frames(int n = 1) { headless_->frames(n); }
  // Past the two frames after which the list is built.
  void until_list_built() { frames(3); }
  tv::Node& entry(int index) { return *lms->FindLevelTransformByIndex(index); }
  bool shown(int index, const char* path) {
    tv::Node* n = entry(index).find(path);
    return n && n->active_self();
  }

  GameManager* gm = nullptr;
  LevelsManager* lms = nullptr;

 private:
  std::unique_ptr<tvtest::Headless> headless_;
};

// A small catalogue: `count` levels with thresholds 1, 2 and 3 and distinct colours.
inline std::vector<Level> small_catalogue(int count) {
  std::vector<Level> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Level& l = out[static_cast<size_t>(i)];
    l.DefaultMaterial = 300;
    l.Star1Threshold = 1;
    l.Star2Threshold = 2;
    l.Star3Threshold = 3;
    l.LevelListColor = {0.6f + 0.01f * static_cast<float>(i), 0.8f, 0.9f, 1};
  }
  return out;
}

}  // namespace tolvane::test
