/*
 * Holds what the player owns as flag lists indexed by the catalogues, and runs the shop screen
 * that shows and changes the choices. Opening the screen loads both lists before it builds the
 * grids, because the entries take their lock marks from them. A tap goes to SelectColor or
 * SelectAccessory, which check the flags, write the choice into the PlayerManager, save it and
 * redraw the preview. An unlocked accessory becomes collected at once or after a rewarded advert,
 * and a tap puts on collected ones only. The hub and what hangs on it may be absent, and the
 * methods then do less.
 */
#include "wardrobe/shop_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "audio/sound_manager.h"
#include "game/preference_keys.h"
#include "game/save_files.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "levels/levels_manager.h"
#include "online/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/services/game_service.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/player_manager.h"

namespace tolvane {

namespace {

constexpr size_t kColorCount = Colors::ColorsInfo.size();
constexpr size_t kAccessoryCount = Accessories::AccessoriesInfo.size();

// A stored array fitted to its catalogue, with one warning when the lengths differ.
std::vector<bool> fitted(const Flags& stored, size_t length, std::string_view file, std::string_view what) {
  // A list missing from the file is no mismatch, so it goes on to fit_flags without a warning.
  if (stored && stored->size() != length)
    tv::warningf("{} holds {} {} flags and the catalogue has {}: fitted to the catalogue", file,
                 stored->size(), what, length);
  return fit_flags(stored, length);
}

// An unknown name (an index below zero) and a list too short for the index both count as not
// collected.
bool collected(const std::vector<bool>& flags, std::string_view accessory) {
  int i = Accessories::GetIndexByName(accessory);
  return i >= 0 && static_cast<size_t>(i) < flags.size() && flags[i];
}

}  // namespace

void ShopManager::on_create() {
  _gm = get<GameManager>();
  // The hair follows what the profile wears from the start, not only once the shop has been open:
  // a rider in a beanie shows no hair in the first level of a run.
  if (PlayerManager* pm = get<PlayerManager>(); _gm && pm) {
    const auto& worn = pm->PlayerAccessories;
    // The worn list may be shorter or longer than the catalogue, hence both bounds. The loop can
    // only raise RemoveHair; SelectAccessory is what lowers it again.
    for (size_t i = 0; i < worn.size() && i < Accessories::AccessoriesInfo.size(); ++i)
      if (worn[i] && Accessories::AccessoriesInfo[i].RemoveHair) _gm->RemoveHair = true;
  }
}

// The global stands in when on_create has not run or found no hub. The result can still be null,
// so callers test it.
GameManager* ShopManager::hub() const {
  return _gm ? _gm : GameManager::gm;
}

void ShopManager::LoadColors() {
  // A stored file wins outright: the default colours below are not merged into it.
  if (std::optional<std::vector<bool>> stored = load_colors(engine().data())) {
    ColorsData = fitted(*stored, kColorCount, kColorsFile, "colour");
    return;
  }
  // Given its full length before the defaults are written by index. A filled list is also what
  // ColorsLoaded() takes as loaded, even if every flag is false.
  ColorsData.assign(kColorCount, false);
  GameManager* gm = hub();
  if (!gm) return;
  // Both lists fill the same flags, because a colour is owned for all sections at once: a default
  // scooter colour can be chosen for the rider too. A name in both lists just sets its flag twice.
  for (const auto* list : {&gm->DefaultCharacterColors, &gm->DefaultScooterColors})
    for (const std::string& name : *list) {
      int i = Colors::GetColorIndexByName(name);
      if (i < 0)
        tv::warningf("The default colour \"{}\" is not in the colour catalogue", name);
      else
        ColorsData[i] = true;
    }
}

void ShopManager::SaveColors() {
  // Never loaded means never changed: writing would replace what the player owns with nothing.
  if (!ColorsLoaded()) {
    tv::warningf("The owned colours were never loaded: {} is left as it is", kColorsFile);
    return;
  }
  save_colors(engine().data(), ColorsData);
}

void ShopManager::LoadAccessories() {
  if (std::optional<AccessorySave> stored = load_accessories(engine().data())) {
    // The two lists are fitted separately, since each may have its own length in the file.
    AccessoriesUnlockedData =
        fitted(stored->AccessoriesUnlockedData, kAccessoryCount, kAccessoriesFile, "unlocked");
    AccessoriesCollectedData =
        fitted(stored->AccessoriesCollectedData, kAccessoryCount, kAccessoriesFile, "collected");
    return;
  }
  // Both lists get the same length here. AccessoriesLoaded() looks at the unlocked list alone, so
  // filling only one would let the other pass as loaded.
  AccessoriesUnlockedData.assign(kAccessoryCount, false);
  AccessoriesCollectedData.assign(kAccessoryCount, false);
}

void ShopManager::SaveAccessories() {
  // The same guard as in SaveColors: an empty list must not replace the stored one.
  if (!AccessoriesLoaded()) {
    tv::warningf("The accessories were never loaded: {} is left as it is", kAccessoriesFile);
    return;
  }
  save_accessories(engine().data(), AccessorySave{AccessoriesUnlockedData, AccessoriesCollectedData});
}

void ShopManager::CollectAllUnlockedAccessories() {
  if (!AccessoriesLoaded()) LoadAccessories();
  // Makes the index below valid for each unlocked accessory; entries added here start as not
  // collected.
  AccessoriesCollectedData.resize(AccessoriesUnlockedData.size(), false);
  for (size_t i = 0; i < AccessoriesUnlockedData.size(); ++i) {
    // Collected flags are only ever set here, not cleared. Unlocked 1,0,1 with collected 0,1,0
    // gives collected 1,1,1.
    if (!AccessoriesUnlockedData[i]) continue;
    AccessoriesCollectedData[i] = true;
    // The grid holds one entry per accessory in catalogue order once the shop has been built.
    if (ShopOpened && AccessoriesContent && i < AccessoriesContent->child_count())
      if (tv::Node* mark = AccessoriesContent->child(i).find_child("Uncollected")) mark->set_active(false);
  }
  SaveAccessories();
}

void ShopManager::CheckAchievements() {
  tv::GameService* service = engine().module<tv::GameService>();
  // Nothing is marked as reported on this way out, so achievements earned while signed out are
  // reported by a later check.
  if (!service || !service->signed_in()) return;
  // Needed before the table below: std::all_of over an empty list is true, so colours not yet
  // loaded would count as all owned.
  if (!ColorsLoaded()) LoadColors();
  if (!AccessoriesLoaded()) LoadAccessories();
  const std::vector<bool>& have = AccessoriesCollectedData;

  // Starts true and one hat not collected turns it false. A flag list shorter than the catalogue
  // counts as hats missing.
  bool all_hats = true;
  for (size_t i = 0; i < kAccessoryCount; ++i)
    if (Accessories::AccessoriesInfo[i].Type == "hat") all_hats = all_hats && i < have.size() && have[i];
  struct Achievement {
    IntKey key;
    const char* setting;
    // Worked out for every row as the table is built, before the loop knows which rows have been
    // reported already.
    bool earned;
  } achievements[] = {
      {keys::ach_safety, "achievement_safety", collected(have, "helmet")},
      {keys::ach_fidget_spinner, "achievement_fidget_spinner",
       collected(have, "fidgetSpinner1") && collected(have, "fidgetSpinner2")},
      {keys::ach_flashy, "achievement_flashy",
       std::all_of(ColorsData.begin(), ColorsData.end(), [](bool b) { return b; })},
      {keys::ach_hatman, "achievement_hatman", all_hats},
  };
  tv::Preferences& prefs = engine().prefs();
  for (const Achievement& a : achievements) {
    // A key other than 0 means an earlier check has reported this one.
    if (Get(prefs, a.key) != 0 || !a.earned) continue;
    std::string id = engine().settings().get(a.setting);
    if (id.empty()) {
      // Kept unreported, so that a build with the id set reports it.
      tv::warningf("The build setting {} is empty: the achievement is not reported", a.setting);
      continue;
    }
    service->report_achievement(id, 100);
    // Remembered in the preferences because the check runs at each opening of the shop and would
    // otherwise report the same achievement again.
    Set(prefs, a.key, 1);
  }
}

namespace {
// The pointers are tested before they are followed, so the order of the terms matters.
// CollectIfNoAdvert and CollectByAdvert share this answer, and so agree on when an accessory is
// free.
bool AdvertCanBeOffered(const GameManager* gm) {
  return gm && !gm->AdsDisabled && gm->_ads && gm->_ads->RewardedAdLoaded();
}
}  // namespace

void ShopManager::CollectIfNoAdvert() {
  // With an advert ready nothing is collected, and the "Uncollected" marks stay until a tap leads
  // to CollectByAdvert.
  if (!AdvertCanBeOffered(hub())) CollectAllUnlockedAccessories();
}

void ShopManager::CollectByAdvert() {
  GameManager* gm = hub();
  play("SelectSFX");
  // What an advert would unlock is free when no advert can be shown: waiting for one that never
  // comes would keep the accessory out of reach.
  if (!AdvertCanBeOffered(gm)) {
    CollectAllUnlockedAccessories();
    CheckAchievements();
    return;
  }
  // The hub and its adverts are known to be there, as AdvertCanBeOffered has tested both. The
  // outcome is not taken from this call: the routine started next watches Ads::Info for it.
  gm->_ads->ShowRewardedAd();
  start_routine(WaitTillWatchesAd());
}

tv::Routine ShopManager::WaitTillWatchesAd() {
  GameManager* gm = hub();
  if (!gm || !gm->_ads) co_return;
  Ads* ads = gm->_ads;
  // Only the exact text "Unlocked" ends the wait; with any other text the routine goes on waiting
  // and nothing is collected.
  co_await tv::wait_until([ads] { return ads->Info == "Unlocked"; });
  // Left in place, the text would end the next wait at once and collect accessories before that
  // advert had been watched.
  ads->Info.clear();
  CollectAllUnlockedAccessories();
  CheckAchievements();
  SaveAccessories();
}

// --- The shop screen ------------------------------------------------------------------------

namespace {

// ChangeSection keeps the grey of 242/255, about 0.95, and replaces only the alpha.
constexpr tv::Color kTabTint{242 / 255.0f, 242 / 255.0f, 242 / 255.0f, 1};
// Paired by index with kTabPaths, so the two lists must keep the same order, or the wrong tab
// lights up.
constexpr const char* kSections[] = {"character", "accessory", "scooter"};
constexpr const char* kTabPaths[] = {"LeftSide/ColorSections/CharacterColors",
                                     "LeftSide/ColorSections/AccessoryColors",
                                     "LeftSide/ColorSections/ScooterColors"};

// Null in gives null out, so the result of a failed find can be passed straight in.
tv::ImageWidget* ImageOf(tv::Node* n) {
  return n ? n->get<tv::ImageWidget>() : nullptr;
}

// An entry without a child of that name is left as it is, so a template may omit a mark.
void ShowChild(tv::Node& entry, std::string_view name, bool on) {
  if (tv::Node* n = entry.find_child(name)) n->set_active(on);
}

// An index past the end reads as false: what a short list does not cover is not owned.
bool Flag(const std::vector<bool>& flags, size_t i) {
  return i < flags.size() && flags[i];
}

}  // namespace

void ShopManager::play(std::string_view effect) const {
  if (GameManager* gm = hub(); gm && gm->_som) gm->_som->PlaySfx(effect);
}

void ShopManager::OpenShop() {
  GameManager* gm = hub();
  if (!gm) return;
  // Built once. Later openings keep the grids and the choices and run only the steps after this
  // block.
  if (!ShopOpened) {
    tv::Node* shop = gm->ShopCanvas;
    if (shop) {
      ColorsContent = shop->find("LeftSide/ColorsMenu/ColorsList/Content");
      AccessoriesContent = shop->find("RightSide/AccessoriesMenu/AccessoriesList/Content");
      HeadPreview = shop->find("Middle/Mask/HeadPreview");
      CharacterPreview = shop->find("Middle/Mask/CharacterPreview");
      ScooterPreview = shop->find("Middle/Mask/ScooterPreview");
    }
    if (!ColorsContent || !AccessoriesContent)
      tv::warning("The shop screen has no colour or accessory grid: the shop shows only what it has");
    // Set directly, because ChangeSection would also play a sound and refresh a grid that does not
    // exist yet.
    CurrentSection = "character";
    // Copied before RefreshSelectedColor below, which reads these names to mark the grid entry and
    // to tint the preview.
    if (PlayerManager* pm = gm->_pm) {
      SelectedCharacterColor = pm->PlayerColor;
      SelectedAccessoryColor = pm->AccessoriesColor;
      SelectedScooterColor = pm->ScooterColor;
    }
    // Each load comes before its spawn, since the entries take their marks from the flags while
    // they are built. The files are read here even if the lists are already filled.
    LoadColors();
    SpawnColors();
    LoadAccessories();
    SpawnAccessories();
    // SpawnAccessories gets as far as the preview only when something is worn; this call sets the
    // head's picture in the other case too.
    RefreshPreviewAccessories();
    RefreshSelectedColor();
    // Set after the building steps, because CollectAllUnlockedAccessories touches the grid's marks
    // only once this is true.
    ShopOpened = true;
  }
  // The note under the accessories says again how more are won.
  if (tv::TextWidget* note = accessories_note()) {
    // Taken at the first opening, before a tap on a locked accessory can overwrite the text on the
    // screen.
    if (AccessoriesNoteText.empty()) AccessoriesNoteText = note->text;
    note->text = AccessoriesNoteText;
  }
  // Comes before the achievement check, so that accessories collected by this very opening count
  // in it.
  CollectIfNoAdvert();
  CheckAchievements();
  RefreshPreview();
}

tv::TextWidget* ShopManager::accessories_note() const {
  GameManager* gm = hub();
  tv::Node* note = gm && gm->ShopCanvas ? gm->ShopCanvas->find("RightSide/Caption") : nullptr;
  return note ? note->get<tv::TextWidget>() : nullptr;
}

std::string ShopManager::WhereToWin(int accessoryIndex) const {
  const auto& catalogue = Accessories::AccessoriesInfo;
  GameManager* gm = hub();
  if (accessoryIndex >= 0 && static_cast<size_t>(accessoryIndex) < catalogue.size() && gm && gm->_lms) {
    const std::string_view name = catalogue[static_cast<size_t>(accessoryIndex)].Name;
    const auto& levels = gm->_lms->AllLevels;
    // The first level that lists the accessory is the one named, even if later ones drop it too.
    // Levels are shown from 1: a match at index 4 reads "level 5".
    for (size_t i = 0; i < levels.size(); ++i)
      if (std::find(levels[i].AccessoriesDrop.begin(), levels[i].AccessoriesDrop.end(), name) !=
          levels[i].AccessoriesDrop.end())
        return fmt::format("Won in the reward chest of level {}", i + 1);
  }
  // Also the answer for an index outside the catalogue and when there is no level list to search.
  return "No reward chest gives this one yet";
}

void ShopManager::SpawnColors() {
  if (!ColorsContent || !ColorEntryTemplate) return;
  if (!ColorsLoaded()) LoadColors();
  // The click handlers belong to the buttons, so they hold a weak reference: once the shop is
  // gone, a tap does nothing.
  tv::Weak<ShopManager> self(this);
  for (size_t i = 0; i < Colors::ColorsInfo.size(); ++i) {
    const std::string name(Colors::ColorsInfo[i].ColorName);
    // The entry is named after the colour, and SelectColor finds the one to mark by comparing that
    // name.
    tv::Node& entry = ColorEntryTemplate(*ColorsContent, name);
    if (entry.child_count() > 0)
      if (auto* swatch = entry.child(0).get<tv::ImageWidget>())
        swatch->color = Colors::GetColor(name).to_color();
    ShowChild(entry, "Locked", !Flag(ColorsData, i));
    if (tv::Button* button = ui::ButtonOf(entry))
      button->on_click.connect([self, name] {
        if (ShopManager* shop = self.get()) shop->SelectColor(name, false);
      });
  }
}

void ShopManager::SelectColor(const std::string& colorName, bool fromRefresh) {
  int index = Colors::GetColorIndexByName(colorName);
  // An unknown colour and one not owned are refused alike, before any mark, profile value or
  // preview has changed. A refresh is refused silently, as no tap asked for it.
  if (index < 0 || !Flag(ColorsData, static_cast<size_t>(index))) {
    if (!fromRefresh) play("DeniedSFX");
    return;
  }
  if (!fromRefresh) play("UISFX");
  // Goes over every entry, so marking the new colour also clears the mark of the one before.
  if (ColorsContent)
    for (const auto& entry : ColorsContent->children())
      ShowChild(*entry, "Selected", entry->name() == colorName);
  GameManager* gm = hub();
  PlayerManager* pm = gm ? gm->_pm : nullptr;
  // The same grid serves all three sections, so CurrentSection alone decides which choice the
  // colour replaces.
  if (CurrentSection == "character") {
    SelectedCharacterColor = colorName;
    if (pm) pm->PlayerColor = colorName;
  } else if (CurrentSection == "accessory") {
    SelectedAccessoryColor = colorName;
    if (pm) pm->AccessoriesColor = colorName;
  } else if (CurrentSection == "scooter") {
    SelectedScooterColor = colorName;
    if (pm) pm->ScooterColor = colorName;
  }
  // Runs on a refresh as well, so changing the section also saves the profile.
  if (pm) pm->Save();
  // Both are needed: the first draws the accessories in their colour, the second tints the rider
  // and the scooter.
  RefreshPreviewAccessories();
  RefreshPreview();
}

void ShopManager::ChangeSection(const std::string& ChangeToSection) {
  // A tap on the section already shown skips the tints but still plays the sound and refreshes the
  // mark.
  if (ChangeToSection != CurrentSection) {
    GameManager* gm = hub();
    for (size_t i = 0; i < std::size(kSections); ++i) {
      tv::ImageWidget* tab = gm && gm->ShopCanvas ? ImageOf(gm->ShopCanvas->find(kTabPaths[i])) : nullptr;
      if (!tab) continue;
      tv::Color tint = kTabTint;
      // The chosen tab is opaque (255/255 = 1) and the others are faded (150/255, about 0.59).
      tint.a = (ChangeToSection == kSections[i] ? 255 : 150) / 255.0f;
      tab->color = tint;
    }
  }
  play("UISFX");
  // Must come before the refresh, which reads it to pick the colour. The other way round, the grid
  // would keep marking the old section's colour.
  CurrentSection = ChangeToSection;
  RefreshSelectedColor();
}

void ShopManager::RefreshSelectedColor() {
  // Any section other than "accessory" and "scooter" falls back to the rider's colour.
  const std::string& colour = CurrentSection == "accessory" ? SelectedAccessoryColor
                              : CurrentSection == "scooter" ? SelectedScooterColor
                                                            : SelectedCharacterColor;
  // The reference names the same member that SelectColor assigns to, so that step is a
  // self-assignment and leaves the text unchanged.
  SelectColor(colour, true);
}

void ShopManager::RefreshPreview() {
  GameManager* gm = hub();
  const tv::Color body = Colors::GetColor(SelectedCharacterColor).to_color();
  const tv::Color scooter = Colors::GetColor(SelectedScooterColor).to_color();
  if (tv::ImageWidget* head = ImageOf(HeadPreview)) {
    // The head has a tint of its own instead of the plain body colour, which is why it is kept
    // apart from BodyPreviewParts.
    head->color = Colors::HeadTint(SelectedCharacterColor);
    if (gm) head->sprite = gm->CurrentHead();
  }
  if (tv::ImageWidget* torso = ImageOf(CharacterPreview)) torso->color = body;
  for (tv::ImageWidget* part : BodyPreviewParts) part->color = body;
  // The scooter of the level being played, as the rider will ride it.
  int s = 0;
  // A scooter name not in the catalogue gives a negative index, which is raised to 0: the first
  // scooter. With no level the index stays 0 as well.
  if (gm && gm->_lm) s = std::max(0, Scooters::GetScooterIndexByName(gm->_lm->Scooter));
  if (tv::ImageWidget* frame = ImageOf(ScooterPreview)) {
    frame->color = scooter;
    if (gm && static_cast<size_t>(s) < gm->ScootersFrames.size())
      frame->sprite = gm->ScootersFrames[s].Sprite;
    // The handle may hang under the frame's picture. A handle placed elsewhere gets its colour in
    // the loop below, if it is among ScooterPreviewParts.
    if (tv::ImageWidget* handle = ImageOf(ScooterPreview->find_child("ScooterHandle")))
      handle->color = scooter;
  }
  for (tv::ImageWidget* part : ScooterPreviewParts) {
    part->color = scooter;
    // All parts take the colour, but only those with "Wheel" in their name take the wheel's
    // picture; a handle in the list keeps its own.
    if (gm && static_cast<size_t>(s) < gm->ScootersWheels.size() &&
        part->node().name().find("Wheel") != std::string::npos)
      part->sprite = gm->ScootersWheels[s].Sprite;
  }
}

void ShopManager::SpawnAccessories() {
  if (!AccessoriesContent || !AccessoryEntryTemplate) return;
  if (!AccessoriesLoaded()) LoadAccessories();
  GameManager* gm = hub();
  tv::Weak<ShopManager> self(this);
  for (size_t i = 0; i < Accessories::AccessoriesInfo.size(); ++i) {
    const AccessoryInfo& info = Accessories::AccessoriesInfo[i];
    tv::Node& entry = AccessoryEntryTemplate(*AccessoriesContent, std::string(info.Name));
    if (entry.child_count() > 0)
      if (auto* picture = entry.child(0).get<tv::ImageWidget>(); picture && gm)
        picture->sprite = gm->GetAccessorySprite(info.Name);
    // Three states come out of two flags: locked shows "Locked", unlocked but not collected shows
    // "Uncollected", and collected shows neither.
    const bool unlocked = Flag(AccessoriesUnlockedData, i);
    ShowChild(entry, "Locked", !unlocked);
    ShowChild(entry, "Uncollected", unlocked && !Flag(AccessoriesCollectedData, i));
    const int index = static_cast<int>(i);
    if (tv::Button* button = ui::ButtonOf(entry))
      button->on_click.connect([self, index] {
        if (ShopManager* shop = self.get()) shop->SelectAccessory(index, false);
      });
  }
  PlayerManager* pm = gm ? gm->_pm : nullptr;
  if (!pm) return;
  // Runs after the grid is complete, because putting accessories on marks their entries.
  for (size_t i = 0; i < pm->PlayerAccessories.size() && i < Accessories::AccessoriesInfo.size(); ++i)
    if (pm->PlayerAccessories[i]) {
      // One call rebuilds the whole worn set.
      SelectAccessory(static_cast<int>(i), true);
      break;
    }
}

void ShopManager::SelectAccessory(int accessoryIndex, bool firstTime) {
  const auto& catalogue = Accessories::AccessoriesInfo;
  if (accessoryIndex < 0 || static_cast<size_t>(accessoryIndex) >= catalogue.size()) return;
  if (!AccessoriesLoaded()) LoadAccessories();
  const size_t tapped = static_cast<size_t>(accessoryIndex);
  if (!Flag(AccessoriesUnlockedData, tapped)) {
    if (!firstTime) {
      play("DeniedSFX");
      // Say how it is won, instead of a tap that does nothing.
      if (tv::TextWidget* note = accessories_note()) note->text = WhereToWin(accessoryIndex);
    }
    return;
  }
  // This tap only collects. The accessory is not put on until it is tapped again.
  if (!Flag(AccessoriesCollectedData, tapped)) {
    if (!firstTime) CollectByAdvert();
    return;
  }
  if (!firstTime) play("UISFX");
  GameManager* gm = hub();
  PlayerManager* pm = gm ? gm->_pm : nullptr;
  if (!pm) return;
  std::vector<bool>& worn = pm->PlayerAccessories;
  // The loop below writes by catalogue index, so the worn list must have the catalogue's length;
  // added entries start as not worn.
  worn.resize(catalogue.size(), false);
  const std::string_view type = catalogue[tapped].Type;
  const bool was_shown = std::find(SelectedAccessories.begin(), SelectedAccessories.end(), accessoryIndex) !=
                         SelectedAccessories.end();
  bool taken_off = false;
  // At most one accessory of the tapped type stays on, and other types are untouched. With 2 and 5
  // both hats and 2 worn, tapping 5 clears worn[2] and sets worn[5]; tapping 5 again clears
  // worn[5].
  for (size_t i = 0; i < catalogue.size(); ++i) {
    if (i == tapped) {
      if (!worn[i]) {
        // Only a real tap on an accessory already shown as worn takes it off. While the grid is
        // being built the same call must leave it on.
        worn[i] = true;
      } else if (!firstTime && was_shown) {
        worn[i] = false;
        taken_off = true;
      }
    } else if (catalogue[i].Type == type) {
      worn[i] = false;
    }
  }
  pm->Save();
  SelectedAccessories.clear();
  // Refills the list from the worn flags without the tapped type, so the tapped accessory is added
  // by the next line alone and cannot appear twice.
  SelectAllButType(type);
  if (!taken_off) SelectedAccessories.push_back(accessoryIndex);
  mark_selected_accessories();

  if (gm) {
    if (!taken_off && catalogue[tapped].RemoveHair) {
      gm->RemoveHair = true;
    } else {
      // When the tapped accessory does not hide the hair or has come off, another worn one may
      // still hide it, so the whole set is asked.
      gm->RemoveHair =
          std::any_of(SelectedAccessories.begin(), SelectedAccessories.end(),
                      [&catalogue](int i) { return catalogue[static_cast<size_t>(i)].RemoveHair; });
    }
  }
  RefreshPreviewAccessories();
}

void ShopManager::SelectAllButType(std::string_view type) {
  GameManager* gm = hub();
  PlayerManager* pm = gm ? gm->_pm : nullptr;
  if (!pm) return;
  const auto& catalogue = Accessories::AccessoriesInfo;
  for (size_t i = 0; i < catalogue.size() && i < pm->PlayerAccessories.size(); ++i) {
    if (!pm->PlayerAccessories[i] || catalogue[i].Type == type) continue;
    SelectedAccessories.push_back(static_cast<int>(i));
    if (AccessoriesContent && i < AccessoriesContent->child_count())
      ShowChild(AccessoriesContent->child(i), "Selected", true);
  }
}

// Visits every entry, not just the selected ones, so that the mark of an accessory just taken off
// disappears.
void ShopManager::mark_selected_accessories() {
  if (!AccessoriesContent) return;
  for (size_t i = 0; i < AccessoriesContent->child_count(); ++i) {
    bool on = std::find(SelectedAccessories.begin(), SelectedAccessories.end(), static_cast<int>(i)) !=
              SelectedAccessories.end();
    ShowChild(AccessoriesContent->child(i), "Selected", on);
  }
}

void ShopManager::RefreshPreviewAccessories() {
  GameManager* gm = hub();
  const auto& catalogue = Accessories::AccessoriesInfo;
  // The higher SortOrder comes first, and the boxes below are added in that order: 1, 3, 2 becomes
  // 3, 2, 1. Being stable, the sort keeps equal ones in their present order.
  std::stable_sort(SelectedAccessories.begin(), SelectedAccessories.end(), [&catalogue](int a, int b) {
    return catalogue[static_cast<size_t>(a)].SortOrder > catalogue[static_cast<size_t>(b)].SortOrder;
  });
  if (AccessoriesPreview) {
    // Hidden at once, so that the frame shows only the new set; freed at the frame's end.
    for (const auto& child : AccessoriesPreview->children()) {
      child->set_active(false);
      engine().destroy(*child);
    }
    const tv::Color tint = Colors::GetColor(SelectedAccessoryColor).to_color();
    for (int i : SelectedAccessories) {
      const AccessoryInfo& info = catalogue[static_cast<size_t>(i)];
      // An accessory the screen gave no place for stays worn and selected, but is not drawn.
      if (static_cast<size_t>(i) >= AccessoryPreviewPlaces.size()) continue;
      const PreviewPlace& place = AccessoryPreviewPlaces[static_cast<size_t>(i)];
      // The anchor at one half in both directions is the layer's centre, which is where the
      // place's own centre is measured from.
      tv::Node& n =
          ui::Box(*AccessoriesPreview, std::string(info.Name), {{0.5f, 0.5f}, place.centre, place.size});
      n.set_local_rotation(place.angle);
      ui::AddImage(n, gm ? gm->GetAccessorySprite(info.Name) : std::string(info.Name), tint);
    }
  }
  // Outside the block above, so the head is refreshed even when the screen has no layer for
  // accessories.
  if (tv::ImageWidget* head = ImageOf(HeadPreview); head && gm) head->sprite = gm->CurrentHead();
}

}  // namespace tolvane
