/*
 * Turns the game's saved records into the bytes of the .NET binary serialization format and back.
 * Both directions follow the same field descriptions: saving walks a record with Builder into a
 * graph of nodes and value slots, which the nrbf writer turns into bytes; loading has the nrbf
 * reader make a graph, which Decoder checks and copies into a record. Decoding stops at its first
 * error, and the load functions then have the folder set the file aside and return nothing. Saving
 * hands the folder a closure that owns its data, so the encoding can run later on another thread.
 */
#include "game/save_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "game/save_files_records.h"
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

using namespace save_records;

// The class name a description gives, under the writer's settings.
template <class R>
std::string class_name(const SaveNames& names) {
  // `named` points to a member of SaveNames, so such a class takes its name from the caller's
  // settings; the others have a fixed name in their description.
  if constexpr (Described<R>::named != nullptr)
    return names.*Described<R>::named;
  else
    return Described<R>::class_name;
}

// An array's item type without the optional that lets an item be null.
template <class T>
struct Unwrapped {
  using type = T;
};
// Removes one layer: an item type of std::optional<X> gives X, whose description then names the
// array's class.
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};

// ------------------------------------------------------------------------------------------
// Records to graphs, walking their descriptions.

class Builder {
 public:
  // Only a reference to the names is kept, so they must outlive the Builder.
  explicit Builder(const SaveNames& names) : names_(names) {}

  // Call it once per Builder: the graph is moved out at the end, while the caches and the string
  // table keep indexes that belong to that graph.
  template <class T>
  Graph build(const T& root) {
    // Reserved at once: a drawing has many points.
    std::size_t nodes = 0, values = 0;
    // Must run before the reserves and mirrors the cases of value(). A miscount costs a
    // reallocation or some unused memory but does not change the result.
    measure(root, nodes, values);
    g_.nodes.reserve(nodes);
    g_.values.reserve(values);
    g_.root = value(root);
    return std::move(g_);
  }

 private:
  // The declared type of a member (or an array's item) of type T.
  template <class T>
  TypeSpec type_of() const {
    // The order of the cases matters: vector<bool> has to come before the general vector case,
    // which would look for a class description of bool. An optional is declared as what it wraps,
    // since null needs no type of its own.
    if constexpr (std::is_same_v<T, std::int32_t>)
      return TypeSpec::of(Primitive::Int32);
    else if constexpr (std::is_same_v<T, float>)
      return TypeSpec::of(Primitive::Single);
    else if constexpr (std::is_same_v<T, bool>)
      return TypeSpec::of(Primitive::Boolean);
    else if constexpr (kIsOptional<T>)
      return type_of<typename T::value_type>();
    else if constexpr (std::is_same_v<T, std::string>)
      return TypeSpec::string();
    else if constexpr (std::is_same_v<T, std::vector<bool>>)
      return TypeSpec::array_of(Primitive::Boolean);
    else if constexpr (kIsVector<T>) {
      using Item = typename Unwrapped<typename T::value_type>::type;
      // An array of described items is declared by its class name, so items of a class "Line"
      // would give "Line[]", in the library of the item's class.
      return TypeSpec::class_type(class_name<Item>(names_) + "[]", names_.*Described<Item>::library);
    } else {
      // A field type that none of the cases covers stops the build here instead of producing a
      // wrong declaration.
      static_assert(Record<T> || Enumeration<T>, "no wire type for this field");
      return TypeSpec::class_type(class_name<T>(names_), names_.*Described<T>::library);
    }
  }

  // Classes and item types are added to the graph once, when first needed.
  template <class T>
  std::uint32_t class_index() {
    // type_of() only names the classes of the members and does not add them, so a class that
    // mentions another, or itself, causes no recursion here.
    return cached(classes_, &kTag<T>, [&] {
      ClassInfo info{class_name<T>(names_), names_.*Described<T>::library, {}, false};
      if constexpr (Enumeration<T>) {
        // An enumeration is written as a value type with a single Int32 member that holds its
        // number.
        info.members.push_back({kEnumerationMember, TypeSpec::of(Primitive::Int32)});
        info.value_type = true;
      } else {
        // Members are declared in the order of the description. value() fills the slots by the
        // same field index, so the two must walk the fields alike.
        each_field<T>([&](const auto& f, std::size_t) {
          info.members.push_back({f.name, type_of<typename std::remove_cvref_t<decltype(f)>::type>()});
        });
        info.value_type = Described<T>::is_struct;
      }
      return g_.add_class(std::move(info));
    });
  }

