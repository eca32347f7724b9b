/*
 * Converts the save records to and from .NET binary-format graphs, and loads and saves them
 * through a data folder. For writing, a Builder turns one record into a Graph and nrbf::write
 * turns that into bytes. For reading, nrbf::read gives a Graph, and a Decoder checks its shape
 * against the schemas before copying values out. The two halves share no state but must agree on
 * class names, member names and member types. Loading treats bytes that fail this check as a
 * damaged file and moves it aside, while saving hands the folder a closure that encodes later.
 */
#include "hub/save_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/nrbf/reader.h"
#include "platform/nrbf/writer.h"

namespace tolvane {

using tv::nrbf::BinaryType;
using tv::nrbf::ClassInfo;
using tv::nrbf::Error;
using tv::nrbf::Graph;
using tv::nrbf::Node;
using tv::nrbf::Primitive;
using tv::nrbf::Result;
using tv::nrbf::TypeSpec;
using tv::nrbf::Value;

namespace {

// ------------------------------------------------------------------------------------------
// Records to graphs. Members in declaration order, typed as the C# classes declare them.

class Builder {
 public:
  explicit Builder(const SaveNames& names) : names_(names) {}

  // Ends the builder's use: the graph is moved out, while the remembered class and item type
  // numbers still refer to it. Each encode function therefore makes a fresh Builder.
  Graph take(Value root) {
    g_.root = root;
    return std::move(g_);
  }

  // An absent list becomes null and an empty one an array of length 0, so the two stay distinct
  // when read back.
  Value flags(const Flags& flags) {
    if (!flags) return {};
    // The Boolean item type is registered on first need and then shared by all flag arrays of the
    // graph. An optional holds its number because 0 is a valid one.
    if (!bool_items_) bool_items_ = g_.add_item_type(TypeSpec::of(Primitive::Boolean));
    Value a = g_.add_array(*bool_items_, static_cast<std::uint32_t>(flags->size()));
    for (std::size_t i = 0; i < flags->size(); ++i)
      g_.set(a, static_cast<std::uint32_t>(i), Value::boolean((*flags)[i]));
    return a;
  }

  // Equal strings become one node, as the peer's interned strings are one object.
  Value text(const std::optional<std::string>& s) {
    // Null and the empty string are different values here: only a missing string gives null.
    if (!s) return {};
    // One lookup does both jobs: try_emplace reserves the entry, and only a new entry gets a
    // string node. If PlayerColor and ScooterColor hold the same text, both slots refer to one
    // node, which the Decoder accepts for strings alone.
    auto [it, added] = strings_.try_emplace(*s);
    if (added) it->second = g_.add_string(*s);
    return it->second;
  }

