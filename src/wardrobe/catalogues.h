#pragma once
// The fixed catalogues of colours, accessories and scooters. Saved flag arrays are indexed by
// catalogue position, so the order of every table is part of the save format.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/math.h"

namespace tolvane {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  constexpr bool operator==(const Rgba8&) const = default;
  tv::Color to_color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

struct ColorInfo {
  std::string_view ColorName;
  Rgba8 Color;
};

struct Vec3f {
  float x = 0, y = 0, z = 0;
};

struct AccessoryInfo {
  std::string_view Name;
  std::string_view Type;
  int IconSize = 80;
  float PrevSize = 218.75f;
  int SortOrder = 0;
  std::string_view SpawnOn;
  int SpawnRot = 0;
  tv::Vec2 ShopSpawnPos;
  Vec3f GameSpawnPos;
  bool RemoveHair = false;
  bool ShowInLb = false;
};

struct ScooterInfo {
  std::string_view Name;
  int Speed = 0;
};

class Colors {
 public:
  static const std::array<ColorInfo, 20> ColorsInfo;
  // Fully transparent black for a name that is not a colour.
  static Rgba8 GetColor(std::string_view colorName);
  static int GetColorIndexByName(std::string_view colorName);
  // The tint of a head picture for a body colour. The head pictures are drawn in their own colours
  // (skin, hair, eyes) and hold nothing in the rider's colour, so every body colour leaves them as
  // drawn: a blue or green rider keeps the same skin as a red one.
  static tv::Color HeadTint(std::string_view colorName);
};

class Accessories {
 public:
  static const std::array<AccessoryInfo, 17> AccessoriesInfo;
  static int GetIndexByName(std::string_view accessoryName);
  static std::optional<std::string_view> GetTypeByName(std::string_view accessoryName);
  // The rotation an accessory gets in the level: its z, unless that is exactly -1.
  static float LevelRotation(const AccessoryInfo& info);
  // The uniform scale in the level: 2.1875 for the full-size pictures, else 1.
  static float LevelScale(const AccessoryInfo& info);
};

class Scooters {
 public:
  static const std::array<ScooterInfo, 3> ScootersInfo;
  static int GetScooterIndexByName(std::string_view scooterName);
};

}  // namespace tolvane
