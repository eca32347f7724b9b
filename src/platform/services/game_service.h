#pragma once
// The platform game service (sign-in, achievements and leaderboards). Desktop builds have none; a
// simulated one and test fakes stand in where the phone flows are tried. The game finds it as an
// engine module: engine.module<tv::GameService>(), nullptr when the platform has no such service.
//
// Callbacks arrive later on the main loop, never inside the call that asked for them.
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace tv {

class GameService : public Module {
 public:
  // Sets the client up with its default configuration and makes it the game's social platform.
  virtual void initialize() {}
  virtual bool signed_in() const = 0;
  // Ends with true when the player is signed in, false when the sign-in failed or was cancelled.
  virtual void sign_in(std::function<void(bool success)> done) = 0;
  virtual void sign_out() = 0;
  // Progress from 0 to 100; 100 completes the achievement.
  virtual void report_achievement(std::string_view id, double progress) = 0;
  virtual void report_score(std::string_view leaderboard, long score) = 0;
  // The service's own screens over the game.
  virtual void show_leaderboard() {}
  virtual void show_achievements() {}
};

}  // namespace tv
