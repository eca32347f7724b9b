#pragma once
// The four save files of the persistent-data folder: their records, their binary form (the
// object graphs .NET's BinaryFormatter writes for these classes) and loading and saving them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/nrbf/result.h"
#include "platform/storage.h"

namespace tolvane {

// A stored flag array. Null (never set) is kept apart from empty.
using Flags = std::optional<std::vector<bool>>;

struct Line {
  std::optional<std::vector<tv::Vec2>> LinePositions;
  std::int32_t Distance = 0;  // material units the line used
  bool operator==(const Line&) const = default;
};

struct LevelData {
  std::int32_t BestScore = 0;
  float BestTime = 0.0f;  // 0 = none
  bool Completed = false;
  bool Unlocked = false;
  std::int32_t ConfirmedPickups = 0;
  // The format allows null lines; the game never writes them.
  std::optional<std::vector<std::optional<Line>>> LevelLines;
  Flags MaterialInfo;
  Flags ColorsInfo;  // never filled; written as null
  bool operator==(const LevelData&) const = default;
};

// Stored as the enumeration's Int32; any other number survives a load and a save.
enum class PlayerGender : std::int32_t { male = 0, female = 1 };

struct AccessorySave {
  Flags AccessoriesUnlockedData;
  Flags AccessoriesCollectedData;
  bool operator==(const AccessorySave&) const = default;
};

struct PlayerData {
  std::optional<std::string> PlayerName;
  tolvane::PlayerGender PlayerGender = tolvane::PlayerGender::male;
  std::optional<std::string> PlayerColor;
  std::optional<std::string> AccessoriesColor;
  std::optional<std::string> ScooterColor;
  Flags PlayerAccessories;
  bool operator==(const PlayerData&) const = default;
};

// "/LevelsData.qz": one entry per catalogue level, in catalogue order. A null entry (the game
// never writes one) is a level without saved progress.
using SavedLevels = std::vector<std::optional<LevelData>>;

// The names the files record for the game's code library, the 2D vector's library and the 2D
// vector class. Reading accepts any names.
struct SaveNames {
  std::string code_library = "GameCode, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
  std::string vector_library = "Vectors, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
  std::string vector_class = "Vector2";
};

inline constexpr std::string_view kLevelsFile = "/LevelsData.qz";
inline constexpr std::string_view kColorsFile = "/ColorsData.qz";
inline constexpr std::string_view kAccessoriesFile = "/AccessoriesData.qz";
inline constexpr std::string_view kPlayerFile = "/PlayerData.qz";
// The folder of the recorded runs (the replays and the ghost); progress, so a reset takes it too.
inline constexpr std::string_view kReplaysFolder = "replays";

// File contents. Decoding refuses, with the offset and the reason, anything that is not exactly
// this record: other classes, missing or extra members, other member types, shared objects.
std::string encode_levels(const SavedLevels& levels, const SaveNames& names = {});
std::string encode_colors(const std::vector<bool>& colors);
std::string encode_accessories(const AccessorySave& accessories, const SaveNames& names = {});
std::string encode_player(const PlayerData& player, const SaveNames& names = {});
tv::nrbf::Result<SavedLevels> decode_levels(std::string_view bytes);
tv::nrbf::Result<std::vector<bool>> decode_colors(std::string_view bytes);
tv::nrbf::Result<AccessorySave> decode_accessories(std::string_view bytes);
tv::nrbf::Result<PlayerData> decode_player(std::string_view bytes);

// Loading: nullopt when the file is absent, or when it cannot be read, in which case it is
// moved aside as "<name>.damaged" with one warning, and the game goes on as without it.
std::optional<SavedLevels> load_levels(const tv::DataFolder& folder);
std::optional<std::vector<bool>> load_colors(const tv::DataFolder& folder);
std::optional<AccessorySave> load_accessories(const tv::DataFolder& folder);
std::optional<PlayerData> load_player(const tv::DataFolder& folder);

// Saving replaces the whole file atomically; false (with a warning) when it cannot be written,
// and the old file is then untouched. The records are taken as a snapshot: with the data folder's
// writer thread, true means handed over, and the file is encoded and written there.
bool save_levels(const tv::DataFolder& folder, SavedLevels levels, const SaveNames& names = {});
bool save_colors(const tv::DataFolder& folder, std::vector<bool> colors);
bool save_accessories(const tv::DataFolder& folder, AccessorySave accessories, const SaveNames& names = {});
bool save_player(const tv::DataFolder& folder, PlayerData player, const SaveNames& names = {});

// A stored flag array fitted to its catalogue's length: the flags it has, false beyond them;
// null gives all false. (After a catalogue change the stored arrays may be shorter or longer.)
std::vector<bool> fit_flags(const Flags& flags, std::size_t catalogue_length);

}  // namespace tolvane
