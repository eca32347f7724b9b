#pragma once
// The wardrobe on the hub: which colours the player owns and which accessories have dropped
// (unlocked) and may be worn (collected), their two save files, the four wardrobe achievements, and
// the shop screen that shows them: a grid of colours in three sections (rider, accessories,
// scooter), a grid of accessories and a live preview of the rider wearing the choices.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"
#include "wardrobe/rider_preview.h"

namespace tv {
class TextWidget;
class ImageWidget;
class Node;
}  // namespace tv

namespace tolvane {

class GameManager;

class ShopManager : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  // Indexed by the colour and accessory catalogues; empty until loaded.
  std::vector<bool> ColorsData;
  std::vector<bool> AccessoriesUnlockedData;
  std::vector<bool> AccessoriesCollectedData;

  // The shop screen's state: the colour section shown ("character", "accessory" or "scooter"),
  // the colours marked in each section and the accessories shown as worn.
  std::string CurrentSection;
  std::string SelectedCharacterColor, SelectedAccessoryColor, SelectedScooterColor;
  std::vector<int> SelectedAccessories;
  // One entry of each grid under the grid's content, named after its colour or accessory.
  std::function<tv::Node&(tv::Node&content, std::string name)> ColorEntryTemplate, AccessoryEntryTemplate;
  // The shop's grids and previews, found when the screen is first built.
  tv::Node* ColorsContent = nullptr;
  tv::Node* AccessoriesContent = nullptr;
  tv::Node* HeadPreview = nullptr;
  tv::Node* CharacterPreview = nullptr;
  tv::Node* ScooterPreview = nullptr;
  // Set by the screen: the rider's other pictures (limbs in the body's colour; wheels in the
  // scooter's), the layer the worn accessories are drawn on (over the whole rider, as in a level)
  // and where each accessory sits on it.
  std::vector<tv::ImageWidget*> BodyPreviewParts, ScooterPreviewParts;
  tv::Node* AccessoriesPreview = nullptr;
  std::vector<PreviewPlace> AccessoryPreviewPlaces;
  // The screen has been built once.
  bool ShopOpened = false;
  // The note under the accessories as the screen was built; a tap on a locked one replaces it.
  std::string AccessoriesNoteText;

  // Each time the shop screen is shown: builds it the first time, collects what needs no advert,
  // checks the achievements and redraws the preview.
  void OpenShop();
  // Which level's reward chest gives the accessory, as the shop tells the player.
  std::string WhereToWin(int accessoryIndex) const;
  // The section tabs: "character", "accessory" or "scooter".
  void ChangeSection(const std::string& ChangeToSection);
  // A colour entry tapped (fromRefresh false) or the section redrawn (true).
  void SelectColor(const std::string& colorName, bool fromRefresh);
  // An accessory entry tapped (firstTime false) or the grid being built (true).
  void SelectAccessory(int accessoryIndex, bool firstTime);
  void SpawnColors();
  void SpawnAccessories();
  void RefreshPreview();
  void RefreshPreviewAccessories();
  void RefreshSelectedColor();

  void on_create() override;

  // "/ColorsData.qz", or only the hub's default rider and scooter colours when it is absent
  // (nothing is written then).
  void LoadColors();
  void SaveColors();
  // "/AccessoriesData.qz", or nothing unlocked or collected when it is absent.
  void LoadAccessories();
  void SaveAccessories();
  bool ColorsLoaded() const { return !ColorsData.empty(); }
  bool AccessoriesLoaded() const { return !AccessoriesUnlockedData.empty(); }

  // Every unlocked accessory becomes collected (and loses its "Uncollected" mark in the grid once
  // the grid exists); then the accessories are saved.
  void CollectAllUnlockedAccessories();
  // Reports the wardrobe achievements earned and not yet reported, when the player is signed in to
  // the platform game service.
  void CheckAchievements();

  // Each time the shop opens: with adverts off on this platform or no rewarded advert ready,
  // every unlocked accessory is collected without one.
  void CollectIfNoAdvert();
  // A tap on an uncollected accessory: a rewarded advert collects every unlocked accessory once it
  // has been watched to the end. With no advert to show they are collected at once.
  void CollectByAdvert();
  // Waits for a rewarded advert watched to the end, then collects, checks and saves.
  tv::Routine WaitTillWatchesAd();

 private:
  GameManager* hub() const;
  // Adds every worn accessory of another type than `type` to SelectedAccessories and marks it.
  void SelectAllButType(std::string_view type);
  void play(std::string_view effect) const;
  void mark_selected_accessories();
  tv::TextWidget* accessories_note() const;
};

}  // namespace tolvane
