/*
 * Sets up a level scene in two stages and takes it down again. At creation it registers with the
 * hub, removes pickups collected before and credits their material. At the end of the frame it
 * adds the level's own material, rebuilds the saved lines through the Drawing, then spawns and
 * dresses the rider. MaterialAmount carries the sum from the first stage to the second and becomes
 * the Drawing's distance limit. Without a hub or a catalogue entry, the steps that need one are
 * skipped.
 */
#include "levels/level_manager.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "contents/color_pickup.h"
#include "contents/material_pickup.h"
#include "drawing/drawing.h"
#include "game/layers.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/camera_follow.h"
#include "levels/levels_manager.h"
#include "online/leaderboard.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/line_renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene.h"
#include "platform/ui/text_widget.h"
#include "replay/replay_manager.h"
#include "rider/movement.h"
#include "rider/player_template.h"
#include "screens/level_ui.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

namespace {
// The integer after `prefix` in a node's name; -1 when there is none.
int index_after(const std::string& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const char* digits = name.c_str() + prefix.size();
  // atoi gives 0 for text that is no number, which would pass for index 0, so a digit must come
  // first: "MaterialPickup12" yields 12, "MaterialPickup-1" yields -1.
  if (*digits < '0' || *digits > '9') return -1;
  return std::atoi(digits);
}
}  // namespace

void LevelManager::on_create() {
  // Without a hub (a level opened on its own) there is no progress to tie to: the level still
  // shows and can be drawn in, nothing is saved.
  _gm = GameManager::gm;
  if (_gm) {
    _gm->LevelState = level_state::Loaded;
    _gm->_lm = this;
  }
  if (tv::Node* n = engine().find_by_tag(tags::MainCamera)) LevelCam = n->get<tv::Camera>();
  if (tv::Node* n = engine().find_by_tag(tags::Drawing)) Drawing = n->get<tolvane::Drawing>();
  if (_gm) {
    if (_gm->CompletedCanvas) DropHolder = _gm->CompletedCanvas->find(level_canvas::ChestDrop);
    _lms = _gm->_lms;
  }
  // The ride is tuned to this pull: the world's default would make the rider float.
  if (auto* world = engine().module<tv::PhysicsWorld>()) world->set_gravity({0, rig::kGravity});
  // The last level of the catalogue has rules of its own (no trick score, no shooters at Play, the
  // ending screen): known from the scene's own name, so they hold from the first frame.
  if (_gm && node().scene()) {
    int index = LevelIndexFromSceneName(node().scene()->name());
    // With 20 levels only index 19 is final. The check for index >= 0 matters with an empty
    // catalogue, where -1 + 1 would equal a count of 0.
    FinalLevel = index >= 0 && index + 1 == _gm->LevelCount();
  }
  if (_gm && _gm->_lb && !FinalLevel) {
    _gm->_lb->AllPlayers.clear();
    _gm->_lb->start_routine(_gm->_lb->GetOtherPlayers(_gm->CurrentLevel));
  }
  // A replay being watched meets the pickups its run met, whatever has been collected since.
  const Replay* watched = nullptr;
  if (_gm)
    if (auto* replays = _gm->node().get<ReplayManager>(); replays && node().scene())
      watched = replays->LoadingToWatch(node().scene()->build_index());
  if (watched) {
    Replaying = true;
    TakeOutPickupsGone(watched->pickups_gone);
  } else {
    ManagePickedUpMaterials();
    ManagePickedUpColors();
  }
  start_routine(SetUpAtEndOfFrame());
}

void LevelManager::on_destroy() {
  // Left between the finish and its results (the program quit, another scene loaded): the rider
  // did reach the chest, so the run counts, though nothing more is shown.
  if (ResultsDue) {
    // ResultsDue is copied and emptied before the call, so the run is no longer pending while its
    // results are kept. A start at 10 and a due time of 42.5 give a run time of 32.5.
    const PendingResults due = *ResultsDue;
    ResultsDue.reset();
    KeepResults(due.level, static_cast<float>(due.due_at - StartTime));
  }
  // The callback holds this object's address and would read a destroyed LevelLines if it stayed
  // set.
  if (_lms) _lms->CurrentDrawingLines = nullptr;
  // The hub's pointer is cleared only while it still names this object; a manager that registered
  // later keeps its place.
  if (_gm && _gm->_lm == this) _gm->_lm.reset();
}

