#pragma once
// The save records, each described once: the class the files record, and its members in
// declaration order, each with its recorded name and the field it fills. The binary form
// (save_files.cpp) and the JSON form (save_files_json.cpp) are both walks of these tables.
//
// A member's wire type follows from its field's type:
//   std::int32_t, float, bool               Int32, Single, Boolean
//   std::optional<std::string>              String, or null
//   Flags                                   array of Boolean, or null
//   a described enumeration                 an object of its class (kEnumerationMember)
//   optional<vector<optional<R>>>           array of the class R, or null; items may be null
//   optional<vector<R>>, R a struct         array of the struct R, or null
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/save_files.h"
#include "platform/math.h"

namespace tolvane::save_records {

template <class R, class T>
struct Field {
  using type = T;
  const char* name;
  T R::*member;
};
template <class R, class T>
Field(const char*, T R::*) -> Field<R, T>;

// What a record has unless its description says otherwise.
struct Defaults {
  // When set, the class is named by this setting (and `class_name` is nullptr), and reading
  // accepts any name.
  static constexpr std::string SaveNames::*named = nullptr;
  static constexpr std::string SaveNames::*library = &SaveNames::code_library;
  // Structs are written in place inside their parent (an array of them item after item).
  static constexpr bool is_struct = false;
  static constexpr const char* many = nullptr;  // for messages, when the record comes in arrays
};

template <class R>
struct Described {};

template <>
struct Described<LevelData> : Defaults {
  static constexpr const char* class_name = "LevelData";
  static constexpr const char* what = "a LevelData";
  static constexpr const char* many = "an array of LevelData";
  static constexpr std::tuple fields{
      Field{"BestScore", &LevelData::BestScore},
      Field{"BestTime", &LevelData::BestTime},
      Field{"Completed", &LevelData::Completed},
      Field{"Unlocked", &LevelData::Unlocked},
      Field{"ConfirmedPickups", &LevelData::ConfirmedPickups},
      Field{"LevelLines", &LevelData::LevelLines},
      Field{"MaterialInfo", &LevelData::MaterialInfo},
      Field{"ColorsInfo", &LevelData::ColorsInfo},
  };
};

template <>
struct Described<Line> : Defaults {
  static constexpr const char* class_name = "Line";
  static constexpr const char* what = "a Line";
  static constexpr const char* many = "an array of Line";
  static constexpr std::tuple fields{
      Field{"LinePositions", &Line::LinePositions},
      Field{"Distance", &Line::Distance},
  };
};

template <>
struct Described<tv::Vec2> : Defaults {
  static constexpr const char* class_name = nullptr;
  static constexpr std::string SaveNames::*named = &SaveNames::vector_class;
  static constexpr std::string SaveNames::*library = &SaveNames::vector_library;
  static constexpr bool is_struct = true;
  static constexpr const char* what = "a 2D vector (x, y: Single)";
  static constexpr const char* many = "an array of 2D vectors";
  static constexpr std::tuple fields{
      Field{"x", &tv::Vec2::x},
      Field{"y", &tv::Vec2::y},
  };
};

template <>
struct Described<AccessorySave> : Defaults {
  static constexpr const char* class_name = "AccessorySave";
  static constexpr const char* what = "an AccessorySave";
  static constexpr std::tuple fields{
      Field{"AccessoriesUnlockedData", &AccessorySave::AccessoriesUnlockedData},
      Field{"AccessoriesCollectedData", &AccessorySave::AccessoriesCollectedData},
  };
};

template <>
struct Described<PlayerData> : Defaults {
  static constexpr const char* class_name = "PlayerData";
  static constexpr const char* what = "a PlayerData";
  static constexpr std::tuple fields{
      Field{"PlayerName", &PlayerData::PlayerName},
      Field{"PlayerGender", &PlayerData::PlayerGender},
      Field{"PlayerColor", &PlayerData::PlayerColor},
      Field{"AccessoriesColor", &PlayerData::AccessoriesColor},
      Field{"ScooterColor", &PlayerData::ScooterColor},
      Field{"PlayerAccessories", &PlayerData::PlayerAccessories},
  };
};

// The format writes an enumeration as an object of its class with this one Int32 member.
inline constexpr const char* kEnumerationMember = "value__";

// An enumeration: its class, and the names its values have in the JSON form (other numbers
// are written as numbers).
template <>
struct Described<PlayerGender> : Defaults {
  static constexpr const char* class_name = "PlayerGender";
  static constexpr const char* what = "a PlayerGender";
  static constexpr std::pair<PlayerGender, const char*> names[] = {{PlayerGender::male, "male"},
                                                                   {PlayerGender::female, "female"}};
};

// ------------------------------------------------------------------------------------------
// Walking the descriptions.

template <class T>
concept Record = requires {
  Described<T>::fields;
};
template <class T>
concept Enumeration = std::is_enum_v<T> && requires {
  Described<T>::names;
};
template <class T>
concept StructRecord = Record<T> && Described<T>::is_struct;

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool kIsVector = false;
template <class T>
inline constexpr bool kIsVector<std::vector<T>> = true;
template <class T>
concept Scalar = std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> || std::is_same_v<T, bool>;

template <class T>
inline constexpr bool kIsStructVector = false;
template <StructRecord T>
inline constexpr bool kIsStructVector<std::vector<T>> = true;

template <Record R>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(Described<R>::fields)>;

// `f(field, index)` for each member in order.
template <Record R, class F>
void each_field(F&& f) {
  std::apply(
      [&](const auto&... field) {
        std::size_t i = 0;
        (f(field, i++), ...);
      },
      Described<R>::fields);
}

// As each_field, stopping at the first `f` that gives false; false then.
template <Record R, class F>
bool all_fields(F&& f) {
  return std::apply(
      [&](const auto&... field) {
        std::size_t i = 0;
        return (f(field, i++) && ...);
      },
      Described<R>::fields);
}

// The members' recorded names, in order.
template <Record R>
inline constexpr auto kNames =
    std::apply([](const auto&... field) { return std::array<const char*, sizeof...(field)>{field.name...}; },
               Described<R>::fields);

// A struct's members are written as raw values, so only scalars fit; every record is named.
template <Record R>
consteval bool well_formed() {
  bool ok = (Described<R>::class_name != nullptr) != (Described<R>::named != nullptr);
  if constexpr (Described<R>::is_struct)
    std::apply(
        [&](const auto&... field) {
          ok = ok && (Scalar<typename std::remove_cvref_t<decltype(field)>::type> && ...);
        },
        Described<R>::fields);
  return ok;
}
static_assert(well_formed<LevelData>() && well_formed<Line>() && well_formed<tv::Vec2>() &&
              well_formed<AccessorySave>() && well_formed<PlayerData>());
static_assert(std::is_same_v<std::underlying_type_t<PlayerGender>, std::int32_t>);

}  // namespace tolvane::save_records
