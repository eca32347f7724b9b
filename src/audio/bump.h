#pragma once
// Impact sounds: on each rider limb, the scooter and each wheel, a hard collision plays a bump
// (limbs) or a clonk (scooter and wheels), louder the harder it hits. Parts still attached to the
// rider stay quiet when they knock against each other; parts that came off sound whatever they hit.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/component.h"

namespace tolvane {

class GameManager;

class Bump : public tv::Component {
 public:
  // Impacts at or below this speed (world units per second) make no sound.
  static constexpr float kQuietSpeed = 10;
  // Volume scale per unit of speed above kQuietSpeed: a limb reaches 1 at 40, the scooter and the
  // wheels at 100.
  static constexpr float kLimbVolumePerSpeed = 0.03333f;
  static constexpr float kScooterVolumePerSpeed = 0.01111f;

  GameManager* _gm = nullptr;
  // "Player", "Scooter" or "Wheel", from the node's tag at start; empty for any other tag.
  std::string Type;
  // A sound was made for the contact in LastCol.
  bool Hit = false;
  std::uint64_t LastCol = 0;  // contact id; 0 is none
  // Whether this part has come off the rider: a limb torn off its joint, the scooter once the
  // rider has dismounted, a wheel broken off its joint. The rider code answers it; while unset the
  // part counts as attached.
  std::function<bool()> Loose;

  void on_start() override;
  void on_collision_begin(const tv::Collision& collision) override;
  void on_collision_end(const tv::Collision& collision) override;

 private:
  bool IsLoose() const { return Loose && Loose(); }
};

}  // namespace tolvane