tv::Routine LevelManager::SetUpAtEndOfFrame() {
  co_await tv::end_of_frame();
  LoadLevelInfo();
  // Only now does LevelLines hold the saved drawing: a save before this would have erased it.
  if (_lms) _lms->CurrentDrawingLines = [this] { return LevelLines; };
  if (_gm && _gm->_lui) _gm->_lui->Draw();
  RefreshMaterialText();
  if (Drawing) Drawing->RefreshButtonVisual();
}

// Returns a pointer into AllLevels, valid only until that vector is resized, so callers fetch it
// anew instead of storing it. Null stands for no hub, no levels manager or a CurrentLevel outside
// the list.
Level* LevelManager::current_level() const {
  if (!_gm || !_lms) return nullptr;
  int i = _gm->CurrentLevel;
  if (i < 0 || i >= static_cast<int>(_lms->AllLevels.size())) return nullptr;
  return &_lms->AllLevels[static_cast<size_t>(i)];
}

void LevelManager::ManagePickedUpMaterials() {
  std::vector<tv::Node*> pickups = engine().find_all_by_tag(tags::MaterialPickup);
  Level* level = current_level();
  if (!level) return;
  // One flag per pickup, sized when the level has none yet: three pickups give flags 0 to 2. A
  // pickup whose number lies beyond the flags is skipped below and stays in the scene.
  if (level->MaterialInfo.empty()) level->MaterialInfo.assign(pickups.size(), false);
  for (tv::Node* p : pickups) {
    int index = index_after(p->name(), "MaterialPickup");
    if (index < 0 || index >= static_cast<int>(level->MaterialInfo.size())) continue;
    if (!level->MaterialInfo[static_cast<size_t>(index)]) continue;
    if (auto* pickup = p->get<MaterialPickup>()) MaterialAmount += pickup->MaterialAward;
    PickupsGone.push_back(p->name());
    engine().destroy(*p);
  }
}

void LevelManager::TakeOutPickupsGone(const std::vector<std::string>& names) {
  for (const char* tag : {"MaterialPickup", "ColorPickup"})
    for (tv::Node* p : engine().find_all_by_tag(tag)) {
      // The recorded names decide, not the current flags, so a pickup collected after that run is
      // still there in the replay. The awards of those taken out are added as in the normal
      // set-up.
      if (std::find(names.begin(), names.end(), p->name()) == names.end()) continue;
      if (auto* pickup = p->get<MaterialPickup>()) MaterialAmount += pickup->MaterialAward;
      PickupsGone.push_back(p->name());
      engine().destroy(*p);
    }
}

void LevelManager::ManagePickedUpColors() {
  std::vector<tv::Node*> pickups = engine().find_all_by_tag(tags::ColorPickup);
  if (pickups.empty() || !_gm || !_gm->_sm) return;
  ShopManager& shop = *_gm->_sm;
  // The owned flags may not be loaded yet; with an empty list every pickup would look unowned and
  // stay.
  if (shop.ColorsData.empty()) shop.LoadColors();
  int owned_here = 0;
  for (tv::Node* p : pickups) {
    auto* pickup = p->get<ColorPickup>();
    int c = pickup ? Colors::GetColorIndexByName(pickup->ColorToUnlock) : -1;
    if (c < 0 || c >= static_cast<int>(shop.ColorsData.size()) || !shop.ColorsData[static_cast<size_t>(c)])
      continue;
    ++owned_here;
    PickupsGone.push_back(p->name());
    engine().destroy(*p);
  }
  // Each owned colour's pickup counts once toward the level's pickups: the count is raised to what
  // the remembered pickups add up to, never beyond, so replays do not inflate it.
  if (Level* level = current_level()) {
    int materials =
        static_cast<int>(std::count(level->MaterialInfo.begin(), level->MaterialInfo.end(), true));
    // Two collected materials and one owned colour make 3: a count of 1 rises to 3, while a count
    // of 5 stays.
    level->ConfirmedPickups = std::max(level->ConfirmedPickups, materials + owned_here);
  }
}

