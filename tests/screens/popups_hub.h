#pragma once
// The real hub with popups and the back key on the real engine, in a scene of its own, with a
// clock the test moves and a recording notification service.
#include <string>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "game/ui_kit.h"
#include "hub/back_button.h"
#include "hub/game_manager.h"
#include "platform/services/notifications.h"
#include "platform/services/open_url.h"
#include "platform/ui/button.h"
#include "screens/popups_manager.h"
#include "support/headless.h"
#include "support/levels.h"

namespace tolvane::test {

// 1 March 2026, 12:00 local time, in ticks.
inline constexpr long long kSomeDay = 639'079'632'000'000'000LL;

// The store pages and the studio's pages of a build that has them.
inline constexpr const char* kAndroidStore = "https://example.org/store/android";
inline constexpr const char* kIosStore = "https://example.org/store/ios";
inline constexpr const char* kYoutube = "https://example.org/videos";

class PopupsHub {
 public:
  // `links`: the build has its store links and one of the studio's pages (else none of them).
  explicit PopupsHub(bool links = true) {
    tvtest::reset_hub();
    tv::Engine& e = engine();
    h.empty_scene();
    add_modules(e);
    if (links) {
      e.settings().set("store_link_android", kAndroidStore);
      e.settings().set("store_link_ios", kIosStore);
      e.settings().set("social_link_youtube", kYoutube);
    }
    notifications = &e.add_module<tv::RecordingNotifications>();
    tv::Node& hub = e.instantiate([](tv::Node& n) { BuildHub(n); }, nullptr, {}, 0, "GameManager");
    gm = hub.get<GameManager>();
    pm = hub.get<PopupsManager>();
    back = hub.get<BackButton>();
    pm->Now = [this] { return now; };
    frames(2);
  }
  // The links handed to the desktop so far (a windowless run keeps them).
  const std::vector<std::string>& opened() { return engine().module<tv::RecordingUrlOpener>()->opened(); }
  tv::Engine& engine() { return h.engine(); }
  void frames(int n = 1) { h.frames(n); }
  // The kind of the popup on screen ("" for none).
  std::string shown() const {
    tv::Node* p = pm->CurrentPopup.get();
    if (!p || p->destroying()) return "";
    std::string name = p->name();
    return name.substr(0, name.size() - 5);
  }
  void spawn(const char* type) { pm->start_routine(pm->SpawnPopup(type, "", "", 0)); }
  // Presses a button of the popup on screen by its path under the popup.
  void press(const char* path) {
    tv::Node* p = pm->CurrentPopup.get();
    ASSERT_NE(p, nullptr) << path;
    tv::Node* n = p->find(path);
    ASSERT_NE(n, nullptr) << path;
    ui::ButtonOf(*n)->on_click.emit();
  }
  // Steps until the popup on screen is gone or another one is shown.
  void close_and_wait() {
    tv::Node* before = pm->CurrentPopup.get();
    h.frames_until([&] { return pm->CurrentPopup.get() != before; }, 120);
    frames(1);
  }
  void back_key() {
    engine().input().button_down("Back");
    frames(1);
    engine().input().button_up("Back");
    frames(1);
  }

  tvtest::Headless h;
  GameManager* gm = nullptr;
  PopupsManager* pm = nullptr;
  BackButton* back = nullptr;
  tv::RecordingNotifications* notifications = nullptr;
  long long now = kSomeDay;
};

}  // namespace tolvane::test
