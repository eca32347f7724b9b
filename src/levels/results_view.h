#pragma once
// What the completed screen shows of a run, read back from the screen, so that the screen can be
// shown again once the level's scene was loaded anew (to watch a replay of the run) without the run
// counting a second time.
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

class GameManager;

struct ResultsView {
  std::string score, time;  // as shown
  bool best = false;
  // The accessories in the reward chest, still to be collected (empty: no chest shown).
  std::vector<std::string> chest;
  bool collectWithAdvert = false;
  bool continueWithAdvert = false;
};

// The completed screen as it is now; nullopt when it is not up.
std::optional<ResultsView> ResultsShown(const GameManager& gm);

}  // namespace tolvane
