#include "contents/material_pickup.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "audio/sound_manager.h"
#include "contents/pickup_look.h"
#include "drawing/drawing.h"
#include "hub/game_manager.h"
#include "levels/level.h"
#include "levels/level_manager.h"
#include "levels/level_object_kinds.h"
#include "levels/levels_manager.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/collider.h"
#include "platform/ui/animator.h"
#include "screens/level_ui_drawing.h"

namespace tolvane {

namespace {
constexpr size_t kNamePrefix = 14;  // "MaterialPickup"
}

void MaterialPickup::on_create() {
  _gm = GameManager::gm;
  _anim = node().get<tv::Animator>();
}

void MaterialPickup::on_start() {
  const std::string& name = node().name();
  MaterialObjectIndex = name.size() > kNamePrefix ? std::atoi(name.c_str() + kNamePrefix) : -1;
}

void MaterialPickup::on_trigger_begin(tv::Collider& other) {
  if (PickedUp || !TouchedByRider(other)) return;
  PickedUp = true;
  start_routine(PickUp());
}

tv::Routine MaterialPickup::PickUp() {
  if (LevelManager* lm = _gm ? _gm->_lm.get() : nullptr) {
    lm->MaterialAmount += MaterialAward;
    lm->Score += MaterialAward;
    if (lm->Drawing) lm->Drawing->DistanceLimit = lm->MaterialAmount;
  }
  RefreshScore(engine(), false);
  // Saved before the animation: leaving the level during it keeps the pickup collected.
  if (Level* level = WatchingAReplay(_gm) ? nullptr : CurrentLevelRecord(_gm)) {
    if (MaterialObjectIndex >= 0) {
      // A level that gained pickups since its record was made: its flags grow to hold the new slot.
      auto slot = static_cast<size_t>(MaterialObjectIndex);
      if (level->MaterialInfo.size() <= slot) level->MaterialInfo.resize(slot + 1, false);
      level->MaterialInfo[slot] = true;
    }
    level->ConfirmedPickups += 1;
    _gm->_lms->SaveLevels();
  }
  if (_gm && _gm->_som) _gm->_som->PlaySfx("PickupSFX");
  PickupSparks(node(), {1.0f, 0.93f, 0.55f, 1});
  if (_anim) {
    _anim->set_bool("PickedUp", true);
    tv::Animator* anim = _anim;
    co_await tv::wait_until([anim] { return anim->is_in_state("MaterialPickup"); });
    co_await tv::wait_until([anim] { return anim->normalized_time() >= 1; });
  }
  engine().destroy(node());
}

namespace {

struct MaterialPickupSettings : PickupSettings {
  int award = 30;
};

void ParseMaterialPickup(LevelFieldReader& r, const nlohmann::json& e, const std::string& field,
                         MaterialPickupSettings& s) {
  ReadPickupRadius(r, e, field, s);
  int award = s.award;
  if (r.read(e, "award", field, award) && r.check(award < 1, field + ".award", "must be at least 1"))
    s.award = award;
}

tv::Node& BuildMaterialPickup(const LevelObjectBuild& b, const MaterialPickupSettings& s) {
  // The slot is the pickup's place among the level's material pickups, in the file's order.
  int slot = 0;
  for (size_t i = 0; i < b.index; ++i)
    if (b.level.objects[i].type == "material_pickup") ++slot;
  tv::Node& n = BuildPickupNode(b, s, fmt::format("MaterialPickup{}", slot), "MaterialPickup", "Sprite",
                                "MaterialPickup", "MaterialPickup", {0.62f, 0.86f, 1.0f, 0.5f});
  n.add<MaterialPickup>().MaterialAward = s.award;
  return n;
}

}  // namespace

LevelObjectKind MaterialPickupKind() {
  return MakeLevelObjectKind<MaterialPickupSettings>("material_pickup", ParseMaterialPickup,
                                                     BuildMaterialPickup);
}

}  // namespace tolvane