  template <class Item>
  std::uint32_t item_type() {
    // Keyed by Item as it stands, so X and std::optional<X> get separate entries. This index
    // counts item types, not classes, hence the second cache.
    return cached(item_types_, &kTag<Item>, [&] { return g_.add_item_type(type_of<Item>()); });
  }

  // Returns what belongs in the holder's slot: the number itself for a scalar, a reference to a
  // node for a string, enumeration, record or vector, and null for an empty optional. A node is
  // added before its contents are walked, and its slots are then set through its handle, not a
  // pointer, because nested values may grow the graph.
  template <class T>
  Value value(const T& v) {
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return Value::int32(v);
    } else if constexpr (std::is_same_v<T, float>) {
      return Value::single(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      return Value::boolean(v);
    } else if constexpr (kIsOptional<T>) {
      return v ? value(*v) : Value{};
    } else if constexpr (std::is_same_v<T, std::string>) {
      // Equal strings become one node, as the peer's interned strings are one object.
      auto [it, added] = strings_.try_emplace(v);
      // try_emplace has stored an empty Value for a new text; it is replaced with the real node
      // here. A text seen before skips this, so two equal names fill two slots with one reference.
      if (added) it->second = g_.add_string(v);
      return it->second;
    } else if constexpr (Enumeration<T>) {
      // The number does not go straight into the holder's slot: the enumeration becomes an object
      // of its own, with the number in slot 0.
      Value e = g_.add_object(class_index<T>());
      g_.set(e, 0, Value::int32(static_cast<std::int32_t>(v)));
      return e;
    } else if constexpr (kIsStructVector<T>) {
      using Item = typename T::value_type;
      Value a = g_.add_struct_array(class_index<Item>(), static_cast<std::uint32_t>(v.size()));
      // The items lie end to end without nodes of their own: three items of two fields fill six
      // slots, item 1 starting at slot 2. The raw pointer holds only while g_.values does not
      // grow, which is so because the fields of these structs are scalars and add neither nodes
      // nor slots.
      Value* out = g_.values.data() + g_.node(a).first;
      for (const Item& item : v)
        each_field<Item>([&](const auto& f, std::size_t) { *out++ = value(item.*f.member); });
      return a;
    } else if constexpr (kIsVector<T>) {
      // The item type comes from the vector's type, not from its contents, so an empty vector
      // still declares what it would hold.
      Value a = g_.add_array(item_type<typename T::value_type>(), static_cast<std::uint32_t>(v.size()));
      for (std::size_t i = 0; i < v.size(); ++i) g_.set(a, static_cast<std::uint32_t>(i), value(v[i]));
      return a;
    } else {
      static_assert(Record<T>, "no wire form for this field");
      Value o = g_.add_object(class_index<T>());
      each_field<T>([&](const auto& f, std::size_t i) {
        g_.set(o, static_cast<std::uint32_t>(i), value(v.*f.member));
      });
      return o;
    }
  }

  // Nodes and slots `v` adds (strings counted as if each were new).
  template <class T>
  static void measure(const T& v, std::size_t& nodes, std::size_t& values) {
    // Scalars match no case and add nothing, because whoever holds them has already counted their
    // slot.
    if constexpr (kIsOptional<T>) {
      if (v) measure(*v, nodes, values);
    } else if constexpr (std::is_same_v<T, std::string>) {
      ++nodes;
    } else if constexpr (Enumeration<T>) {
      // One node for the object and one slot for its number; the slot that refers to the object is
      // counted by its holder.
      ++nodes, ++values;
    } else if constexpr (kIsVector<T>) {
      using Item = typename T::value_type;
      ++nodes;
      if constexpr (StructRecord<Item>) {
        // In-place structs need slots but no nodes: 100 items of two fields add one node, counted
        // above, and 200 slots.
        values += v.size() * kFieldCount<Item>;
      } else {
        values += v.size();
        if constexpr (!Scalar<Item>)
          for (const Item& item : v) measure(item, nodes, values);
      }
    } else if constexpr (Record<T>) {
      ++nodes;
      values += kFieldCount<T>;
      each_field<T>([&](const auto& f, std::size_t) { measure(v.*f.member, nodes, values); });
    }
  }

