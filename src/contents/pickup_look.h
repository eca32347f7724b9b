#pragma once
// What the two pickups share: how they look (a picture over a soft glow, bobbing), the animation
// that plays once they are collected, the trigger the rider touches, and the file members both read.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/math.h"

namespace tv {
class AnimatorController;
class Collider;
class Node;
}  // namespace tv

namespace tolvane {

class GameManager;
class LevelFieldReader;
struct Level;
struct LevelObjectBuild;

struct PickupSettings {
  float radius = 0.6f;
};

// Reads the optional "radius" member (above 0).
void ReadPickupRadius(LevelFieldReader& r, const nlohmann::json& entry, const std::string& field,
                      PickupSettings& s);

// Builds the pickup's node under the level root: `name`, tagged `tag`, a trigger circle, the child
// "Bob" holding a glow and the picture child `picture_name` showing `sprite`, and an animator that
// bobs until the flag "PickedUp" moves it to the state `collect_state`.
tv::Node& BuildPickupNode(const LevelObjectBuild& b, const PickupSettings& s, std::string name,
                          const std::string& tag, const std::string& picture_name, const std::string& sprite,
                          const std::string& collect_state, tv::Color glow);

// One more picture over the pickup's own, bobbing with it.
tv::Node& AddPickupLayer(tv::Node& pickup, std::string name, std::string sprite);

// A limb of the rider (the object tagged "Player").
bool TouchedByRider(const tv::Collider& other);

// A rider's touch collects a pickup only before the finish: a ragdoll tumbling on past the chest
// gains nothing more.
bool CanBeCollected(const GameManager* gm);

// The catalogue record of the level being played, or null (no hub, or a level outside it).
Level* CurrentLevelRecord(GameManager* gm);

// A replay is being watched: pickups award its score but change no progress.
bool WatchingAReplay(const GameManager* gm);

// A short spray of sparks where the pickup was; it outlives the pickup by its own length.
void PickupSparks(tv::Node& pickup, tv::Color color);

}  // namespace tolvane
