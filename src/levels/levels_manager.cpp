/*
 * Keeps the player's progress for the catalogue's levels and shows it as a clickable list in the
 * level menu. On creation the saved progress is laid over the catalogue, and two frames later one
 * entry is built for each level. From then on, entries are redrawn in place from the same level
 * records, which saving writes back out. A level's index ties everything together: its place in
 * the catalogue, in the save and among the list's children must agree. Completing a level opens
 * those that name it, while a separate gate can ask for a rewarded advert before one is entered.
 */
#include "levels/levels_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/sound_manager.h"
#include "drawing/drawing.h"
#include "game/level_canvas_names.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "levels/level_catalogue.h"
#include "levels/level_list_entry.h"
#include "levels/time_text.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text_widget.h"
#include "screens/level_ui.h"

namespace tolvane {

namespace {

// A missing child is only logged, so the helpers below do nothing for it and the rest of the entry
// is still filled in.
tv::Node* child_at(tv::Node& entry, const char* path) {
  tv::Node* n = entry.find(path);
  if (!n) tv::warningf("The level list entry {} has no child {}", entry.name(), path);
  return n;
}

void show(tv::Node& entry, const char* path, bool visible) {
  if (tv::Node* n = child_at(entry, path)) n->set_active(visible);
}

void set_text(tv::Node& entry, const char* path, const std::string& text) {
  if (tv::Node* n = child_at(entry, path))
    if (auto* t = n->get<tv::TextWidget>()) t->text = text;
}

// Turns saved strokes into ones the game can ride. Empty slots are dropped, so a line's place in
// the result can differ from its place in the save. The index serves only the warnings, which
// count levels from 1.
std::vector<Line> lines_of(const LevelData& saved, std::size_t level_index) {
  std::vector<Line> out;
  if (!saved.LevelLines) return out;
  for (const std::optional<Line>& line : *saved.LevelLines) {
    if (!line) continue;
    Line l = *line;
    if (l.LinePositions) {
      // Points no physics can take are left out; a stroke longer than the drawing makes is
      // simplified to ride smoothly.
      auto& p = *l.LinePositions;
      std::size_t before = p.size();
      std::erase_if(p, [](tv::Vec2 v) { return !std::isfinite(v.x) || !std::isfinite(v.y); });
      if (p.size() != before)
        tv::warningf("{}: level {}: {} points that are not finite numbers are left out of a line",
                     kLevelsFile, level_index + 1, before - p.size());
      // Measured after the erase above, so points that were dropped don't count towards the limit.
      if (p.size() > Drawing::kMaxStrokePoints) {
        tv::warningf("{}: level {}: a line of {} points is simplified to at most {}", kLevelsFile,
                     level_index + 1, p.size(), Drawing::kMaxStrokePoints);
        p = Drawing::SimplifyStroke(p, Drawing::kMaxStrokePoints);
      }
    }
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace

void LevelsManager::on_create() {
  _gm = get<GameManager>();
  // Levels that were set beforehand are kept. Either way the list must be filled before
  // LoadLevels, which matches saved entries to it by index and sets aside those past its end.
  if (AllLevels.empty()) {
    const LevelCatalogue& shipped = ShippedLevelCatalogue();
    if (shipped.ok())
      AllLevels = shipped.levels;
    else
      tv::warning(shipped.error);
  }
  if (!LevelEntryTemplate) LevelEntryTemplate = BuildLevelListEntry;
  LoadLevels();
  start_routine(SpawnWhenHubIsReady());
}

// Falls back to the shared instance, so callers still find a hub when this node has no GameManager
// of its own. The result can be null, and callers check for that.
GameManager* LevelsManager::hub() const {
  return _gm ? _gm : GameManager::gm;
}

tv::Routine LevelsManager::SpawnWhenHubIsReady() {
  // The hub's screens and the other managers are all in place two frames on.
  co_await tv::end_of_frame();
  co_await tv::end_of_frame();
  if (!_gm) _gm = GameManager::gm;
  SpawnLevels();
}

// Copies only progress fields onto the catalogue's levels; thresholds, colours and unlock rules
// stay as shipped. With no save at all, the levels keep their current values.
void LevelsManager::LoadLevels() {
  std::optional<SavedLevels> saved = load_levels(engine().data());
  if (!saved) return;
  size_t count = AllLevels.size();
  if (saved->size() > count)
    tv::warningf("{} holds {} levels and the catalogue {}: the extra ones are kept as they are", kLevelsFile,
                 saved->size(), count);
  // Cleared so that loading twice doesn't store the extra entries twice.
  beyond_catalogue_.clear();
  for (size_t i = 0; i < saved->size(); ++i) {
    std::optional<LevelData>& entry = (*saved)[i];
    if (i >= count) {
      // Empty entries are kept too, so each extra level returns to the same index when saved. With
      // 10 catalogue levels and 12 saved, entries 10 and 11 wait here and are written back as 10
      // and 11.
      beyond_catalogue_.push_back(std::move(entry));
      continue;
    }
    if (!entry) continue;  // a level without saved progress
    Level& level = AllLevels[i];
    level.BestScore = entry->BestScore;
    level.BestTime = entry->BestTime;
    level.Completed = entry->Completed;
    level.Unlocked = entry->Unlocked;
    level.LevelLines = lines_of(*entry, i);
    level.MaterialInfo = entry->MaterialInfo.value_or(std::vector<bool>{});
    level.ConfirmedPickups = entry->ConfirmedPickups;
  }
}

void LevelsManager::SaveLevels() {
  GameManager* gm = hub();
  // Without a hub, -1 matches no index, so every level is saved with the lines it already holds.
  int playing = gm ? gm->CurrentLevel : -1;
  SavedLevels out;
  out.reserve(AllLevels.size() + beyond_catalogue_.size());
  for (size_t i = 0; i < AllLevels.size(); ++i) {
    Level& level = AllLevels[i];
    // The level being played has its newest strokes in the drawing, not in its record, so they are
    // fetched first. This also updates the record in memory.
    if (static_cast<int>(i) == playing && CurrentDrawingLines) level.LevelLines = CurrentDrawingLines();
    LevelData data;
    data.BestScore = level.BestScore;
    data.BestTime = level.BestTime;
    data.Completed = level.Completed;
    data.Unlocked = level.Unlocked;
    data.LevelLines.emplace(level.LevelLines.begin(), level.LevelLines.end());
    data.MaterialInfo = level.MaterialInfo;
    data.ConfirmedPickups = level.ConfirmedPickups;
    out.push_back(std::move(data));
  }
  // Copied rather than moved, because the next save needs them again.
  out.insert(out.end(), beyond_catalogue_.begin(), beyond_catalogue_.end());
  save_levels(engine().data(), std::move(out));
}

tv::Node* LevelsManager::LevelsContent() const {
  GameManager* gm = hub();
  if (!gm || !gm->LevelMenuCanvas) return nullptr;
  return gm->LevelMenuCanvas->find(hub_screens::LevelsListContent);
}

void LevelsManager::SpawnLevels() {
  // A second run would add every entry again and also repeat the unlock rule that SetUpLevel
  // appends on the first pass.
  if (spawned_) return;
  tv::Node* content = LevelsContent();
  if (!content) {
    tv::warning("The level menu has no Placeholder/LevelsList/Content: the level list is not built");
    return;
  }
  // Set only once the content node is found, so a call made too early leaves the list free to be
  // built later.
  spawned_ = true;
  PrepareLevelList(*content);
  bool adLoaded = RewardedAdvertLoaded();
  // The click handlers hold the hub weakly and look up its components at each click, so a click
  // after the hub is gone does nothing.
  tv::Weak<tv::Node> hub_node(node());
  for (int i = 0; i < static_cast<int>(AllLevels.size()); ++i) {
    tv::Node& entry = LevelEntryTemplate(*content, "Level" + std::to_string(i + 1));
    if (tv::Button* button = ui::ButtonOf(entry))
      button->on_click.connect([hub_node, i] {
        if (tv::Node* h = hub_node.get())
          if (LevelUI* lui = h->get<LevelUI>()) lui->LoadLevel(i);
      });
    if (tv::Node* lock = entry.find_child("LockedOverlay1"))
      if (tv::Button* locked = lock->get<tv::Button>())
        locked->on_click.connect([hub_node, i] {
          if (tv::Node* h = hub_node.get())
            if (LevelsManager* lms = h->get<LevelsManager>()) lms->LockedLevelPressed(i);
        });
    SetUpLevel(true, &entry, i, adLoaded);
  }
}

// Relies on the content's children being in level order, with nothing else placed before them.
tv::Node* LevelsManager::FindLevelTransformByIndex(int levelIndex) const {
  tv::Node* content = LevelsContent();
  if (!content || levelIndex < 0 || static_cast<size_t>(levelIndex) >= content->child_count()) return nullptr;
  return &content->child(static_cast<size_t>(levelIndex));
}

// Brings one list entry up to date with its level. A null `level` means the entry is looked up by
// index. FirstTime must be true just once per level, when its entry is built.
void LevelsManager::SetUpLevel(bool FirstTime, tv::Node* level, int levelIndex, bool adLoaded) {
  if (!valid(levelIndex)) {
    tv::warningf("There is no level with index {} to show in the level list", levelIndex);
    return;
  }
  if (!level) level = FindLevelTransformByIndex(levelIndex);
  if (!level) return;  // the list is not built yet; it shows every level as it is when it is
  Level& info = AllLevels[levelIndex];
  tv::Node& entry = *level;

  if (levelIndex > 0) {
    // Every level but the first is also opened by the one before it. If index 4 ships with {1}, it
    // becomes {1, 3}, so finishing either level 2 or level 4 opens level 5.
    if (FirstTime) info.UnlockedByLevels.push_back(levelIndex - 1);
    bool open = std::any_of(info.UnlockedByLevels.begin(), info.UnlockedByLevels.end(),
                            [this](int by) { return valid(by) && AllLevels[by].Completed; });
    tv::Button* button = ui::ButtonOf(entry);
    if (button) button->interactable = open;
    show(entry, "LockedOverlay1", !open);
    if (!open) {
      show(entry, "LockedOverlay2", false);
    } else {
      GameManager* gm = hub();
      const std::string& platform = gm ? gm->platform : engine().platform();
      bool phone = platform == "android" || platform == "ios";
      // This second overlay marks an open level that still asks for an advert. It appears only on
      // phones and only while an advert is ready.
      show(entry, "LockedOverlay2", adLoaded && phone && info.HasToBeUnlocked && !info.Unlocked);
    }
  }

  set_text(entry, "LeftSide/LevelNr", std::to_string(levelIndex + 1));
  if (tv::Node* background = child_at(entry, "BackgroundRight/Background"))
    if (auto* graphic = background->get<tv::Graphic>()) graphic->color = info.LevelListColor;

  // Stars are only ever switched on: a level never loses one.
  int stars = StarsGotAmount(levelIndex);
  if (tv::Node* holder = child_at(entry, "LeftSide/ActiveStars"))
    for (size_t k = 0; k < holder->child_count(); ++k)
      if (stars - 1 >= static_cast<int>(k)) holder->child(k).set_active(true);

  // The last level shows its ending label in place of score and time.
  if (levelIndex >= static_cast<int>(AllLevels.size()) - 1) {
    show(entry, "RightSide/ScoreHolder", false);
    show(entry, "RightSide/TimeHolder", false);
    show(entry, "RightSide/TheEnd", true);
    return;
  }
  // A level not finished yet has no best to show: a dash rather than a best of nothing.
  set_text(entry, "RightSide/ScoreHolder/Score", info.Completed ? std::to_string(info.BestScore) : "–");
  set_text(entry, "RightSide/TimeHolder/Time", info.Completed ? FloatToTimeString(info.BestTime) : "–");
}

// Builds the hint from zero-based indices, dropping negatives and duplicates: {3, 1, 3} gives
// "Finish level 2 or 4 to open it", and {0, 2, 4} gives "1, 3 or 5" as its list.
std::string LevelsManager::LockedHint(const std::vector<int>& unlockedBy) {
  std::vector<int> numbers;
  for (int by : unlockedBy)
    if (by >= 0 && std::find(numbers.begin(), numbers.end(), by + 1) == numbers.end())
      numbers.push_back(by + 1);
  std::sort(numbers.begin(), numbers.end());
  if (numbers.empty()) return "Not open yet";
  std::string list = std::to_string(numbers[0]);
  for (size_t k = 1; k < numbers.size(); ++k)
    list += (k + 1 == numbers.size() ? " or " : ", ") + std::to_string(numbers[k]);
  return "Finish level " + list + " to open it";
}

void LevelsManager::LockedLevelPressed(int levelIndex) {
  if (!valid(levelIndex)) return;
  tv::Node* entry = FindLevelTransformByIndex(levelIndex);
  if (!entry) return;
  GameManager* gm = hub();
  if (gm && gm->_som) gm->_som->PlaySfx("DeniedSFX");
  if (auto* animator = entry->get<tv::Animator>()) animator->set_trigger(kLockedShake);
  tv::Node* hint = entry->find("LockedOverlay1/Cover/Hint");
  if (!hint) return;
  if (auto* text = hint->get<tv::TextWidget>())
    text->text = LockedHint(AllLevels[levelIndex].UnlockedByLevels);
  hint->set_active(true);
  show(*entry, "LockedOverlay1/Cover/Badge", false);
  // The raised counter is this press's ticket; HideLockedHint compares it with the latest one
  // after its wait.
  start_routine(HideLockedHint(++hints_shown_));
}

tv::Routine LevelsManager::HideLockedHint(int shown) {
  // Real time: the list also opens over the paused game.
  co_await tv::wait_real_seconds(kLockedHintSeconds);
  // A later press on any entry starts its own wait; only the last one puts its lock back.
  if (shown != hints_shown_) co_return;
  tv::Node* content = LevelsContent();
  if (!content) co_return;
  // Every visible hint is put back, not just the last one pressed, because the waits of earlier
  // presses ended without hiding theirs.
  for (size_t k = 0; k < content->child_count(); ++k) {
    tv::Node& e = content->child(k);
    if (tv::Node* hint = e.find("LockedOverlay1/Cover/Hint"); hint && hint->active_self()) {
      hint->set_active(false);
      show(e, "LockedOverlay1/Cover/Badge", true);
    }
  }
}

// Tests the highest threshold first, so the thresholds must not decrease from star 1 to star 3.
// With 2, 4 and 6, five pickups give two stars. Pickups in an unfinished level count for nothing.
int LevelsManager::StarsGotAmount(int LevelIndex) const {
  if (!valid(LevelIndex)) {
    tv::warningf("There is no level with index {} to count stars of", LevelIndex);
    return 0;
  }
  const Level& level = AllLevels[LevelIndex];
  if (!level.Completed) return 0;
  int c = level.ConfirmedPickups;
  if (c >= level.Star3Threshold) return 3;
  if (c >= level.Star2Threshold) return 2;
  if (c >= level.Star1Threshold) return 1;
  return 0;
}

// Redraws only levels that are open but not yet completed. It passes false for FirstTime, so the
// unlock rules don't grow with each refresh.
void LevelsManager::RefreshUnlockedLevels() {
  bool adLoaded = RewardedAdvertLoaded();
  for (int i = 0; i < static_cast<int>(AllLevels.size()); ++i) {
    const Level& level = AllLevels[i];
    bool open = std::any_of(level.UnlockedByLevels.begin(), level.UnlockedByLevels.end(),
                            [this](int by) { return valid(by) && AllLevels[by].Completed; });
    if (open && !level.Completed) SetUpLevel(false, nullptr, i, adLoaded);
  }
}

// Returns true when the level may be entered now, and false when an advert must come first. An
// index of -1 stands for the level after the current one.
bool LevelsManager::PassAdvertGate(int levelIndex) {
  GameManager* gm = hub();
  if (levelIndex == -1 && gm) levelIndex = gm->CurrentLevel + 1;
  // No such level: the caller's own check reports it.
  if (!valid(levelIndex)) return true;
  Level& level = AllLevels[levelIndex];
  // Having no hub counts as adverts being disabled, so the gate lets the player through.
  bool adsDisabled = !gm || gm->AdsDisabled;
  bool adLoaded = RewardedAdvertLoaded();
  if (!adsDisabled && adLoaded && level.HasToBeUnlocked && !level.Unlocked) {
    // The advert manager shows the rewarded advert and opens the level once it has been watched.
    TransferToLevel = true;
    return false;
  }
  // A level never stays closed for want of an advert.
  if (adsDisabled || !adLoaded) level.Unlocked = true;
  return true;
}

// With no callback set, no advert counts as loaded, which opens the gate rather than blocking it.
bool LevelsManager::RewardedAdvertLoaded() const {
  return RewardedAdvertReady ? RewardedAdvertReady() : false;
}

}  // namespace tolvane