  // One address per type, as the caches' key.
  template <class T>
  static constexpr char kTag = 0;
  using Cache = std::vector<std::pair<const void*, std::uint32_t>>;
  // A linear search is enough for the few types a record has. `make` runs only when the key is
  // absent, and its index is stored afterwards.
  template <class Make>
  static std::uint32_t cached(Cache& cache, const void* key, Make make) {
    for (const auto& [k, index] : cache)
      if (k == key) return index;
    std::uint32_t index = make();
    cache.emplace_back(key, index);
    return index;
  }

  const SaveNames& names_;
  Graph g_;
  Cache classes_, item_types_;
  // Maps each text to its node in the graph being built.
  std::unordered_map<std::string, Value> strings_;
};

// ------------------------------------------------------------------------------------------
// Graphs to records, refusing anything else.

// Where in the record a value sits, for messages ("$[1].LevelLines[0].Distance"); built only
// when a message needs it.
struct Path {
  // Not owned: a Path points at its holder's Path on the call stack, so the holder must stay alive
  // while its children are in use.
  const Path* parent = nullptr;
  const char* member = nullptr;  // or else an index
  std::size_t index = 0;
  std::size_t offset = 0;  // of the record that holds the value

  // A child keeps the holder's offset; only inside() changes it.
  Path at(const char* m) const { return {this, m, 0, offset}; }
  Path at(std::size_t i) const { return {this, nullptr, i, offset}; }
  // The same place in the text, but with the offset of `n`: used on entering an object or array,
  // so that errors about its contents report where it starts. It adds no step to the path.
  Path inside(const Node& n) const { return {parent, member, index, n.offset}; }
  std::string text() const {
    // The Path without a parent is the root and prints as "$"; its own member and index are
    // ignored.
    std::string s = parent ? parent->text() : "$";
    if (!parent) return s;
    return member ? s + "." + member : s + fmt::format("[{}]", index);
  }
};

struct Expected {
  const char* name;
  std::optional<Primitive> primitive;  // else a reference (string, object or array) or null
};

struct Schema {
  const char* class_name;  // nullptr: any (the 2D vector's class is named by its writer)
  std::span<const Expected> members;
  const char* what;  // for messages
};

// Strings, enumerations, records, vectors and optionals give nullopt, which check_class() takes to
// mean that the member must not be primitive.
template <class T>
constexpr std::optional<Primitive> primitive_of() {
  if constexpr (std::is_same_v<T, std::int32_t>)
    return Primitive::Int32;
  else if constexpr (std::is_same_v<T, float>)
    return Primitive::Single;
  else if constexpr (std::is_same_v<T, bool>)
    return Primitive::Boolean;
  else
    return std::nullopt;
}

template <class T>
constexpr auto expected_members() {
  if constexpr (Enumeration<T>) {
    return std::array{Expected{kEnumerationMember, Primitive::Int32}};
  } else {
    // Unpacks the tuple of field descriptions into an array at compile time, keeping their order.
    // That order is also the index into Members.
    return std::apply(
        [](const auto&... f) {
          return std::array{
              Expected{f.name, primitive_of<typename std::remove_cvref_t<decltype(f)>::type>()}...};
        },
        Described<T>::fields);
  }
}

template <class T>
constexpr auto kExpected = expected_members<T>();
// One constant per type, so its address identifies the type: Decoder::members() compares schemas
// by address.
template <class T>
constexpr Schema kSchema{Described<T>::class_name, kExpected<T>, Described<T>::what};

