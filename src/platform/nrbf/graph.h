#pragma once
// An object graph as the binary object format stores it: classes with typed members, objects,
// strings and single-dimensional arrays, with plain values (null, Boolean, Int32, Single) in
// their slots. Nodes live in one table and slots in another, so a graph of many small objects
// (a drawing's points) costs no allocation per object.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/nrbf/format.h"

namespace tv::nrbf {

// The declared type of a member or of an array's items.
struct TypeSpec {
  BinaryType kind = BinaryType::Object;
  Primitive primitive = Primitive::Int32;  // Primitive, PrimitiveArray
  std::string class_name;                  // SystemClass, Class (an array type is spelt "Line[]")
  std::string library;                     // Class: the library's recorded name

  static TypeSpec of(Primitive p) { return {BinaryType::Primitive, p, {}, {}}; }
  static TypeSpec string() { return {BinaryType::String, Primitive::Int32, {}, {}}; }
  static TypeSpec object() { return {BinaryType::Object, Primitive::Int32, {}, {}}; }
  static TypeSpec array_of(Primitive p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }
  // A class of a named library, or of the system library when `library` is empty.
  static TypeSpec class_type(std::string name, std::string library) {
    BinaryType kind = library.empty() ? BinaryType::SystemClass : BinaryType::Class;
    return {kind, Primitive::Int32, std::move(name), std::move(library)};
  }
  bool operator==(const TypeSpec&) const = default;
};

struct Member {
  std::string name;
  TypeSpec type;
  bool operator==(const Member&) const = default;
};

struct ClassInfo {
  std::string name;
  std::string library;  // empty: the system library
  std::vector<Member> members;
  // Structs and enumerations are written inside their parent, with a negative id.
  bool value_type = false;
};

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Int32, Single, Node };

  constexpr Value() = default;
  static constexpr Value boolean(bool b) { return {Kind::Boolean, b ? 1u : 0u}; }
  static constexpr Value int32(std::int32_t i) { return {Kind::Int32, static_cast<std::uint32_t>(i)}; }
  // Keeps every bit, NaN payloads included.
  static constexpr Value single(float f) { return {Kind::Single, std::bit_cast<std::uint32_t>(f)}; }
  static constexpr Value node(std::uint32_t index) { return {Kind::Node, index}; }

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_null() const { return kind_ == Kind::Null; }
  constexpr bool as_bool() const { return bits_ != 0; }
  constexpr std::int32_t as_int32() const { return static_cast<std::int32_t>(bits_); }
  constexpr float as_single() const { return std::bit_cast<float>(bits_); }
  constexpr std::uint32_t as_node() const { return bits_; }
  constexpr std::uint32_t bits() const { return bits_; }

 private:
  constexpr Value(Kind kind, std::uint32_t bits) : kind_(kind), bits_(bits) {}
  Kind kind_ = Kind::Null;
  std::uint32_t bits_ = 0;
};

struct Node {
  // A StructArray holds structs whose members are all primitive (the points of a line) in
  // place: item after item, each its members' values, with no node of their own.
  enum class Kind : std::uint8_t { String, Object, Array, StructArray };
  Kind kind = Kind::Object;
  std::uint32_t type = 0;   // String: index in strings; Object, StructArray: in classes; Array: in item_types
  std::uint32_t first = 0;  // the first slot in values
  std::uint32_t count = 0;  // Object: members; Array, StructArray: items
  std::uint32_t offset = 0;  // where the reader found the record (for messages)
};

struct Graph {
  std::vector<ClassInfo> classes;
  std::vector<TypeSpec> item_types;
  std::vector<std::string> strings;
  std::vector<Node> nodes;
  std::vector<Value> values;
  Value root;

  std::uint32_t add_class(ClassInfo info);
  std::uint32_t add_item_type(TypeSpec type);
  Value add_string(std::string text);
  // An object of a class, its slots null until set.
  Value add_object(std::uint32_t class_index);
  // An array of `count` null slots until set (a null primitive item is written as 0).
  Value add_array(std::uint32_t item_type, std::uint32_t count);
  // An array of `count` structs of a class with only primitive members; item i's member m is
  // slot i * members + m.
  Value add_struct_array(std::uint32_t class_index, std::uint32_t count);
  void set(Value node, std::uint32_t slot, Value v) { values[nodes[node.as_node()].first + slot] = v; }

  const Node& node(Value v) const { return nodes[v.as_node()]; }
  std::size_t slot_count(const Node& n) const {
    return n.kind == Node::Kind::StructArray ? std::size_t{n.count} * classes[n.type].members.size()
                                             : n.count;
  }
  std::span<const Value> slots(const Node& n) const { return {values.data() + n.first, slot_count(n)}; }
  const std::string& text(const Node& n) const { return strings[n.type]; }
  const ClassInfo& class_of(const Node& n) const { return classes[n.type]; }  // Object, StructArray
  const TypeSpec& item_type(const Node& n) const { return item_types[n.type]; }
};

}  // namespace tv::nrbf