  // Builds the root array with one slot per level and an object for each level present. Classes
  // and item types are registered first because arrays and objects are created by their numbers.
  Value levels(const SavedLevels& levels) {
    // The order of this list fixes the slot numbers 0 to 7 used in the set calls below, so a
    // member moved here must be moved there too. The Decoder finds members by name and does not
    // depend on this order.
    std::uint32_t level_class =
        g_.add_class({"LevelData",
                      names_.code_library,
                      {{"BestScore", TypeSpec::of(Primitive::Int32)},
                       {"BestTime", TypeSpec::of(Primitive::Single)},
                       {"Completed", TypeSpec::of(Primitive::Boolean)},
                       {"Unlocked", TypeSpec::of(Primitive::Boolean)},
                       {"ConfirmedPickups", TypeSpec::of(Primitive::Int32)},
                       {"LevelLines", TypeSpec::class_type("Line[]", names_.code_library)},
                       {"MaterialInfo", TypeSpec::array_of(Primitive::Boolean)},
                       {"ColorsInfo", TypeSpec::array_of(Primitive::Boolean)}},
                      false});
    std::uint32_t level_items = g_.add_item_type(TypeSpec::class_type("LevelData", names_.code_library));
    // Reserved at once: a drawing has many points.
    std::size_t nodes = 1, values = levels.size();
    // Counts upper bounds. A level takes up to 4 nodes (itself, its line array and two flag
    // arrays), and a line takes up to 2 (itself and its points). One level with 5 material flags,
    // no colour flags and one line of 3 points gives 1 + 4 + 2 = 7 nodes and 1 + 13 + 1 + 8 = 23
    // values.
    for (const auto& level : levels) {
      if (!level) continue;
      nodes += 4;
      values += 8 + (level->MaterialInfo ? level->MaterialInfo->size() : 0) +
                (level->ColorsInfo ? level->ColorsInfo->size() : 0);
      if (!level->LevelLines) continue;
      values += level->LevelLines->size();
      for (const auto& line : *level->LevelLines) {
        std::size_t points = line && line->LinePositions ? line->LinePositions->size() : 0;
        nodes += 2;
        values += 2 + 2 * points;
      }
    }
    g_.nodes.reserve(nodes);
    g_.values.reserve(values);
    Value root = g_.add_array(level_items, static_cast<std::uint32_t>(levels.size()));
    for (std::size_t i = 0; i < levels.size(); ++i) {
      // An absent level is skipped without closing the gap, so slot i still belongs to level i.
      if (!levels[i]) continue;
      const LevelData& d = *levels[i];
      // The object is held as a Value, not as a pointer, so it stays usable while lines() and
      // flags() below add more nodes to the graph.
      Value level = g_.add_object(level_class);
      g_.set(level, 0, Value::int32(d.BestScore));
      g_.set(level, 1, Value::single(d.BestTime));
      g_.set(level, 2, Value::boolean(d.Completed));
      g_.set(level, 3, Value::boolean(d.Unlocked));
      g_.set(level, 4, Value::int32(d.ConfirmedPickups));
      g_.set(level, 5, lines(d.LevelLines));
      g_.set(level, 6, flags(d.MaterialInfo));
      g_.set(level, 7, flags(d.ColorsInfo));
      g_.set(root, static_cast<std::uint32_t>(i), level);
    }
    return root;
  }

  Value accessories(const AccessorySave& a) {
    std::uint32_t c = g_.add_class({"AccessorySave",
                                    names_.code_library,
                                    {{"AccessoriesUnlockedData", TypeSpec::array_of(Primitive::Boolean)},
                                     {"AccessoriesCollectedData", TypeSpec::array_of(Primitive::Boolean)}},
                                    false});
    Value root = g_.add_object(c);
    g_.set(root, 0, flags(a.AccessoriesUnlockedData));
    g_.set(root, 1, flags(a.AccessoriesCollectedData));
    return root;
  }

  // The gender is an enum, which the format stores as an object of its own class with a single
  // Int32 member named value__. That is why it needs a class and a node where the other members
  // need only a slot.
  Value player(const PlayerData& p) {
    // The closing true is set here and on the vector class, the two value types; the other classes
    // pass false.
    std::uint32_t gender_class = g_.add_class(
        {"PlayerGender", names_.code_library, {{"value__", TypeSpec::of(Primitive::Int32)}}, true});
    std::uint32_t c =
        g_.add_class({"PlayerData",
                      names_.code_library,
                      {{"PlayerName", TypeSpec::string()},
                       {"PlayerGender", TypeSpec::class_type("PlayerGender", names_.code_library)},
                       {"PlayerColor", TypeSpec::string()},
                       {"AccessoriesColor", TypeSpec::string()},
                       {"ScooterColor", TypeSpec::string()},
                       {"PlayerAccessories", TypeSpec::array_of(Primitive::Boolean)}},
                      false});
    Value root = g_.add_object(c);
    Value gender = g_.add_object(gender_class);
    // The number is written as it stands, so a gender outside the named values survives a save and
    // a load.
    g_.set(gender, 0, Value::int32(static_cast<std::int32_t>(p.PlayerGender)));
    g_.set(root, 0, text(p.PlayerName));
    g_.set(root, 1, gender);
    g_.set(root, 2, text(p.PlayerColor));
    g_.set(root, 3, text(p.AccessoriesColor));
    g_.set(root, 4, text(p.ScooterColor));
    g_.set(root, 5, flags(p.PlayerAccessories));
    return root;
  }