class Decoder {
 public:
  // used_ has an entry per node and checked_ one per class, both at full size from the start. The
  // graph is only referred to and must outlive the Decoder.
  explicit Decoder(const Graph& g) : g_(g), used_(g.nodes.size(), false), checked_(g.classes.size()) {}

  // Valid only after root() has returned nothing; before a failure there is no error to read.
  Error error() const { return *error_; }

  template <class T>
  std::optional<T> root() {
    T out{};
    // A failure drops the partly filled record, so a caller gets a whole one or none.
    if (!read(g_.root, Path{nullptr, nullptr, 0, g_.node(g_.root).offset}, out)) return std::nullopt;
    return out;
  }

 private:
  // A schema's members, in its order, as slots of the object's class.
  using Members = std::array<std::uint32_t, 8>;

  // Keeps the first error, the one nearest the cause. Returning false lets a caller fail and
  // return in one statement. The offset is that of `node` when given, otherwise that of the record
  // holding the value.
  bool fail(const Path& p, const Node* node, std::string what) {
    if (!error_) error_ = Error{node ? node->offset : p.offset, p.text() + ": " + what};
    return false;
  }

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
    // Reached only for node values; the other kinds have returned above, so as_node() is valid.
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
    // Null is refused here as well, so a field that may be null has to be an optional, which
    // read() tests before it gets this far.
    if (v.kind() != Value::Kind::Node || g_.nodes[v.as_node()].kind != kind)
      return fail(p, nullptr, fmt::format("expected {}, found {}", what, found(v))), nullptr;
    const Node& n = g_.nodes[v.as_node()];
    // Strings are exempt because Builder itself writes equal texts as one shared node.
    if (kind != Node::Kind::String) {
      if (used_[v.as_node()]) return fail(p, &n, fmt::format("{} that is used twice", what)), nullptr;
      used_[v.as_node()] = true;
    }
    return &n;
  }

  // An array whose items are declared as the class `item_class` (any class when null) or,
  // with `booleans`, as Boolean.
  const Node* items_of(Value v, const Path& p, const char* what, const char* item_class, bool booleans) {
    const Node* n = node(v, Node::Kind::Array, p, what);
    if (!n) return nullptr;
    const TypeSpec& t = g_.item_type(*n);
    // This compares only the declared item type. For arrays of objects, read() still checks the
    // class of each item.
    bool fits = booleans ? t.kind == BinaryType::Primitive && t.primitive == Primitive::Boolean
                         : (t.kind == BinaryType::Class || t.kind == BinaryType::SystemClass) &&
                               (!item_class || t.class_name == item_class);
    if (!fits) return fail(p, n, fmt::format("expected {}, found {}", what, found(v))), nullptr;
    return n;
  }

  // The class of `n` checked against the schema of T once per file; its members' slots.
  template <class T>
  const Members* members(const Node& n, const Path& p) {
    // Keyed by the class in the file and compared by schema, so a class met again as another
    // record type is checked anew. The returned pointer stays valid during nested reads because
    // checked_ does not change size.
    Checked& c = checked_[n.type];
    if (c.schema != &kSchema<T>) {
      if (!check_class(n, kSchema<T>, p, c.members)) return nullptr;
      // Set only after the check has passed, so the stored slots are not used for a class that
      // failed.
      c.schema = &kSchema<T>;
    }
    return &c.members;
  }

  bool check_class(const Node& n, const Schema& schema, const Path& p, Members& members) {
    const ClassInfo& info = g_.class_of(n);
    if (schema.class_name && info.name != schema.class_name)
      return fail(p, &n, fmt::format("expected {}, found an object of class \"{}\"", schema.what, info.name));
    // With equal counts, finding each of the distinct expected names below also proves that the
    // class has no extra member.
    if (info.members.size() != schema.members.size())
      return fail(p, &n,
                  fmt::format("expected {}, found class \"{}\" with {} members", schema.what, info.name,
                              info.members.size()));
    // Members are matched by name, so their order in the file is free. If the schema lists X, Y
    // and the file declares Y, X, the slots become 1, 0.
    for (std::size_t i = 0; i < schema.members.size(); ++i) {
      const Expected& e = schema.members[i];
      auto it = std::find_if(info.members.begin(), info.members.end(),
                             [&](const tv::nrbf::Member& m) { return m.name == e.name; });
      if (it == info.members.end())
        return fail(p, &n, fmt::format("class \"{}\" has no member \"{}\"", info.name, e.name));
      bool primitive = it->type.kind == BinaryType::Primitive;
      // A primitive must match exactly. For a reference it is enough here that the member is not
      // primitive; read() examines the value it leads to.
      if (e.primitive ? !primitive || it->type.primitive != *e.primitive : primitive)
        return fail(p, &n, fmt::format("member \"{}\" of class \"{}\" has another type", e.name, info.name));
      members[i] = static_cast<std::uint32_t>(it - info.members.begin());
    }
    return true;
  }

  // A slot the class check has found to be of this primitive type.
  static void scalar(Value v, std::int32_t& out) { out = v.as_int32(); }
  static void scalar(Value v, float& out) { out = v.as_single(); }
  static void scalar(Value v, bool& out) { out = v.as_bool(); }

  // False means that fail() has recorded an error, and `out` may then be partly filled.
  template <class T>
  bool read(Value v, const Path& p, T& out) {
    if constexpr (Scalar<T>) {
      // No test of the value's kind is needed: check_class() or items_of() has already matched the
      // declared type.
      scalar(v, out);
      return true;
    } else if constexpr (kIsOptional<T>) {
      // Null leaves the optional as it was; anything else is read into a new value inside it.
      return v.is_null() || read(v, p, out.emplace());
    } else if constexpr (std::is_same_v<T, std::string>) {
      const Node* n = node(v, Node::Kind::String, p, "a string");
      if (!n) return false;
      out = g_.text(*n);
      return true;
    } else if constexpr (Enumeration<T>) {
      const Node* n = node(v, Node::Kind::Object, p, Described<T>::what);
      const Members* m = n ? members<T>(*n, p) : nullptr;
      if (!m) return false;
      out = static_cast<T>(g_.slots(*n)[(*m)[0]].as_int32());
      return true;
    } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
      const Node* n = items_of(v, p, "an array of Boolean", nullptr, true);
      if (!n) return false;
      out.resize(n->count);
      auto s = g_.slots(*n);
      for (std::size_t i = 0; i < s.size(); ++i) out[i] = s[i].as_bool();
      return true;
    } else if constexpr (kIsStructVector<T>) {
      return structs(v, p, out);
    } else if constexpr (kIsVector<T>) {
      return objects(v, p, out);
    } else {
      static_assert(Record<T>, "no wire form for this field");
      // check_class() writes one slot per field without a bounds test, so a ninth field has to
      // fail here, at compile time, until Members is enlarged.
      static_assert(kFieldCount<T> <= std::tuple_size_v<Members>,
                    "a record of more members than Members holds");
      const Node* n = node(v, Node::Kind::Object, p, Described<T>::what);
      const Members* m = n ? members<T>(*n, p) : nullptr;
      if (!m) return false;
      // Named, not a temporary, because the paths of the fields point back to it while they are
      // read.
      const Path in = p.inside(*n);
      auto s = g_.slots(*n);
      return all_fields<T>(
          [&](const auto& f, std::size_t i) { return read(s[(*m)[i]], in.at(f.name), out.*f.member); });
    }
  }

  // An array of structs: in place, as every file has them, one class for all; or else as an
  // array of objects.
  template <StructRecord Item>
  bool structs(Value v, const Path& p, std::vector<Item>& out) {
    if (v.kind() == Value::Kind::Node && g_.node(v).kind == Node::Kind::StructArray) {
      const Node* array = node(v, Node::Kind::StructArray, p, Described<Item>::many);
      if (!array) return false;
      // The items share one class, so a single check covers them all, reported under index 0. It
      // runs for an empty array too.
      const Members* m = members<Item>(*array, p.inside(*array).at(std::size_t{0}));
      if (!m) return false;
      const Value* values = g_.values.data() + array->first;
      out.resize(array->count);
      for (Item& item : out) {
        each_field<Item>([&](const auto& f, std::size_t i) { scalar(values[(*m)[i]], item.*f.member); });
        // The step is right because the class check has found exactly this many members in the
        // file's class. Within an item, the slots found by name pick the fields.
        values += kFieldCount<Item>;
      }
      return true;
    }
    // A null or a value of another kind also comes here, and items_of() refuses it with a message.
    return objects(v, p, out);
  }

  // An array of objects (or of nulls where the field allows them), each read by its own description.
  template <class T>
  bool objects(Value v, const Path& p, std::vector<T>& out) {
    using Item = typename Unwrapped<T>::type;
    const Node* array = items_of(v, p, Described<Item>::many, Described<Item>::class_name, false);
    if (!array) return false;
    const Path in = p.inside(*array);
    // Sized before reading, so each item is filled in place. A null item passes only if T is an
    // optional; otherwise reading it fails with its index in the path.
    out.resize(array->count);
    auto slots = g_.slots(*array);
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (!read(slots[i], in.at(i), out[i])) return false;
    return true;
  }

  // `schema` stays null until a class has passed a check; `members` has meaning only from then on.
  struct Checked {
    const Schema* schema = nullptr;
    Members members{};
  };

  const Graph& g_;
  std::vector<bool> used_;
  std::vector<Checked> checked_;  // by class
  std::optional<Error> error_;
};