void LevelManager::LoadLevelInfo() {
  Level* level = current_level();
  if (!level) {
    if (Drawing) Drawing->DistanceLimit = MaterialAmount;
    return;
  }
  // Added, not assigned, because the pickups' awards are already in it: two pickups of 20 and a
  // default of 100 make 140. A second call would add the default again.
  MaterialAmount += level->DefaultMaterial;
  if (Drawing) Drawing->DistanceLimit = MaterialAmount;
  // SpawnPlayer below dresses the scooter by this name, so it must be set first.
  Scooter = level->Scooter;
  Star1Threshold = level->Star1Threshold;
  Star2Threshold = level->Star2Threshold;
  Star3Threshold = level->Star3Threshold;
  Boost = level->Boost;
  LoadLines();
  SpawnPlayer();
}

void LevelManager::SpawnPlayer() {
  tv::Node* spawn = engine().find_by_name("SpawnPoint");
  tv::Vec2 at = spawn ? spawn->position() : tv::Vec2{};
  float turn = spawn ? spawn->rotation() : 0;
  tv::Node* parent = node().parent();
  tv::Node& holder = engine().instantiate(BuildPlayer, parent, at, turn, "PlayerHolder");
  Character = holder.find_child(player_parts::Player);
  ScooterObject = holder.find_child(player_parts::Scooter);
  if (LevelCam && Character)
    if (auto* follow = LevelCam->node().get<tolvane::CameraFollow>()) {
      follow->target = Character->find_child(player_parts::pHead);
      if (follow->target)
        follow->m_LastTargetPosition = {follow->target->position().x, follow->target->position().y, 0};
    }
  if (_gm && ScooterObject) _gm->_m = ScooterObject->get<Movement>();
  RefreshPlayer();
}

// Can run again on a dressed rider: colours and sprites are overwritten, and the old accessories
// are removed before the chosen ones are added.
void LevelManager::RefreshPlayer() {
  if (!_gm || !Character || !ScooterObject) return;
  PlayerManager* pm = _gm->_pm;
  auto colour = [](const std::string& name) {
    // Channels go from 0-255 to 0-1, so 51 becomes 0.2; the float divisor avoids integer division.
    Rgba8 c = Colors::GetColor(name);
    return tv::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
  };
  auto paint = [](tv::Node* n, const tv::Color& c, const std::string* sprite = nullptr) {
    if (!n) return;
    if (auto* r = n->get<tv::SpriteRenderer>()) {
      r->color = c;
      // An empty sprite name keeps the sprite already there, which is what happens when the
      // scooter's index is outside the tables below.
      if (sprite && !sprite->empty()) r->sprite = *sprite;
    }
  };
  if (tv::Node* head = Character->find(player_parts::HeadSprite))
    if (auto* r = head->get<tv::SpriteRenderer>()) r->sprite = _gm->CurrentHead();
  tv::Color body = colour(pm ? pm->PlayerColor : "red1");
  for (size_t i = 0; i < Character->child_count(); ++i) {
    tv::Node& limb = Character->child(i);
    if (!limb.compare_tag(tags::Player)) continue;
    paint(limb.find_child(player_parts::Sprite),
          limb.name() == player_parts::pHead ? Colors::HeadTint(pm ? pm->PlayerColor : "red1") : body);
  }

  int s = Scooters::GetScooterIndexByName(Scooter);
  tv::Color scooter = colour(pm ? pm->ScooterColor : "grey1");
  std::string frame, wheel;
  if (s >= 0 && s < static_cast<int>(_gm->ScootersFrames.size()))
    frame = _gm->ScootersFrames[static_cast<size_t>(s)].Sprite;
  if (s >= 0 && s < static_cast<int>(_gm->ScootersWheels.size()))
    wheel = _gm->ScootersWheels[static_cast<size_t>(s)].Sprite;
  paint(ScooterObject->find_child(player_parts::Sprite), scooter, &frame);
  paint(ScooterObject->find(player_parts::HandleSprite), scooter);
  paint(ScooterObject->find(player_parts::BackWheelSprite), scooter, &wheel);
  paint(ScooterObject->find(player_parts::FrontWheelSprite), scooter, &wheel);

  // Accessories sit on the limbs that carry them, so each limb's children are searched by tag.
  // This comes before the new ones are added, since they carry the same tag and would be removed
  // too.
  for (size_t i = 0; i < Character->child_count(); ++i) {
    tv::Node& limb = Character->child(i);
    for (size_t j = 0; j < limb.child_count(); ++j)
      if (limb.child(j).compare_tag(tags::Acc)) engine().destroy(limb.child(j));
  }
  tv::Color acc = colour(pm ? pm->AccessoriesColor : "blue1");
  for (int i : GetSelectedAccessories()) {
    if (i < 0 || i >= static_cast<int>(Accessories::AccessoriesInfo.size())) continue;
    const AccessoryInfo& a = Accessories::AccessoriesInfo[static_cast<size_t>(i)];
    tv::Node* carrier = Character->find_child(a.SpawnOn);
    if (!carrier) continue;
    tv::Node& n = carrier->add_child(std::string(a.Name));
    n.set_tag(tags::Acc);
    n.set_local_position({a.GameSpawnPos.x, a.GameSpawnPos.y});
    n.set_local_rotation(Accessories::LevelRotation(a));
    float scale = Accessories::LevelScale(a);
    n.set_local_scale({scale, scale});
    auto& r = n.add<tv::SpriteRenderer>();
    r.sprite = _gm->GetAccessorySprite(a.Name);
    AccessoryLook look = AccessoryLookFor(a.Name);
    r.pixels_per_unit = look.pixels_per_unit;
    r.pivot = look.pivot;
    r.color = acc;
    r.sorting_layer = sorting::Accessories;
    // Reverses the order: SortOrder 3 gives 997 and 10 gives 990, so the lower SortOrder gets the
    // higher place in the layer.
    r.order_in_layer = 1000 - a.SortOrder;
  }
}

