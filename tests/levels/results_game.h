#pragma once
// The hub and the shipped level scenes on the real engine, as the level tests have them, with an
// advert service that can be answered from the test and the stats server on a loopback HTTP
// server, so that the results' adverts and posts can be seen.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "drawing/level_game.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "levels/levels_manager.h"
#include "online/stats_server.h"
#include "platform/audio/audio.h"
#include "platform/net/http_client.h"
#include "support/fake_services.h"
#include "support/game.h"
#include "support/headless.h"
#include "support/http_test_server.h"
#include "support/levels.h"

namespace tolvane::test {

struct ResultsOptions {
  std::string platform = "linux";
  bool advert_ready = true;
};

class ResultsGame {
 public:
  explicit ResultsGame(ResultsOptions options = {}) {
    tvtest::reset_hub();
    tvtest::HeadlessOptions h;
    h.platform = options.platform;
    headless_ = std::make_unique<tvtest::Headless>(h);
    tv::Engine& e = engine();
    add_modules(e);
    if (!e.module<tv::HttpClient>()) e.add_module<tv::HttpClient>(e);
    adverts = &e.add_module<tvtest::FakeAdverts>();
    adverts->ready = options.advert_ready;
    e.settings().set("advert_game_id", "results-test");
    e.settings().set(stats::kSetEndpoint, server.url("/set"));
    gm = tvtest::start_with_levels(*headless_, 3);
  }

  tv::Engine& engine() { return headless_->engine(); }
  tvtest::Headless& headless() { return *headless_; }
  void frames(int n = 1) { headless_->frames(n); }
  bool frames_until(const std::function<bool()>& done, int limit = 600) {
    return headless_->frames_until(done, limit);
  }

  // Opens level `number` (1 is the first) and lets its set-up finish.
  void open(int number) { tvtest::open_level(*headless_, number); }
  LevelManager& lm() { return *tvtest::level_manager(engine()); }
  Level& level(int index) { return gm->_lms->AllLevels[static_cast<size_t>(index)]; }

  // How many times the effect `clip` has been played.
  int played(const std::string& clip) {
    int n = 0;
    for (const tv::AudioCall& c : engine().module<tv::Audio>()->calls())
      n += c.kind == tv::AudioCall::Kind::EffectPlay && c.clip == clip;
    return n;
  }
  int adverts_shown(const std::string& placement = "video") const {
    int n = 0;
    for (const std::string& p : adverts->shown) n += p == placement;
    return n;
  }

  GameManager* gm = nullptr;
  tvtest::FakeAdverts* adverts = nullptr;
  tvtest::HttpTestServer server;

 private:
  std::unique_ptr<tvtest::Headless> headless_;
};

}  // namespace tolvane::test
