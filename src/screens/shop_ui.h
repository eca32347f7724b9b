#pragma once
// The shop screen's node tree (ShopCanvas) and its two grid entries. What a tap does is the shop's
// (ShopManager); these lay the screen out and name the nodes the shop looks up:
//   "LeftSide"/"ColorSections"/"CharacterColors", "AccessoryColors", "ScooterColors"  the tabs
//   "LeftSide"/"ColorsMenu"/"ColorsList"/"Content"                                  the colours
//   "RightSide"/"AccessoriesMenu"/"AccessoriesList"/"Content"                       the accessories
//   "Middle"/"Mask"/"HeadPreview", "CharacterPreview", "ScooterPreview"/"ScooterHandle"
#include <string>

#include "platform/node.h"

namespace tolvane {

// The screen under the hub, hidden; it also hands the shop its entry templates and preview parts.
tv::Node& BuildShop(tv::Node& hub);

// A colour entry: the swatch first, then "Locked" and "Selected" (both hidden).
tv::Node& BuildShopColorEntry(tv::Node& content, std::string name);
// An accessory entry: the picture first, then "Locked", "Uncollected" and "Selected" (hidden).
tv::Node& BuildShopAccessoryEntry(tv::Node& content, std::string name);

}  // namespace tolvane