void LevelManager::LoadLines() {
  Level* level = current_level();
  if (!Drawing || !level) return;
  tolvane::Drawing& d = *Drawing;
  // The saved list is read from a copy: RefreshLine appends each line's record to LevelLines.
  std::vector<Line> saved = level->LevelLines;
  for (const Line& l : saved) {
    // A line needs two points. Shorter or missing ones are dropped, and since RefreshLine is not
    // reached for them, they do not return to LevelLines either.
    if (!l.LinePositions || l.LinePositions->size() < 2) continue;
    d.pointsList.clear();
    for (tv::Vec2 p : *l.LinePositions) {
      d.pointsList.push_back(p);
      d.line->add_position(p);
    }
    d.TotalDistance += l.Distance;
    // The difference is this line's own length, so LastDistance may only move up afterwards: with
    // 30 drawn before and a Distance of 12, 42 - 30 ends the name in 12.
    d.CurrentLine->set_name(d.CurrentLine->name() + std::to_string(d.TotalDistance - d.LastDistance));
    d.LastDistance = d.TotalDistance;
    d.activeList.push_back(d.CurrentLine);
    for (tv::Node* n : d.inactiveList) engine().destroy(*n);
    d.inactiveList.clear();
    d.AddCollider();
    // The loop never replaces line or CurrentLine itself; the next pass uses whatever the Drawing
    // holds after this call, so the call comes last.
    d.RefreshLine();
  }
}

std::vector<int> LevelManager::GetSelectedAccessories() const {
  std::vector<int> out;
  if (!_gm || !_gm->_pm) return out;
  const std::vector<bool>& flags = _gm->_pm->PlayerAccessories;
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) out.push_back(static_cast<int>(i));
  return out;
}

void LevelManager::RefreshMaterialText() const {
  if (!_gm || !_gm->MaterialText) return;
  int spent = Drawing ? Drawing->TotalDistance : 0;
  int left = MaterialAmount - spent;
  // An amount of 100 with 30 spent shows 70; 100 with 120 spent shows 0, not -20.
  _gm->MaterialText->text = left >= 0 && MaterialAmount != 0 ? std::to_string(left) : "0";
}

}  // namespace tolvane