 private:
  // Gives null for a level without a line list. Otherwise it gives an array with one slot per
  // line, where an absent line leaves its slot unset.
  Value lines(const std::optional<std::vector<std::optional<Line>>>& lines) {
    if (!lines) return {};
    // The three numbers are registered together at the first line list and reused for later
    // levels. 0 can mean "not yet" because levels() has registered LevelData before it calls this,
    // so Line cannot be class 0. A save without any line list carries none of these types.
    if (!line_class_) {
      const std::string points_type = names_.vector_class + "[]";
      line_class_ =
          g_.add_class({"Line",
                        names_.code_library,
                        {{"LinePositions", TypeSpec::class_type(points_type, names_.vector_library)},
                         {"Distance", TypeSpec::of(Primitive::Int32)}},
                        false});
      vector_class_ =
          g_.add_class({names_.vector_class,
                        names_.vector_library,
                        {{"x", TypeSpec::of(Primitive::Single)}, {"y", TypeSpec::of(Primitive::Single)}},
                        true});
      line_items_ = g_.add_item_type(TypeSpec::class_type("Line", names_.code_library));
    }
    Value array = g_.add_array(line_items_, static_cast<std::uint32_t>(lines->size()));
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const std::optional<Line>& line = (*lines)[i];
      if (!line) continue;
      Value l = g_.add_object(line_class_);
      g_.set(l, 1, Value::int32(line->Distance));
      if (line->LinePositions) {
        const std::vector<tv::Vec2>& points = *line->LinePositions;
        // The points go into one struct array, with x and y side by side in the value list,
        // instead of one object per point. This keeps a long drawing to a single node.
        Value p = g_.add_struct_array(vector_class_, static_cast<std::uint32_t>(points.size()));
        // A raw pointer into the value list, good only while nothing is added to the graph; the
        // loop below adds nothing. With first at 40 and three points it fills values 40 to 45, in
        // the order x, y of the vector class.
        Value* v = g_.values.data() + g_.node(p).first;
        for (const tv::Vec2& point : points) {
          *v++ = Value::single(point.x);
          *v++ = Value::single(point.y);
        }
        g_.set(l, 0, p);
      }
      g_.set(array, static_cast<std::uint32_t>(i), l);
    }
    return array;
  }

  // Held by reference, so the names must outlive the builder. For this reason encode_colors keeps
  // even its unused names in a local variable.
  const SaveNames& names_;
  Graph g_;
  std::optional<std::uint32_t> bool_items_;
  std::uint32_t line_class_ = 0, vector_class_ = 0, line_items_ = 0;
  // String nodes already made, by their text.
  std::unordered_map<std::string, Value> strings_;
};

// ------------------------------------------------------------------------------------------
// Graphs to records, refusing anything else.

// Where in the record a value sits, for messages ("$[1].LevelLines[0].Distance"); built only
// when a message needs it.
struct Path {
  // Null marks the root, which prints as "$"; the other fields say nothing about the place then.
  const Path* parent = nullptr;
  const char* member = nullptr;  // or else an index
  std::size_t index = 0;
  std::size_t offset = 0;  // of the record that holds the value

