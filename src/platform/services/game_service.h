#pragma once
// The platform game service (achievements and leaderboards). Desktop builds have none; a simulated
// one and test fakes stand in where the phone flows are tried. The game finds it as an engine
// module: engine.module<tv::GameService>(), nullptr when the platform has no such service.
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace tv {

class GameService : public Module {
 public:
  virtual bool signed_in() const = 0;
  // Progress from 0 to 100; 100 completes the achievement.
  virtual void report_achievement(std::string_view id, double progress) = 0;
  virtual void report_score(std::string_view leaderboard, long score) = 0;
};

}  // namespace tv
