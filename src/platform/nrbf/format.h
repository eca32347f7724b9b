#pragma once
// The numbers of the binary object format [MS-NRBF]: record kinds, member type kinds and
// primitive types. Only what the game's save files use is named; the reader refuses the rest.
#include <cstdint>

namespace tv::nrbf {

enum class RecordType : std::uint8_t {
  SerializedStreamHeader = 0,
  ClassWithId = 1,
  SystemClassWithMembers = 2,
  ClassWithMembers = 3,
  SystemClassWithMembersAndTypes = 4,
  ClassWithMembersAndTypes = 5,
  BinaryObjectString = 6,
  BinaryArray = 7,
  MemberPrimitiveTyped = 8,
  MemberReference = 9,
  ObjectNull = 10,
  MessageEnd = 11,
  BinaryLibrary = 12,
  ObjectNullMultiple256 = 13,
  ObjectNullMultiple = 14,
  ArraySinglePrimitive = 15,
  ArraySingleObject = 16,
  ArraySingleString = 17,
};

// How a member's (or an array item's) type is declared.
enum class BinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

enum class Primitive : std::uint8_t {
  Boolean = 1,
  Int32 = 8,
  Single = 11,
};

// BinaryArray's shape byte; only single-dimensional arrays from 0 are supported.
inline constexpr std::uint8_t kSingleArray = 0;

}  // namespace tv::nrbf