  // The result points back at this path, so this one must still exist when the message is built. A
  // chain of temporaries in a call's argument is fine, as they live until the full expression
  // ends.
  Path at(const char* m) const { return {this, m, 0, offset}; }
  Path at(std::size_t i) const { return {this, nullptr, i, offset}; }
  // Same place, new offset: it keeps the parent instead of adding a step, so the text does not
  // change, but later errors point into the record n.
  Path inside(const Node& n) const { return {parent, member, index, n.offset}; }
  // Walks up to the root first and adds its own step on the way back.
  std::string text() const {
    std::string s = parent ? parent->text() : "$";
    if (!parent) return s;
    return member ? s + "." + member : s + fmt::format("[{}]", index);
  }
};

// One member a class must have. Only primitives are fully typed here; what a reference leads to is
// checked when it is followed.
struct Expected {
  const char* name;
  std::optional<Primitive> primitive;  // else a reference (string, object or array) or null
};

// The position in each of these lists is the index the Decoder uses in its Members array:
// BestScore is m[0] and ColorsInfo is m[7]. Reordering a list means renumbering its reader, and a
// list longer than 8 needs a larger Members.
constexpr Expected kLevelMembers[] = {{"BestScore", Primitive::Int32},
                                      {"BestTime", Primitive::Single},
                                      {"Completed", Primitive::Boolean},
                                      {"Unlocked", Primitive::Boolean},
                                      {"ConfirmedPickups", Primitive::Int32},
                                      {"LevelLines", {}},
                                      {"MaterialInfo", {}},
                                      {"ColorsInfo", {}}};
constexpr Expected kLineMembers[] = {{"LinePositions", {}}, {"Distance", Primitive::Int32}};
constexpr Expected kVectorMembers[] = {{"x", Primitive::Single}, {"y", Primitive::Single}};
constexpr Expected kAccessoryMembers[] = {{"AccessoriesUnlockedData", {}}, {"AccessoriesCollectedData", {}}};
constexpr Expected kPlayerMembers[] = {{"PlayerName", {}},   {"PlayerGender", {}},
                                       {"PlayerColor", {}},  {"AccessoriesColor", {}},
                                       {"ScooterColor", {}}, {"PlayerAccessories", {}}};
constexpr Expected kGenderMembers[] = {{"value__", Primitive::Int32}};

// The shape one class must have. The Decoder remembers a schema by its address, so each must be a
// single lasting object, as the constants below are.
struct Schema {
  const char* class_name;  // nullptr: any (the 2D vector's class is named by its writer)
  std::span<const Expected> members;
  const char* what;  // for messages
};

constexpr Schema kLevel{"LevelData", kLevelMembers, "a LevelData"};
constexpr Schema kLine{"Line", kLineMembers, "a Line"};
constexpr Schema kVector{nullptr, kVectorMembers, "a 2D vector (x, y: Single)"};
constexpr Schema kAccessories{"AccessorySave", kAccessoryMembers, "an AccessorySave"};
constexpr Schema kPlayer{"PlayerData", kPlayerMembers, "a PlayerData"};
constexpr Schema kGender{"PlayerGender", kGenderMembers, "a PlayerGender"};

// Reads one record from the root of one graph. Make a new one for each reading: nodes are marked
// as used on the way, so a second pass would refuse them.
class Decoder {
 public:
  explicit Decoder(const Graph& g) : g_(g), used_(g.nodes.size(), false), checked_(g.classes.size()) {}

  // Call only after a reader has returned nothing; each such return has gone through fail(), which
  // sets the error.
  Error error() const { return *error_; }

