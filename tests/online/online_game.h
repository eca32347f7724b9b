#pragma once
// The whole game headless with the HTTP client, pointed at a loopback stats server.
#include <gtest/gtest.h>

#include <string>

#include "app/hub_template.h"
#include "hub/game_manager.h"
#include "online/leaderboard.h"
#include "online/online_fixture.h"
#include "online/vantle_players.h"
#include "platform/net/http_client.h"
#include "support/game.h"
#include "support/http_test_server.h"
#include "wardrobe/player_manager.h"

namespace tvtest {

inline constexpr const char* kSetSalt = "Qx7-set-salt-for-tests-26c";
inline constexpr const char* kGetSalt = "gét-salt-for-the-tests-33-chars!!";

class OnlineGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tv::Engine& e = engine();
    e.add_module<tv::HttpClient>(e);
    e.settings().set("stats_set_endpoint", server_.url("/set"));
    e.settings().set("stats_get_endpoint", server_.url("/get"));
    e.settings().set("stats_set_salt", kSetSalt);
    e.settings().set("stats_get_salt", kGetSalt);
    // The hub alone in a plain scene: no scene loads come to clear the board.
    game_.headless().empty_scene();
    e.instantiate(tolvane::BuildHub, nullptr, {}, 0, "GameManager");
    game_.frames(2);
    ASSERT_TRUE(hub() && hub()->_pm && hub()->_lb && hub()->_lms && hub()->CompletedCanvas);
    tv::Node& hub_node = hub()->node();
    if (!tolvane::VantlePlayers::instance) hub_node.add<tolvane::VantlePlayers>();
    game_.frames(2);
  }

  tv::Engine& engine() { return game_.engine(); }
  tolvane::GameManager* hub() { return game_.hub(); }
  tolvane::PlayerManager& profile() { return *hub()->_pm; }
  tolvane::Leaderboard& board() { return *hub()->_lb; }

  // Runs a routine of `owner` to its end.
  void run(tv::Component& owner, tv::Routine routine) {
    tv::RoutineHandle handle = owner.start_routine(std::move(routine));
    ASSERT_TRUE(frames_until_answered(engine(), [&] { return !handle.running(); }));
  }

  HttpTestServer server_;
  Game game_{GameOptions{.start = false}};
};

}  // namespace tvtest
