#include "contents/material_pickup.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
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
#include "platform/render/graphics.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/sprites.h"
#include "platform/ui/animator.h"
#include "screens/level_ui_drawing.h"

namespace tolvane {

namespace {
constexpr size_t kNamePrefix = 14;  // "MaterialPickup"
// The award of most drops; richer ones are drawn bigger, glow gold and carry their award.
constexpr int kUsualAward = 30;
}  // namespace

void MaterialPickup::on_create() {
  _gm = GameManager::gm;
  _anim = node().get<tv::Animator>();
}

void MaterialPickup::on_start() {
  const std::string& name = node().name();
  MaterialObjectIndex = name.size() > kNamePrefix ? std::atoi(name.c_str() + kNamePrefix) : -1;
}

void MaterialPickup::on_trigger_begin(tv::Collider& other) {
  if (PickedUp || !TouchedByRider(other) || !CanBeCollected(_gm)) return;
  PickedUp = true;
  start_routine(PickUp());
}

float MaterialPickupScale(int award) {
  float share = static_cast<float>(std::max(award, 1)) / static_cast<float>(kUsualAward);
  return std::clamp(std::sqrt(share), 0.75f, 1.45f);
}

namespace {

// "+70" in gold over a rich drop, bobbing with it. The picture is made once per award.
void AddAwardLabel(tv::Node& pickup, int award, float scale) {
  const std::string sprite = fmt::format("MaterialAward{}", award);
  const std::string text = fmt::format("+{}", award);
  if (auto* graphics = pickup.engine().module<tv::Graphics>(); graphics && !graphics->sprites().has(sprite)) {
    const int width = 40 + 36 * static_cast<int>(text.size());
    graphics->add_sprite_svg(
        sprite,
        fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {0} 80" width="{0}" )"
                    R"(height="80"><text x="{1}" y="62" font-family="DejaVu Sans" font-weight="bold" )"
                    R"(font-size="60" text-anchor="middle" fill="#ffd84a" stroke="#2b2b3a" )"
                    R"(stroke-width="9" stroke-linejoin="round" paint-order="stroke">{2}</text></svg>)",
                    width, width / 2, text));
  }
  tv::Node& label = AddPickupLayer(pickup, "Award", sprite);
  const float height = 0.6f * scale;
  if (auto* r = label.get<tv::SpriteRenderer>())
    r->size = {height * static_cast<float>(40 + 36 * text.size()) / 80.0f, height};
  label.set_local_position({0, 0.55f * scale + 0.42f});
}

}  // namespace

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
  const bool rich = s.award > kUsualAward;
  tv::Node& n = BuildPickupNode(
      b, s, fmt::format("MaterialPickup{}", slot), "MaterialPickup", "Sprite", "MaterialPickup",
      "MaterialPickup", rich ? tv::Color{1.0f, 0.8f, 0.25f, 0.75f} : tv::Color{0.62f, 0.86f, 1.0f, 0.5f});
  n.add<MaterialPickup>().MaterialAward = s.award;
  // The look grows with the award, so that a drop worth a detour is seen to be; the trigger keeps
  // the file's radius.
  const float scale = MaterialPickupScale(s.award);
  for (const char* part : {"Bob/Sprite", "Bob/Glow"})
    if (tv::Node* p = n.find(part))
      if (auto* r = p->get<tv::SpriteRenderer>()) r->size = r->size * scale;
  if (rich) AddAwardLabel(n, s.award, scale);
  return n;
}

}  // namespace

LevelObjectKind MaterialPickupKind() {
  return MakeLevelObjectKind<MaterialPickupSettings>("material_pickup", ParseMaterialPickup,
                                                     BuildMaterialPickup);
}

}  // namespace tolvane