  // Any fault in any level refuses the whole file; there is no partial result. Null slots stay
  // empty levels at their own index.
  std::optional<SavedLevels> levels() {
    const Path root = this->root();
    const Node* array = items_of(g_.root, root, "an array of LevelData", "LevelData", false);
    if (!array) return std::nullopt;
    SavedLevels out(array->count);
    auto slots = g_.slots(*array);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].is_null()) continue;
      const Path at = root.at(i);
      // Translates schema order to the file's order. If a file's class listed Completed first,
      // m[2] would be 0 and s[m[2]] would still be Completed.
      Members m{};
      const Node* obj = object(slots[i], kLevel, at, m);
      if (!obj) return std::nullopt;
      const Path p = at.inside(*obj);
      auto s = g_.slots(*obj);
      // The as_ calls below need no check of their own: object() has already matched each member's
      // declared primitive type to the schema.
      LevelData& d = out[i].emplace();
      d.BestScore = s[m[0]].as_int32();
      d.BestTime = s[m[1]].as_single();
      d.Completed = s[m[2]].as_bool();
      d.Unlocked = s[m[3]].as_bool();
      d.ConfirmedPickups = s[m[4]].as_int32();
      // The first failing member stops the chain, so the error names the earliest fault in this
      // order.
      if (!lines(s[m[5]], p.at("LevelLines"), d.LevelLines) ||
          !flags(s[m[6]], p.at("MaterialInfo"), d.MaterialInfo) ||
          !flags(s[m[7]], p.at("ColorsInfo"), d.ColorsInfo))
        return std::nullopt;
    }
    return out;
  }

  // This record has no class around it: the flag array itself is the root.
  std::optional<std::vector<bool>> colors() {
    Flags f;
    if (!flags(g_.root, root(), f)) return std::nullopt;
    return std::move(*f);
  }

  std::optional<AccessorySave> accessories() {
    Members m{};
    const Node* obj = object(g_.root, kAccessories, root(), m);
    if (!obj) return std::nullopt;
    const Path p = root();
    auto s = g_.slots(*obj);
    AccessorySave a;
    if (!flags(s[m[0]], p.at("AccessoriesUnlockedData"), a.AccessoriesUnlockedData) ||
        !flags(s[m[1]], p.at("AccessoriesCollectedData"), a.AccessoriesCollectedData))
      return std::nullopt;
    return a;
  }

  std::optional<PlayerData> player() {
    Members m{};
    const Node* obj = object(g_.root, kPlayer, root(), m);
    if (!obj) return std::nullopt;
    const Path p = root();
    auto s = g_.slots(*obj);
    PlayerData player;
    // The gender's single member gets its own slot map, apart from the player's m.
    Members gm{};
    // A null gender is refused here, since object() wants a node. The strings and the accessory
    // flags may be null.
    const Node* gender = object(s[m[1]], kGender, p.at("PlayerGender"), gm);
    if (!gender) return std::nullopt;
    // Not limited to the named genders: another Int32 is kept as it is, and the JSON form shows it
    // as a number.
    player.PlayerGender = static_cast<PlayerGender>(g_.slots(*gender)[gm[0]].as_int32());
    if (!text(s[m[0]], p.at("PlayerName"), player.PlayerName) ||
        !text(s[m[2]], p.at("PlayerColor"), player.PlayerColor) ||
        !text(s[m[3]], p.at("AccessoriesColor"), player.AccessoriesColor) ||
        !text(s[m[4]], p.at("ScooterColor"), player.ScooterColor) ||
        !flags(s[m[5]], p.at("PlayerAccessories"), player.PlayerAccessories))
      return std::nullopt;
    return player;
  }

 private:
  // A schema's members, in its order, as slots of the object's class.
  using Members = std::array<std::uint32_t, 8>;

  // Keeps the first error only, as later ones may just follow from it. The offset is that of the
  // node at fault when there is one, else of the record holding the value. It returns false so
  // that a bool reader can return the call itself.
  bool fail(const Path& p, const Node* node, std::string what) {
    if (!error_) error_ = Error{node ? node->offset : p.offset, p.text() + ": " + what};
    return false;
  }

  Path root() const { return Path{nullptr, nullptr, 0, g_.node(g_.root).offset}; }

  // Words for what stands where something else was expected; used for messages only.
  std::string found(Value v) const {
    switch (v.kind()) {
      case Value::Kind::Null:
        return "null";
      case Value::Kind::Boolean:
        return "a Boolean";
      case Value::Kind::Int32:
        return "an Int32";
      case Value::Kind::Single:
        return "a Single";
      case Value::Kind::Node:
        break;
    }
    // Only a Node value gets here, so as_node() is a valid index.
    const Node& n = g_.nodes[v.as_node()];
    switch (n.kind) {
      case Node::Kind::String:
        return "a string";
      case Node::Kind::Object:
        return fmt::format("an object of class \"{}\"", g_.class_of(n).name);
      case Node::Kind::StructArray:
        return fmt::format("an array of \"{}\"", g_.class_of(n).name);
      case Node::Kind::Array: {
        const TypeSpec& t = g_.item_type(n);
        if (t.kind == BinaryType::Primitive) return "an array of primitives";
        if (t.kind == BinaryType::Class || t.kind == BinaryType::SystemClass)
          return fmt::format("an array of \"{}\"", t.class_name);
        return "an array";
      }
    }
    return "something else";
  }

  // The node `v` refers to, when it is of `kind`. Each object or array may be used once, so
  // that a small file cannot make one array stand for many.
  const Node* node(Value v, Node::Kind kind, const Path& p, const char* what) {
    // Covers null and primitives as well: whatever is not a node of the wanted kind is refused
    // with a description of what was found.
    if (v.kind() != Value::Kind::Node || g_.nodes[v.as_node()].kind != kind)
      return fail(p, nullptr, fmt::format("expected {}, found {}", what, found(v))), nullptr;
    const Node& n = g_.nodes[v.as_node()];
    // Strings are exempt because equal strings share one node in files written by the Builder.
    if (kind != Node::Kind::String) {
      if (used_[v.as_node()]) return fail(p, &n, fmt::format("{} that is used twice", what)), nullptr;
      used_[v.as_node()] = true;
    }
    return &n;
  }

  // An array whose items are declared as the class `item_class` (any class when null) or,
  // with `booleans`, as Boolean.
  const Node* items_of(Value v, const Path& p, const char* what, const char* item_class, bool booleans) {
    // Looks at the declared item type only. The items themselves are checked by the caller,
    // through object() for classes; Boolean items need no more than the declaration.
    const Node* n = node(v, Node::Kind::Array, p, what);
    if (!n) return nullptr;
    const TypeSpec& t = g_.item_type(*n);
    bool fits = booleans ? t.kind == BinaryType::Primitive && t.primitive == Primitive::Boolean
                         : (t.kind == BinaryType::Class || t.kind == BinaryType::SystemClass) &&
                               (!item_class || t.class_name == item_class);
    if (!fits) return fail(p, n, fmt::format("expected {}, found {}", what, found(v))), nullptr;
    return n;
  }

  // Checks a class once per schema, not once per object: a drawing with 1000 lines of one class
  // searches the member names a single time and copies the slot map after that.
  const Node* object(Value v, const Schema& schema, const Path& p, Members& members) {
    const Node* n = node(v, Node::Kind::Object, p, schema.what);
    if (!n) return nullptr;
    Checked& c = checked_[n->type];
    if (c.schema != &schema) {
      if (!check_class(*n, schema, p, c.members)) return nullptr;
      // Set only after the check succeeds, so a class that failed is not taken as checked.
      c.schema = &schema;
    }
    members = c.members;
    return n;
  }

  // Fills members with the slot of each schema member. Equal counts, plus every expected name
  // being found, leave no room for an unknown member, so extras need no search of their own.
  bool check_class(const Node& n, const Schema& schema, const Path& p, Members& members) {
    const ClassInfo& info = g_.class_of(n);
    if (schema.class_name && info.name != schema.class_name)
      return fail(p, &n, fmt::format("expected {}, found an object of class \"{}\"", schema.what, info.name));
    if (info.members.size() != schema.members.size())
      return fail(p, &n,
                  fmt::format("expected {}, found class \"{}\" with {} members", schema.what, info.name,
                              info.members.size()));
    for (std::size_t i = 0; i < schema.members.size(); ++i) {
      const Expected& e = schema.members[i];
      auto it = std::find_if(info.members.begin(), info.members.end(),
                             [&](const tv::nrbf::Member& m) { return m.name == e.name; });
      if (it == info.members.end())
        return fail(p, &n, fmt::format("class \"{}\" has no member \"{}\"", info.name, e.name));
      bool primitive = it->type.kind == BinaryType::Primitive;
      // A primitive must match exactly; a reference member must merely not be a primitive. A
      // string where an array belongs passes here and is refused when the value is read.
      if (e.primitive ? !primitive || it->type.primitive != *e.primitive : primitive)
        return fail(p, &n, fmt::format("member \"{}\" of class \"{}\" has another type", e.name, info.name));
      members[i] = static_cast<std::uint32_t>(it - info.members.begin());
    }
    return true;
  }

  // Null succeeds and leaves out as it was, which is empty in the callers' fresh records. The
  // readers of text, lines and points below do the same.
  bool flags(Value v, const Path& p, Flags& out) {
    if (v.is_null()) return true;
    const Node* n = items_of(v, p, "an array of Boolean", nullptr, true);
    if (!n) return false;
    auto& flags = out.emplace(n->count);
    auto s = g_.slots(*n);
    for (std::size_t i = 0; i < s.size(); ++i) flags[i] = s[i].as_bool();
    return true;
  }

  bool text(Value v, const Path& p, std::optional<std::string>& out) {
    if (v.is_null()) return true;
    const Node* n = node(v, Node::Kind::String, p, "a string");
    if (!n) return false;
    // Copied into the record, which must outlive the graph.
    out = g_.text(*n);
    return true;
  }

  bool lines(Value v, const Path& p, std::optional<std::vector<std::optional<Line>>>& out) {
    if (v.is_null()) return true;
    const Node* array = items_of(v, p, "an array of Line", "Line", false);
    if (!array) return false;
    // From here on, errors without a node of their own give the offset of this array, not of the
    // level that holds it.
    const Path in = p.inside(*array);
    auto& lines = out.emplace(array->count);
    auto slots = g_.slots(*array);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // A null line is allowed and keeps its place as an empty entry.
      if (slots[i].is_null()) continue;
      const Path at = in.at(i);
      Members m{};
      const Node* obj = object(slots[i], kLine, at, m);
      if (!obj) return false;
      auto s = g_.slots(*obj);
      Line& line = lines[i].emplace();
      line.Distance = s[m[1]].as_int32();
      if (!points(s[m[0]], at.inside(*obj).at("LinePositions"), line.LinePositions)) return false;
    }
    return true;
  }

  // Accepts two layouts of the same points: structs stored in place, as the Builder writes them,
  // and an array that refers to one object per point.
  bool points(Value v, const Path& p, std::optional<std::vector<tv::Vec2>>& out) {
    if (v.is_null()) return true;
    if (v.kind() == Value::Kind::Node && g_.node(v).kind == Node::Kind::StructArray) {
      // As every file has them: the structs in place, one class for all.
      const Node* array = node(v, Node::Kind::StructArray, p, "an array of 2D vectors");
      if (!array) return false;
      Checked& c = checked_[array->type];
      // The same once-per-class check as in object(), done here because a struct array carries its
      // class itself and has no item nodes to hand over.
      if (c.schema != &kVector) {
        if (!check_class(*array, kVector, p.inside(*array).at(std::size_t{0}), c.members)) return false;
        c.schema = &kVector;
      }
      const Value* values = g_.values.data() + array->first;
      auto& points = out.emplace(array->count);
      for (tv::Vec2& point : points) {
        // The step of 2 holds because check_class demands exactly two members. Were a class to
        // list y before x, members would be {1, 0} and x would come from values[1].
        point = {values[c.members[0]].as_single(), values[c.members[1]].as_single()};
        values += 2;
      }
      return true;
    }
    const Node* array = items_of(v, p, "an array of 2D vectors", nullptr, false);
    if (!array) return false;
    const Path in = p.inside(*array);
    auto& points = out.emplace(array->count);
    auto slots = g_.slots(*array);
    for (std::size_t i = 0; i < slots.size(); ++i) {
      Members m{};
      // Unlike a line, a point cannot be null: it has no empty form in the record, so object()
      // refuses it.
      const Node* obj = object(slots[i], kVector, in.at(i), m);
      if (!obj) return false;
      auto s = g_.slots(*obj);
      points[i] = {s[m[0]].as_single(), s[m[1]].as_single()};
    }
    return true;
  }

  // What is known of one class: the schema it last matched, null before the first match, and the
  // slot map for it.
  struct Checked {
    const Schema* schema = nullptr;
    Members members{};
  };

  // Must outlive the decoder; the records it returns hold copies and do not refer to it.
  const Graph& g_;
  // One mark per node, set by node() for objects and arrays.
  std::vector<bool> used_;
  std::vector<Checked> checked_;  // by class
  std::optional<Error> error_;
};

