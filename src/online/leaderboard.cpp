#include "online/leaderboard.h"

namespace tolvane {

tv::Routine Leaderboard::GetOtherPlayers(int) { co_return; }
void Leaderboard::CreateLeaderboard() {}

}  // namespace tolvane
