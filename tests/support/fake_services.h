#pragma once
// Stand-ins for the phone's services, which this machine has none of.
#include <string>
#include <vector>

#include "platform/services/game_service.h"

namespace tvtest {

// The platform game service: records the achievements completed and the scores reported.
class FakeGameService : public tv::GameService {
 public:
  bool signed_in_ = true;
  std::vector<std::string> completed;
  std::vector<std::pair<std::string, long>> scores;
  bool signed_in() const override { return signed_in_; }
  void report_achievement(std::string_view id, double progress) override {
    if (progress == 100) completed.emplace_back(id);
  }
  void report_score(std::string_view board, long score) override { scores.emplace_back(board, score); }
};

}  // namespace tvtest