// The graph lives until the end of this function, and the Decoder refers to it. Texts are copied
// into the record, so nothing returned depends on the graph.
template <class T>
Result<T> decode(std::string_view bytes) {
  Result<Graph> graph = tv::nrbf::read(bytes);
  if (!graph) return graph.error();
  Decoder d(graph.value());
  std::optional<T> out = d.root<T>();
  if (!out) return d.error();
  return std::move(*out);
}

template <class T>
std::string encode(const T& content, const SaveNames& names) {
  return tv::nrbf::write(Builder(names).build(content));
}

// Returns nothing both for an absent file and for one that could not be read; only the second is
// set aside, with the reason. T follows from the function passed, and that parameter hides the
// decode template above.
template <class T>
std::optional<T> load(const tv::DataFolder& folder, std::string_view name,
                      Result<T> (*decode)(std::string_view)) {
  // An absent file is no damage, so it is neither moved nor reported.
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
  return encode(levels, names);
}
std::string encode_colors(const std::vector<bool>& colors) {
  // A bare array of Booleans names no class or library, so default names do not affect the bytes.
  return encode(colors, SaveNames{});
}
std::string encode_accessories(const AccessorySave& accessories, const SaveNames& names) {
  return encode(accessories, names);
}
std::string encode_player(const PlayerData& player, const SaveNames& names) {
  return encode(player, names);
}

