#pragma once
// Puts the online managers (adverts, leaderboard, house players, social network, game service)
// on the hub and connects them to the managers that ask for them.
namespace tv {
class Node;
}

namespace tolvane {

class GameManager;

void AddOnlineManagers(tv::Node& hub, GameManager& gm);

}  // namespace tolvane