// The graph and the decoder end with this call, so the result must own its data. Errors of the
// reader and of the decoder come back in the same form.
template <class T, class Decode>
Result<T> decode(std::string_view bytes, Decode decode) {
  Result<Graph> graph = tv::nrbf::read(bytes);
  if (!graph) return graph.error();
  Decoder d(graph.value());
  std::optional<T> out = decode(d);
  if (!out) return d.error();
  return std::move(*out);
}

// Gives nothing in three cases: the file is absent, cannot be opened or does not decode. In the
// last two it is moved aside with the reason, so that a later save does not write over it; an
// absent file is no damage and is left at that.
template <class T>
std::optional<T> load(const tv::DataFolder& folder, std::string_view name,
                      Result<T> (*decode)(std::string_view)) {
  if (!folder.exists(name)) return std::nullopt;
  std::optional<std::string> bytes = folder.open(name);
  if (!bytes) {
    folder.move_aside_damaged(name, "it cannot be opened");
    return std::nullopt;
  }
  Result<T> content = decode(*bytes);
  if (!content) {
    folder.move_aside_damaged(name, content.error().text());
    return std::nullopt;
  }
  return std::move(content).value();
}

}  // namespace

std::string encode_levels(const SavedLevels& levels, const SaveNames& names) {
  Builder b(names);
  Value root = b.levels(levels);
  return tv::nrbf::write(b.take(root));
}

