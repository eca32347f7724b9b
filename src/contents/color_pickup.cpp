/*
 * Handles the pickup from touch to removal: on_trigger_begin accepts one touch and starts PickUp,
 * which records the unlock, updates the interface, plays the effects and destroys the node after
 * the animation. In a replay the effects still run but nothing is saved. The name in ColorToUnlock
 * is the key throughout: for the catalogue index, the tint and the shop entry.
 */
#include "contents/color_pickup.h"

#include <fmt/format.h>

#include "audio/sound_manager.h"
#include "contents/pickup_look.h"
#include "hub/game_manager.h"
#include "levels/level.h"
#include "levels/level_object_kinds.h"
#include "levels/levels_manager.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/collider.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/animator.h"
#include "screens/level_ui.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

void ColorPickup::on_create() {
  _gm = GameManager::gm;
  _anim = node().get<tv::Animator>();
}

// ColorToUnlock is assigned after the component is added, so the paint is tinted here and not in
// on_create.
void ColorPickup::on_start() {
  if (tv::Node* icon = node().find("Bob/ColorIcon"))
    if (auto* r = icon->get<tv::SpriteRenderer>()) r->color = Colors::GetColor(ColorToUnlock).to_color();
}

void ColorPickup::on_trigger_begin(tv::Collider& other) {
  if (PickedUp || !TouchedByRider(other) || !CanBeCollected(_gm)) return;
  // Set before the routine starts, so that a second limb arriving during the animation cannot
  // count the pickup twice.
  PickedUp = true;
  start_routine(PickUp());
}

tv::Routine ColorPickup::PickUp() {
  // Everything is saved before the animation: leaving the level during it keeps the colour.
  const bool progress = !WatchingAReplay(_gm);
  if (progress && _gm && _gm->_sm) {
    ShopManager& shop = *_gm->_sm;
    // The flags are indexed by catalogue position; left unloaded they would be empty, the range
    // check below would fail and the unlock would be lost.
    if (shop.ColorsData.empty()) shop.LoadColors();
    int c = Colors::GetColorIndexByName(ColorToUnlock);
    if (c >= 0 && c < static_cast<int>(shop.ColorsData.size())) {
      shop.ColorsData[static_cast<size_t>(c)] = true;
      shop.SaveColors();
    }
  }
  if (Level* level = progress ? CurrentLevelRecord(_gm) : nullptr) {
    level->ConfirmedPickups += 1;
    _gm->_lms->SaveLevels();
  }
  if (_gm && _gm->_som) _gm->_som->PlaySfx("PickupSFX");
  if (progress && _gm && _gm->_lui) _gm->_lui->Badge(true);
  if (progress && _gm && _gm->_sm && _gm->_sm->ShopOpened) {
    // The colour's lock mark in the shop's list goes at once.
    tv::Node* entry = _gm->_sm->ColorsContent ? _gm->_sm->ColorsContent->find(ColorToUnlock) : nullptr;
    // Falls back to the full path when ColorsContent is null or has no entry of this name.
    if (!entry && _gm->ShopCanvas)
      entry = _gm->ShopCanvas->find("LeftSide/ColorsMenu/ColorsList/Content/" + ColorToUnlock);
    if (entry)
      if (tv::Node* locked = entry->find_child("Locked")) locked->set_active(false);
  }
  PickupSparks(node(), Colors::GetColor(ColorToUnlock).to_color());
  if (_anim) {
    _anim->set_bool("PickedUp", true);
    tv::Animator* anim = _anim;
    // The state is awaited first: until the animator has switched, normalized_time still belongs
    // to the previous state and could already be 1 or more, which would remove the node too early.
    co_await tv::wait_until([anim] { return anim->is_in_state("ColorPickup"); });
    co_await tv::wait_until([anim] { return anim->normalized_time() >= 1; });
  }
  engine().destroy(node());
}

namespace {

struct ColorPickupSettings : PickupSettings {
  std::string color;
};

void ParseColorPickup(LevelFieldReader& r, const nlohmann::json& e, const std::string& field,
                      ColorPickupSettings& s) {
  ReadPickupRadius(r, e, field, s);
  std::string color;
  // A name missing from the catalogue is reported and leaves the setting empty.
  if (r.require(e, "color", field, color)) {
    if (Colors::GetColorIndexByName(color) < 0)
      r.fail(field + ".color", fmt::format("\"{}\" is not a colour of the catalogue", color));
    else
      s.color = color;
  }
}

tv::Node& BuildColorPickup(const LevelObjectBuild& b, const ColorPickupSettings& s) {
  tv::Color tint = Colors::GetColor(s.color).to_color();
  tv::Node& n = BuildPickupNode(b, s, fmt::format("ColorPickup{}", b.index), "ColorPickup", "Bucket",
                                "ColorPickup", "ColorPickup", {tint.r, tint.g, tint.b, 0.55f});
  // The paint in the pot shows the colour; the pot itself stays grey.
  AddPickupLayer(n, "ColorIcon", "ColorPickupPaint");
  n.add<ColorPickup>().ColorToUnlock = s.color;
  return n;
}

}  // namespace

LevelObjectKind ColorPickupKind() {
  return MakeLevelObjectKind<ColorPickupSettings>("color_pickup", ParseColorPickup, BuildColorPickup);
}

}  // namespace tolvane
