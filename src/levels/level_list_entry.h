#pragma once
// The level list of the level menu: the template of one entry and the list that holds them.
//
// An entry is a card with a button and the children the level catalogue sets up:
//   "LockedOverlay1"                 the lock while no unlocking level is completed
//   "LockedOverlay2"                 the advert lock
//   "LeftSide"/"LevelNr"             the level number
//   "LeftSide"/"ActiveStars"         three stars, all hidden
//   "BackgroundRight"/"Background"   the level's colour
//   "RightSide"/"ScoreHolder"/"Score", "RightSide"/"TimeHolder"/"Time"
//   "RightSide"/"TheEnd"             shown in place of score and time for the final level (hidden)
#include <string>

#include "platform/math.h"
#include "platform/node.h"

namespace tolvane {

// Cell size and spacing of the list, in interface units.
inline constexpr tv::Vec2 kLevelEntrySize{460, 150};
inline constexpr tv::Vec2 kLevelEntrySpacing{30, 26};
inline constexpr int kLevelListColumns = 3;
// Rows in view: a part of the next row shows that the list scrolls.
inline constexpr float kLevelListRows = 4.4f;

// The trigger of an entry's animator that shakes it (a press on a locked entry).
inline constexpr const char* kLockedShake = "Locked";

// One entry under `content`, named `name`: no lock shown, no star lit, score and time empty. Its
// "LockedOverlay1" is a button too, and "LockedOverlay1"/"Cover"/"Hint" a text hidden at first.
tv::Node& BuildLevelListEntry(tv::Node& content, std::string name);

// Lays the entries of the list's content ("LevelsList"/"Content") out in rows of kLevelListColumns
// from the top, sized to the view, with the current level's row brought into view each time the
// list opens, and makes its parent scroll it vertically. Nothing is added twice.
void PrepareLevelList(tv::Node& content);

}  // namespace tolvane
