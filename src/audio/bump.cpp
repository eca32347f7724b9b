#include "audio/bump.h"

#include "audio/sound_manager.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "platform/node.h"
#include "platform/physics/physics_world.h"

namespace tolvane {

namespace {

bool IsRiderPart(const tv::Node& node) {
  return node.compare_tag(tags::Player) || node.compare_tag(tags::Scooter) || node.compare_tag(tags::Wheel);
}

}  // namespace

void Bump::on_start() {
  _gm = GameManager::gm;
  const std::string& tag = node().tag();
  if (tag == "Player" || tag == "Scooter" || tag == "Wheel") Type = tag;
}

void Bump::on_collision_begin(const tv::Collision& collision) {
  const float speed = collision.relative_velocity.length();
  if (speed <= kQuietSpeed || Hit || !collision.other_node) return;
  const tv::Node& other = *collision.other_node;
  const bool own_wheel = node().compare_tag(tags::Wheel);

  bool sounds;
  if (Type == "Player" || Type == "Scooter")
    sounds = IsLoose();
  else if (Type == "Wheel")
    sounds = IsLoose() && !other.compare_tag(tags::Start);
  else
    sounds = false;
  // Attached parts knocking against each other (or a wheel rolling off the start) stay quiet.
  if (!sounds) sounds = !IsRiderPart(other) && !(own_wheel && other.compare_tag(tags::Start));
  if (!sounds) return;

  // The hub as it is now: a reset replaces it while level objects may still be about.
  GameManager* gm = GameManager::gm;
  if (SoundManager* som = gm ? gm->get<SoundManager>() : nullptr) {
    if (Type == "Player")
      som->PlayBumpSfx((speed - kQuietSpeed) * kLimbVolumePerSpeed);
    else
      som->PlayColSfx((speed - kQuietSpeed) * kScooterVolumePerSpeed);
  }
  Hit = true;
  LastCol = collision.contact_id;
}

void Bump::on_collision_end(const tv::Collision& collision) {
  // Only limbs sound again: the scooter and each wheel make one impact sound per level.
  if (Type == "Player" && collision.contact_id == LastCol) {
    Hit = false;
    LastCol = 0;
  }
}

}  // namespace tolvane
