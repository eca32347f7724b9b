#pragma once
// The wardrobe's ownership data on the hub: which colours the player owns and which accessories
// have dropped (unlocked) and may be worn (collected), their two save files, and the four wardrobe
// achievements. The shop screen that shows and changes them builds on this class.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Node;
}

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
  // The shop's grids and previews, found when the screen is first built.
  tv::Node* ColorsContent = nullptr;
  tv::Node* AccessoriesContent = nullptr;
  tv::Node* HeadPreview = nullptr;
  tv::Node* CharacterPreview = nullptr;
  tv::Node* ScooterPreview = nullptr;
  // The screen has been built once.
  bool ShopOpened = false;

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
};

}  // namespace tolvane