std::string encode_colors(const std::vector<bool>& colors) {
  SaveNames unused;
  // No class is written for a bare flag array, so flags() does not look at the names.
  Builder b(unused);
  Value root = b.flags(colors);
  return tv::nrbf::write(b.take(root));
}

std::string encode_accessories(const AccessorySave& accessories, const SaveNames& names) {
  Builder b(names);
  Value root = b.accessories(accessories);
  return tv::nrbf::write(b.take(root));
}

std::string encode_player(const PlayerData& player, const SaveNames& names) {
  Builder b(names);
  Value root = b.player(player);
  return tv::nrbf::write(b.take(root));
}

Result<SavedLevels> decode_levels(std::string_view bytes) {
  return decode<SavedLevels>(bytes, [](Decoder& d) { return d.levels(); });
}
Result<std::vector<bool>> decode_colors(std::string_view bytes) {
  return decode<std::vector<bool>>(bytes, [](Decoder& d) { return d.colors(); });
}
Result<AccessorySave> decode_accessories(std::string_view bytes) {
  return decode<AccessorySave>(bytes, [](Decoder& d) { return d.accessories(); });
}
Result<PlayerData> decode_player(std::string_view bytes) {
  return decode<PlayerData>(bytes, [](Decoder& d) { return d.player(); });
}

