/*
 * Builds the table of house players' results and makes it reachable through a static pointer.
 * Names, scores and times are constants, while avatars come from the GameManager, so on_start()
 * fills the table; before that, AllLevelsAllPlayers has no levels to index unless Build() was
 * called. One slot number selects a player's name, result column and avatar, so the three orders
 * must agree.
 */
#include "online/vantle_players.h"

#include "hub/game_manager.h"
#include "platform/log.h"

namespace tolvane {

// Null until a component is created and again after the current one is destroyed, so users must
// check it.
VantlePlayers* VantlePlayers::instance = nullptr;

// Reordering the names means reordering the columns of kTable and the hub's avatars too.
const std::array<const char*, VantlePlayers::kSlots> VantlePlayers::kNames = {
    "Kelvo", "Tarrin", "Pelric", "Yovan", "Meskin", "Rulka", "Ivetta", "Lunessa"};

namespace {

// Holds plain numbers only, so the whole table can be constexpr; names and avatars are joined to
// it in Build(). For example, row 0, column 2 is {55, 3.71f}: on the first level slot 2, "Pelric",
// has score 55 and time 3.71.
struct Result {
  std::int32_t score;
  float time;
};

// Best score and time of each house player (columns in slot order) on each level (rows).
// clang-format off
constexpr Result kTable[VantlePlayers::kLevels][VantlePlayers::kSlots] = {
    {{33, 3.92f}, {20, 5.03f}, {55, 3.71f}, {22, 4.20f}, {16, 3.99f}, {1, 4.45f}, {5, 4.17f}, {0, 7.18f}},
    {{0, 4.05f}, {3, 3.76f}, {16, 3.89f}, {0, 4.49f}, {6, 4.14f}, {19, 3.95f}, {0, 5.62f}, {0, 5.54f}},
    {{50, 4.75f}, {50, 4.71f}, {50, 4.86f}, {50, 4.79f}, {50, 4.77f}, {50, 4.80f}, {50, 4.85f}, {50, 5.04f}},
    {{0, 3.06f}, {0, 3.06f}, {0, 3.07f}, {0, 3.02f}, {0, 3.07f}, {0, 3.09f}, {0, 3.05f}, {0, 3.04f}},
    {{30, 4.60f}, {16, 4.69f}, {53, 3.81f}, {17, 5.63f}, {28, 6.27f}, {44, 4.64f}, {10, 5.34f}, {50, 4.86f}},
    {{0, 5.36f}, {13, 7.58f}, {41, 5.14f}, {5, 6.34f}, {0, 6.62f}, {0, 5.24f}, {0, 5.73f}, {50, 8.50f}},
    {{0, 9.11f}, {23, 13.81f}, {17, 12.37f}, {9, 8.95f}, {0, 17.09f}, {0, 10.35f}, {17, 13.49f}, {0, 10.94f}},
    {{0, 5.67f}, {0, 4.54f}, {33, 5.65f}, {54, 8.31f}, {0, 6.30f}, {0, 4.99f}, {0, 5.88f}, {0, 9.70f}},
    {{0, 8.08f}, {0, 9.02f}, {10, 6.50f}, {50, 6.80f}, {0, 7.30f}, {0, 7.20f}, {0, 6.14f}, {0, 7.65f}},
    {{0, 5.33f}, {0, 3.45f}, {0, 4.58f}, {0, 3.54f}, {0, 3.44f}, {0, 3.74f}, {0, 3.35f}, {0, 3.43f}},
    {{0, 6.32f}, {2, 10.03f}, {12, 6.33f}, {19, 6.01f}, {0, 8.24f}, {6, 7.73f}, {0, 7.05f}, {0, 7.58f}},
    {{0, 4.34f}, {2, 4.71f}, {2, 4.19f}, {51, 4.44f}, {0, 5.02f}, {0, 4.84f}, {0, 4.99f}, {0, 5.26f}},
    {{16, 13.55f}, {5, 15.84f}, {36, 15.55f}, {21, 17.98f}, {1, 17.35f}, {17, 20.25f}, {41, 18.31f}, {18, 16.38f}},
    {{19, 3.83f}, {16, 3.78f}, {0, 3.74f}, {0, 4.01f}, {0, 4.67f}, {6, 4.70f}, {5, 3.79f}, {0, 3.72f}},
    {{50, 7.86f}, {32, 7.61f}, {0, 6.36f}, {26, 6.79f}, {12, 6.29f}, {20, 8.82f}, {0, 8.06f}, {0, 7.10f}},
    {{0, 4.60f}, {0, 3.61f}, {10, 2.60f}, {0, 2.75f}, {0, 6.37f}, {10, 2.87f}, {0, 4.58f}, {0, 3.61f}},
    {{0, 4.63f}, {0, 4.06f}, {0, 4.91f}, {0, 4.67f}, {3, 3.92f}, {6, 4.99f}, {17, 5.49f}, {0, 4.69f}},
    {{3, 5.02f}, {20, 4.63f}, {15, 2.82f}, {8, 4.58f}, {0, 5.69f}, {0, 2.22f}, {0, 5.11f}, {20, 2.34f}},
    {{11, 6.63f}, {23, 4.29f}, {0, 5.88f}, {4, 5.03f}, {0, 5.93f}, {0, 9.58f}, {0, 7.54f}, {0, 8.05f}},
    {{0, 5.93f}, {1, 5.62f}, {12, 6.52f}, {10, 7.41f}, {0, 7.95f}, {5, 5.06f}, {0, 5.77f}, {0, 7.08f}},
    {{37, 5.59f}, {5, 7.18f}, {21, 6.50f}, {38, 5.89f}, {50, 6.31f}, {0, 6.22f}, {83, 6.35f}, {82, 5.76f}},
    {{0, 8.49f}, {5, 8.96f}, {2, 9.78f}, {31, 10.24f}, {0, 9.55f}, {0, 8.38f}, {25, 8.34f}, {0, 10.15f}},
    {{17, 7.20f}, {8, 8.12f}, {72, 8.07f}, {0, 7.91f}, {40, 17.87f}, {0, 7.10f}, {3, 8.48f}, {0, 9.79f}},
    {{0, 3.56f}, {7, 3.80f}, {0, 3.79f}, {20, 3.34f}, {0, 6.99f}, {0, 4.07f}, {7, 3.58f}, {0, 3.96f}},
    {{9, 11.33f}, {5, 12.29f}, {18, 9.68f}, {13, 9.77f}, {4, 16.66f}, {0, 10.08f}, {23, 8.89f}, {7, 12.57f}},
    {{50, 11.00f}, {0, 9.75f}, {50, 12.02f}, {50, 14.16f}, {50, 13.49f}, {0, 15.15f}, {50, 12.84f}, {50, 10.09f}},
    {{83, 13.74f}, {7, 14.39f}, {16, 13.05f}, {26, 14.34f}, {69, 14.89f}, {0, 15.56f}, {80, 17.46f}, {0, 16.54f}},
    {{20, 3.58f}, {50, 5.18f}, {10, 4.94f}, {52, 5.21f}, {79, 5.41f}, {30, 3.85f}, {10, 6.32f}, {0, 5.29f}},
    {{51, 6.72f}, {16, 6.92f}, {50, 7.34f}, {16, 7.42f}, {10, 6.41f}, {23, 6.42f}, {0, 6.36f}, {50, 6.29f}},
    // The final level has no leaderboard.
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
};
// clang-format on

}  // namespace

void VantlePlayers::on_create() {
  instance = this;
  _gm = GameManager::gm;
}

// Both pointers are taken again, as the GameManager or the current instance may have changed since
// creation, and Build() needs the GameManager for the avatars.
void VantlePlayers::on_start() {
  instance = this;
  _gm = GameManager::gm;
  Build();
}

void VantlePlayers::on_destroy() {
  // If another component has become the instance meanwhile, its pointer must survive the end of
  // this one.
  if (instance == this) instance = nullptr;
}

void VantlePlayers::Build() {
  const std::vector<std::string> none;
  // Without a GameManager an empty list stands in, so the table is still complete in names and
  // results.
  const std::vector<std::string>& avatars = _gm ? _gm->Avatars : none;
  // A short list is only warned about: with 5 avatars, slots 5 to 7 get an empty sprite name on
  // every level.
  if (avatars.size() < kSlots)
    tv::warningf("House players: the hub has {} avatars of the {} needed", avatars.size(), kSlots);
  // All levels must exist before the loops index them; a repeated build starts again from blank
  // entries.
  AllLevelsAllPlayers.assign(kLevels, {});
  for (int level = 0; level < kLevels; ++level)
    for (int slot = 0; slot < kSlots; ++slot) {
      VantlePlayer& p = AllLevelsAllPlayers[level].AllLevelPlayers[slot];
      p.Name = kNames[slot];
      p.HighScore = kTable[level][slot].score;
      p.BestTime = kTable[level][slot].time;
      p.Avatar = slot < static_cast<int>(avatars.size()) ? avatars[slot] : std::string();
    }
}

}  // namespace tolvane