Result<SavedLevels> decode_levels(std::string_view bytes) {
  return decode<SavedLevels>(bytes);
}
Result<std::vector<bool>> decode_colors(std::string_view bytes) {
  return decode<std::vector<bool>>(bytes);
}
Result<AccessorySave> decode_accessories(std::string_view bytes) {
  return decode<AccessorySave>(bytes);
}
Result<PlayerData> decode_player(std::string_view bytes) {
  return decode<PlayerData>(bytes);
}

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
  // The names are copied into the closure as well: the Builder refers to them while it encodes,
  // when the caller's object may be gone.
  return folder.create_with(kLevelsFile,
                            [levels = std::move(levels), names] { return encode_levels(levels, names); });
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
  return folder.create_with(kPlayerFile,
                            [player = std::move(player), names] { return encode_player(player, names); });
}

// Adapts saved flags to a catalogue whose length may differ: flags true, false, true become true,
// false, true, false, false for length 5 and true, false for length 2. Without saved flags all are
// false.
std::vector<bool> fit_flags(const Flags& flags, std::size_t catalogue_length) {
  std::vector<bool> fitted(catalogue_length, false);
  if (flags) std::copy_n(flags->begin(), std::min(flags->size(), catalogue_length), fitted.begin());
  return fitted;
}

}  // namespace tolvane