// The record type follows from the decode function passed, so file name and decoder are paired
// here and nowhere else.
std::optional<SavedLevels> load_levels(const tv::DataFolder& folder) {
  return load(folder, kLevelsFile, &decode_levels);
}
std::optional<std::vector<bool>> load_colors(const tv::DataFolder& folder) {
  return load(folder, kColorsFile, &decode_colors);
}
std::optional<AccessorySave> load_accessories(const tv::DataFolder& folder) {
  return load(folder, kAccessoriesFile, &decode_accessories);
}
std::optional<PlayerData> load_player(const tv::DataFolder& folder) {
  return load(folder, kPlayerFile, &decode_player);
}

// The records are a snapshot taken by value: they are encoded on the writer thread.
bool save_levels(const tv::DataFolder& folder, SavedLevels levels, const SaveNames& names) {
  // The names are copied into the closure too: the parameter is a reference and may be gone when
  // the writer thread encodes.
  return folder.create_with(kLevelsFile, [levels = std::move(levels), names] { return encode_levels(levels, names); });
}
bool save_colors(const tv::DataFolder& folder, std::vector<bool> colors) {
  return folder.create_with(kColorsFile, [colors = std::move(colors)] { return encode_colors(colors); });
}
bool save_accessories(const tv::DataFolder& folder, AccessorySave accessories, const SaveNames& names) {
  return folder.create_with(kAccessoriesFile, [accessories = std::move(accessories), names] {
    return encode_accessories(accessories, names);
  });
}
bool save_player(const tv::DataFolder& folder, PlayerData player, const SaveNames& names) {
  return folder.create_with(kPlayerFile, [player = std::move(player), names] { return encode_player(player, names); });
}

// Makes saved flags as long as the current catalogue: missing entries are false and surplus ones
// are dropped. Saved {true, false, true} becomes {true, false, true, false, false} for a length of
// 5 and {true, false} for 2; an absent list gives all false.
std::vector<bool> fit_flags(const Flags& flags, std::size_t catalogue_length) {
  std::vector<bool> fitted(catalogue_length, false);
  if (flags) std::copy_n(flags->begin(), std::min(flags->size(), catalogue_length), fitted.begin());
  return fitted;
}

}  // namespace tolvane
