/*
 * Reads a serialised object stream from front to back into a Graph, or reports the first failure
 * with its offset. run() checks the header, then calls record() until the end record; record()
 * picks a branch by the type byte and recurses through object() and array() for nested values.
 * Values go straight into slots reserved in the graph, while references are kept as fixups and
 * filled in once the objects are known. Arrays of primitive-only structs take a shorter path that
 * keeps their values in place and can change to ordinary objects midway.
 */
#include "platform/nrbf/reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

namespace tv::nrbf {
namespace {

// Each nested value is a recursion from record() through object() or an array method and back, so
// this bounds the call stack. Top-level records have depth 0, and depth 32 is still accepted.
constexpr int kMaxDepth = 32;
// Null runs are the only records that fill more slots than they take bytes.
constexpr std::size_t kNullRunSlots = std::size_t{1} << 16;
// Slot and node numbers are 32-bit.
constexpr std::size_t kMaxInput = std::size_t{1} << 30;

// Serves both as the test for a supported primitive and as its size in the stream. type_spec()
// refuses codes without a size, which is why later code dereferences the result unchecked.
std::optional<std::size_t> primitive_size(std::uint8_t code) {
  switch (static_cast<Primitive>(code)) {
    case Primitive::Boolean:
      return 1;
    case Primitive::Int32:
    case Primitive::Single:
      return 4;
  }
  return std::nullopt;
}

// Used for messages only, so it also names types that primitive_size() refuses: code 6 is reported
// as "Double". The code is the index into the table, so the order of the entries matters.
const char* primitive_name(std::uint8_t code) {
  static const char* const names[] = {
      "0",     "Boolean", "Byte",     "Char",     "4",      "Decimal", "Double", "Int16", "Int32", "Int64",
      "SByte", "Single",  "TimeSpan", "DateTime", "UInt16", "UInt32",  "UInt64", "Null",  "String"};
  return code < std::size(names) ? names[code] : "unknown";
}

// Ids to indices. A file numbers its objects, libraries and structs with one counter (objects
// from 1 up, structs from -1 down), and each number stands for a record of 5 bytes or more, so
// no id is larger than a fifth of the file: dense tables, bounded by its size.
class IdTable {
 public:
  // Ids with a magnitude up to and including the limit are accepted; the tables are empty until
  // the first insert.
  explicit IdTable(std::size_t limit) : limit_(limit) {}

  // Must be asked before insert(), which caps its table at limit_ + 1 entries and then indexes it
  // without another check.
  bool in_range(std::int32_t id) const { return magnitude(id) <= limit_; }
  // The index stored for `id`, if any.
  std::optional<std::uint32_t> find(std::int32_t id) const {
    // Negative and positive ids have separate tables, so 3 and -3 are different entries although
    // both use index 3.
    const auto& t = id < 0 ? negative_ : positive_;
    std::uint64_t m = magnitude(id);
    if (m >= t.size() || t[m] == 0) return std::nullopt;
    // Entries are stored one higher than the index, so that 0 can mean a free entry; index 0 is
    // kept as 1.
    return t[m] - 1;
  }
  // False when the id is taken. The id must be in range.
  bool insert(std::int32_t id, std::uint32_t index) {
    auto& t = id < 0 ? negative_ : positive_;
    std::uint64_t m = magnitude(id);
    // Grows to at least double, so inserting rising ids does not resize each time. With 4 entries
    // and a limit of 100, id 5 gives max(6, 8) = 8 entries; id 90 then gives max(91, 16) = 91. The
    // cap of 101 still leaves room for id 100.
    if (m >= t.size())
      t.resize(std::min<std::uint64_t>(std::max<std::uint64_t>(m + 1, t.size() * 2), limit_ + 1));
    if (t[m] != 0) return false;
    t[m] = index + 1;
    return true;
  }

 private:
  // Widened before negating, because the smallest 32-bit integer has no positive counterpart in 32
  // bits.
  static std::uint64_t magnitude(std::int32_t id) { return id < 0 ? -static_cast<std::int64_t>(id) : id; }
  std::size_t limit_;
  std::vector<std::uint32_t> positive_, negative_;
};

// Where a record is read: what may stand there differs.
enum class Place { TopLevel, Member, Item };

// Holds the state of one read. The parsing methods share the cursor pos_ and return false once
// fail() has recorded an error, and callers pass that false straight up. run() moves the graph or
// the error out, so a Reader serves a single call.
class Reader {
 public:
  // Both id tables get the same limit: a 100-byte input allows ids up to 22 in either direction.
  explicit Reader(std::string_view in)
      : in_(in),
        budget_(in.size() + kNullRunSlots),
        objects_(in.size() / 5 + 2),
        metadata_(in.size() / 5 + 2) {}

  Result<Graph> run() {
    if (in_.size() > kMaxInput) return Error{0, "the file is larger than a save file can be"};
    // About one slot in 8 bytes and one node in 64 in a save file: saves growing the tables.
    graph_.values.reserve(in_.size() / 8);
    graph_.nodes.reserve(in_.size() / 64);
    if (!header()) return std::move(*error_);
    for (;;) {
      bool end = false;
      std::uint32_t covered = 0;
      // Top-level records have no parent slot to fill. Their objects are reached through the id
      // table, by a reference or as the root.
      if (!record(Place::TopLevel, kNoSlot, 0, covered, end)) return std::move(*error_);
      if (end) break;
    }
    if (pos_ != in_.size())
      return Error{pos_, fmt::format("{} byte(s) after the end record", in_.size() - pos_)};
    // References are resolved only now because one may name an object that comes later in the
    // file, or one that contains it. Fixups hold slot numbers rather than pointers, since the
    // values table moves as it grows.
    for (const Fixup& f : fixups_) {
      auto node = objects_.find(f.id);
      if (!node)
        return Error{f.offset, fmt::format("reference to object {}, which the file does not hold", f.id)};
      graph_.values[f.slot] = Value::node(*node);
    }
    auto root = objects_.find(root_id_);
    // Offset 1 is where the header holds the root id, right after its type byte.
    if (!root) return Error{1, fmt::format("the root object {} is not in the file", root_id_)};
    graph_.root = Value::node(*root);
    return std::move(graph_);
  }

 private:
  // Marks a value without a parent slot. It cannot collide with a real slot: the budget keeps the
  // table to at most 2^30 + 2^16 slots.
  static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

  struct Fixup {
    std::uint32_t slot;
    std::int32_t id;
    std::size_t offset;
  };

  // Keeps only the first error, which lies closest to the cause, and returns false so that callers
  // can write "return fail(...)".
  bool fail(std::size_t at, std::string message) {
    if (!error_) error_ = Error{at, std::move(message)};
    return false;
  }

  // pos_ never passes the end of the input, so the subtraction cannot wrap; comparing pos_ + n
  // with the size would lose that guarantee for a huge n.
  bool need(std::size_t n, const char* what) {
    if (in_.size() - pos_ >= n) return true;
    return fail(pos_, fmt::format("the file ends inside {}", what));
  }

  bool u8(std::uint8_t& v, const char* what) {
    if (!need(1, what)) return false;
    v = static_cast<std::uint8_t>(in_[pos_++]);
    return true;
  }

  // Put together byte by byte, so neither the host's byte order nor the alignment matters: bytes
  // 01 02 00 00 give 1 + 2 * 256 = 513.
  bool u32(std::uint32_t& v, const char* what) {
    if (!need(4, what)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(in_.data() + pos_);
    v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
        std::uint32_t{p[3]} << 24;
    pos_ += 4;
    return true;
  }

  bool i32(std::int32_t& v, const char* what) {
    std::uint32_t u = 0;
    if (!u32(u, what)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }

  // For lengths and member counts: callers cast the result to an unsigned type, where a negative
  // number would become a huge one. The error points at the number's first byte, not past it.
  bool count(std::int32_t& v, const char* what) {
    std::size_t at = pos_;
    if (!i32(v, what)) return false;
    if (v < 0) return fail(at, fmt::format("negative {} {}", what, v));
    return true;
  }

  // A length-prefixed UTF-8 string (the prefix is 7 bits a byte, low bits first).
  bool str(std::string& s, const char* what) {
    std::size_t at = pos_;
    std::uint32_t length = 0;
    for (int i = 0;; ++i) {
      std::uint8_t b = 0;
      if (!u8(b, what)) return false;
      // The fifth byte supplies bits 28 to 30, so it may be at most 7. The same test refuses a set
      // continuation bit there, which ends the loop after five bytes at the latest.
      if (i == 4 && b > 7) return fail(at, fmt::format("the length of {} does not fit 31 bits", what));
      // Bytes ac 02 give 0x2c + (2 << 7) = 44 + 256 = 300.
      length |= std::uint32_t{b & 0x7fu} << (7 * i);
      if (!(b & 0x80)) break;
    }
    if (in_.size() - pos_ < length)
      return fail(at, fmt::format("{} of {} bytes runs past the end of the file", what, length));
    // The repaired text can differ in length from the stored bytes, so the cursor moves by the
    // length from the file and not by the size of s.
    s = sanitized_utf8(in_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  // Must come before the graph reserves the slots, so that a small file cannot ask for a huge
  // table. A 100-byte file starts with 65,636 slots; an array claiming a million nulls is refused
  // before memory is taken for it.
  bool take_slots(std::size_t n, std::size_t at, const char* what) {
    if (n > budget_) return fail(at, fmt::format("{} of {} slots is more than the file can hold", what, n));
    budget_ -= n;
    return true;
  }

  // The type byte is followed by four 32-bit numbers: root id, header id, major and minor version.
  // The major version therefore starts at offset 1 + 4 + 4 = 9, the offset given in its error.
  bool header() {
    std::uint8_t type = 0;
    if (!u8(type, "the header")) return false;
    if (type != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader))
      return fail(0, fmt::format("not a serialisation stream (first byte 0x{:02x})", type));
    std::int32_t header_id = 0, major = 0, minor = 0;
    if (!i32(root_id_, "the header") || !i32(header_id, "the header") || !i32(major, "the header") ||
        !i32(minor, "the header"))
      return false;
    if (major != 1 || minor != 0)
      return fail(9, fmt::format("format version {}.{}, expected 1.0", major, minor));
    return true;
  }

  // Called before an object's members or an array's items are read, so a repeated id fails early.
  // It also gives the node its offset, which fits 32 bits because of kMaxInput.
  bool register_object(std::int32_t id, std::uint32_t node, std::size_t at) {
    if (id == 0) return fail(at, "object id 0");
    if (!objects_.in_range(id))
      return fail(at, fmt::format("object id {} is beyond what the file can number", id));
    if (!objects_.insert(id, node)) return fail(at, fmt::format("object id {} used twice", id));
    graph_.nodes[node].offset = static_cast<std::uint32_t>(at);
    return true;
  }

  // Library ids have their own map, and a library record must come before the first type or class
  // that names it.
  bool library_name(std::int32_t id, std::string& name, std::size_t at) {
    auto it = libraries_.find(id);
    if (it == libraries_.end()) return fail(at, fmt::format("library {} is not defined", id));
    name = it->second;
    return true;
  }

  // Reads whatever follows the kind byte: a primitive code, a class name, a class name with a
  // library id, or nothing. The caller has already read the kind itself, because a class record
  // lists the kinds of its members together before these details.
  bool type_spec(BinaryType kind, TypeSpec& type, std::size_t at) {
    // Clearing type is harmless to kind even where callers pass type's own field, since kind is a
    // copy.
    type = TypeSpec{};
    type.kind = kind;
    switch (kind) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray: {
        std::uint8_t code = 0;
        if (!u8(code, "a primitive type")) return false;
        if (!primitive_size(code))
          return fail(pos_ - 1,
                      fmt::format("primitive type {} ({}) is not supported", code, primitive_name(code)));
        type.primitive = static_cast<Primitive>(code);
        return true;
      }
      case BinaryType::SystemClass:
        return str(type.class_name, "a class name");
      case BinaryType::Class: {
        std::int32_t library = 0;
        return str(type.class_name, "a class name") && i32(library, "a library id") &&
               library_name(library, type.library, at);
      }
      case BinaryType::String:
      case BinaryType::Object:
      case BinaryType::ObjectArray:
      case BinaryType::StringArray:
        return true;
    }
    return fail(at, fmt::format("unknown member type {}", static_cast<int>(kind)));
  }

  bool binary_type(BinaryType& kind) {
    std::uint8_t b = 0;
    if (!u8(b, "a member type")) return false;
    // Checked before the cast, so type_spec() receives only named kinds from here. pos_ - 1 is the
    // byte just read.
    if (b > static_cast<std::uint8_t>(BinaryType::PrimitiveArray))
      return fail(pos_ - 1, fmt::format("unknown member type {}", b));
    kind = static_cast<BinaryType>(b);
    return true;
  }

  // ClassWithMembersAndTypes (with_library) or SystemClassWithMembersAndTypes, after its type.
  bool parse_class_record(std::size_t at, bool with_library, std::int32_t& id, ClassInfo& info) {
    // Fills only id and info and leaves the graph and the id tables alone. struct_items() depends
    // on that: it may parse a record, rewind and let the ordinary path parse it again without a
    // duplicate class.
    std::int32_t members = 0;
    if (!i32(id, "a class record") || !str(info.name, "a class name") || !count(members, "member count"))
      return false;
    // Every member takes at least its name's length byte, its type byte and its value.
    if (static_cast<std::size_t>(members) > (in_.size() - pos_) / 3)
      return fail(at,
                  fmt::format("class {} has {} members, more than the file can hold", info.name, members));
    info.members.resize(static_cast<std::size_t>(members));
    // The layout is by column: the names of the members, then their kind bytes, then the extra
    // details for those kinds that have some. Merging the three loops would read the wrong bytes.
    for (Member& m : info.members)
      if (!str(m.name, "a member name")) return false;
    for (Member& m : info.members)
      if (!binary_type(m.type.kind)) return false;
    for (Member& m : info.members)
      if (!type_spec(m.type.kind, m.type, at)) return false;
    if (with_library) {
      std::int32_t library = 0;
      if (!i32(library, "a class record") || !library_name(library, info.library, at)) return false;
    }
    // The id is that of the object which brings the class record, and structs have negative ids.
    info.value_type = id < 0;
    return true;
  }

  // The id of the first object also names its class record for later ClassWithId records. It goes
  // into metadata_ here, and object() enters the same number in objects_, so the two tables must
  // stay apart.
  bool add_class_record(std::size_t at, std::int32_t id, ClassInfo info, std::uint32_t& class_index) {
    class_index = graph_.add_class(std::move(info));
    if (!metadata_.in_range(id) || !metadata_.insert(id, class_index))
      return fail(at, fmt::format("class record id {} used twice or out of range", id));
    return true;
  }

  bool class_record(std::size_t at, bool with_library, std::int32_t& id, std::uint32_t& class_index) {
    ClassInfo info;
    return parse_class_record(at, with_library, id, info) &&
           add_class_record(at, id, std::move(info), class_index);
  }

  // Reads a value without a type byte in front; its type comes from the class, the array or the
  // byte before it. The slot must exist already, so kNoSlot is not allowed here.
  bool primitive(Primitive p, std::uint32_t slot) {
    Value v;
    std::size_t at = pos_;
    switch (p) {
      case Primitive::Boolean: {
        std::uint8_t b = 0;
        if (!u8(b, "a Boolean")) return false;
        if (b > 1) return fail(at, fmt::format("a Boolean is 0 or 1, found {}", b));
        v = Value::boolean(b != 0);
        break;
      }
      case Primitive::Int32: {
        std::int32_t i = 0;
        if (!i32(i, "an Int32")) return false;
        v = Value::int32(i);
        break;
      }
      case Primitive::Single: {
        std::uint32_t u = 0;
        if (!u32(u, "a Single")) return false;
        v = Value::single(std::bit_cast<float>(u));
        break;
      }
    }
    graph_.values[slot] = v;
    return true;
  }

  bool object(std::size_t at, std::int32_t id, std::uint32_t class_index, std::uint32_t slot, int depth) {
    const std::size_t members = graph_.classes[class_index].members.size();
    if (!take_slots(members, at, "an object")) return false;
    // Only structs are numbered down from -1, wherever their class record came first.
    if (id < 0) graph_.classes[class_index].value_type = true;
    // Reserves the slots of all members before any member is read. Nested objects append theirs
    // behind, which keeps this object's slots contiguous, as first + i requires.
    Value obj = graph_.add_object(class_index);
    if (!register_object(id, obj.as_node(), at)) return false;
    if (slot != kNoSlot) graph_.values[slot] = obj;
    const std::uint32_t first = graph_.nodes[obj.as_node()].first;
    for (std::size_t i = 0; i < members; ++i) {
      // Looked up each time: reading a member may add classes.
      const TypeSpec& type = graph_.classes[class_index].members[i].type;
      // Copied out of the class, as are the numbers used below, so nothing refers into the class
      // table when record() makes it grow.
      const Primitive p = type.primitive;
      auto member_slot = static_cast<std::uint32_t>(first + i);
      // Members declared primitive stand as bare values; the others each start with a record type
      // byte, even when they are null.
      if (type.kind == BinaryType::Primitive) {
        if (!primitive(p, member_slot)) return false;
      } else {
        bool end = false;
        std::uint32_t covered = 0;
        if (!record(Place::Member, member_slot, depth + 1, covered, end)) return false;
      }
    }
    return true;
  }

  // Common end of the four array records, once id, length and item type are known. It chooses
  // between bare primitives, structs kept in place and one record per item.
  bool array(std::size_t at, std::int32_t id, std::int32_t length, TypeSpec items, std::uint32_t slot,
             int depth) {
    // The length comes from count() and is not negative. Dividing the remaining bytes avoids an
    // overflow: with 100 bytes left, at most 25 Int32 items pass.
    std::size_t n = static_cast<std::size_t>(length);
    if (items.kind == BinaryType::Primitive &&
        n > (in_.size() - pos_) / *primitive_size(static_cast<std::uint8_t>(items.primitive)))
      return fail(at, fmt::format("array of {} {} items runs past the end of the file", n,
                                  primitive_name(static_cast<std::uint8_t>(items.primitive))));
    // Looking at the first item needs one to exist, so an empty array of a class type stays an
    // ordinary Array node.
    if ((items.kind == BinaryType::Class || items.kind == BinaryType::SystemClass) && n > 0) {
      std::optional<std::uint32_t> structs;
      if (!struct_items(items, structs)) return false;
      // struct_items() has consumed the first item's record header by now, so struct_array()
      // continues at that item's values.
      if (structs) return struct_array(at, id, n, *structs, std::move(items), slot, depth);
    }
    if (!take_slots(n, at, "an array")) return false;
    Value arr = graph_.add_array(graph_.add_item_type(items), static_cast<std::uint32_t>(n));
    if (!register_object(id, arr.as_node(), at)) return false;
    if (slot != kNoSlot) graph_.values[slot] = arr;
    const std::uint32_t first = graph_.nodes[arr.as_node()].first;
    if (items.kind == BinaryType::Primitive) {
      for (std::size_t i = 0; i < n; ++i)
        if (!primitive(items.primitive, static_cast<std::uint32_t>(first + i))) return false;
      return true;
    }
    return item_records(first, 0, n, depth);
  }

  // Reads the items from index `from` on, so that ordinary() can join in the middle. `first` is
  // the slot of item 0, not of item `from`.
  bool item_records(std::uint32_t first, std::size_t from, std::size_t n, int depth) {
    for (std::size_t i = from; i < n;) {
      std::size_t item_at = pos_;
      bool end = false;
      std::uint32_t covered = 1;
      if (!record(Place::Item, static_cast<std::uint32_t>(first + i), depth + 1, covered, end)) return false;
      // At item 3 of 10, a run of 5 nulls fits the 7 items left and moves on to item 8; a run of 8
      // is refused. record() refuses a run of 0, so the loop always advances.
      if (covered > n - i)
        return fail(item_at, fmt::format("a run of {} nulls overruns the array of {} items", covered, n));
      i += covered;
    }
    return true;
  }

  // Name and library must equal the declared item type, because a struct array keeps a single
  // class for its items. An array declared with some other class, such as a base class, is read as
  // ordinary records.
  bool flat(const ClassInfo& c, const TypeSpec& items) const {
    return c.value_type && c.name == items.class_name && c.library == items.library &&
           std::all_of(c.members.begin(), c.members.end(),
                       [](const Member& m) { return m.type.kind == BinaryType::Primitive; });
  }

  // Whether the first item starts an array of structs that can be kept flat (its class in
  // `structs`, defined when the item brings its class record). Otherwise nothing is consumed.
  bool struct_items(const TypeSpec& items, std::optional<std::uint32_t>& structs) {
    const std::size_t start = pos_;
    // With no byte left, record() reports the end of the file.
    if (pos_ >= in_.size()) return true;
    const auto type = static_cast<RecordType>(in_[pos_]);
    if (type == RecordType::ClassWithId) {
      std::int32_t id = 0, metadata = 0;
      ++pos_;
      // Only the id, the class id and the type byte are consumed here, 9 bytes in all. A positive
      // id means an object rather than a struct, and the array is then read the ordinary way.
      if (i32(id, "a class record") && i32(metadata, "a class record") && id < 0)
        if (auto c = metadata_.find(metadata)) {
          graph_.classes[*c].value_type = true;  // as in object()
          if (flat(graph_.classes[*c], items)) structs = *c;
        }
    } else if (type == RecordType::ClassWithMembersAndTypes ||
               type == RecordType::SystemClassWithMembersAndTypes) {
      std::int32_t id = 0;
      ClassInfo info;
      ++pos_;
      if (!parse_class_record(start, type == RecordType::ClassWithMembersAndTypes, id, info)) return false;
      if (flat(info, items)) {
        std::uint32_t c = 0;
        // The class is registered only once the array is known to be flat. Doing it earlier would
        // make the second parse after a rewind fail on a repeated id.
        if (!add_class_record(start, id, std::move(info), c)) return false;
        structs = c;
      }
    }
    // No earlier error can be lost here, since a recorded error ends the reading before this
    // point.
    error_.reset();  // a cut header is found again, and reported, by the ordinary reading
    if (!structs) pos_ = start;
    return true;
  }

  // An array of structs, its first item's record read up to its values. Should an item turn out
  // to be something else, the array becomes an ordinary one from there on.
  bool struct_array(std::size_t at, std::int32_t id, std::size_t n, std::uint32_t class_index, TypeSpec items,
                    std::uint32_t slot, int depth) {
    const std::size_t members = graph_.classes[class_index].members.size();
    // Charged before the node is made; a later change to ordinary objects is charged separately.
    if (!take_slots(n * members, at, "an array")) return false;
    Value arr = graph_.add_struct_array(class_index, static_cast<std::uint32_t>(n));
    if (!register_object(id, arr.as_node(), at)) return false;
    if (slot != kNoSlot) graph_.values[slot] = arr;
    const std::uint32_t first = graph_.nodes[arr.as_node()].first;
    const ClassInfo& c = graph_.classes[class_index];
    // The size of one item's values in the file, equal for each item because the members have
    // fixed sizes. Two Singles make 8 bytes, so a whole later item takes 9 + 8 = 17.
    std::size_t value_bytes = 0;
    for (const Member& m : c.members)
      value_bytes += *primitive_size(static_cast<std::uint8_t>(m.type.primitive));
    for (std::size_t i = 0; i < n; ++i) {
      // The usual item, ClassWithId on this class with its values, read at once.
      if (i > 0 && in_.size() - pos_ >= 9 + value_bytes &&
          fast_struct(class_index, first + i * members, value_bytes))
        continue;
      // Reached near the end of the input or when fast_struct() declined. It repeats the header
      // checks with bounds tests, so that a cut or faulty item gets a proper message.
      if (i > 0) {
        const std::size_t item_at = pos_;
        std::int32_t item_id = 0, metadata = 0;
        bool same = pos_ < in_.size() && static_cast<RecordType>(in_[pos_]) == RecordType::ClassWithId;
        if (same) {
          ++pos_;
          if (!i32(item_id, "a class record") || !i32(metadata, "a class record")) return false;
          same = item_id < 0 && metadata_.find(metadata) == class_index;
        }
        // For example a null, a library record or an object of another class. The cursor returns
        // to the type byte because record() expects to read it itself.
        if (!same) {
          pos_ = item_at;
          return ordinary(arr.as_node(), i, std::move(items), depth);
        }
      }
      // Reads the values of the first item, and of later ones that did not go the fast way. Slots
      // that a declined fast_struct() had partly filled are simply written again.
      for (std::size_t m = 0; m < members; ++m) {
        const Primitive p = graph_.classes[class_index].members[m].type.primitive;
        if (!primitive(p, static_cast<std::uint32_t>(first + i * members + m))) return false;
      }
    }
    return true;
  }

  // One struct item when it is a ClassWithId record of `class_index` with a negative id; false,
  // with nothing consumed, when it is anything else (or a Boolean is not 0 or 1).
  bool fast_struct(std::uint32_t class_index, std::size_t slot, std::size_t value_bytes) {
    // The caller must have checked that 9 + value_bytes bytes remain; nothing is bounds-checked
    // here. The 9 are the type byte, the item id at p + 1 and the class record id at p + 5.
    const auto* p = reinterpret_cast<const unsigned char*>(in_.data() + pos_);
    auto get32 = [](const unsigned char* q) {
      return std::uint32_t{q[0]} | std::uint32_t{q[1]} << 8 | std::uint32_t{q[2]} << 16 |
             std::uint32_t{q[3]} << 24;
    };
    if (p[0] != static_cast<unsigned char>(RecordType::ClassWithId)) return false;
    if (static_cast<std::int32_t>(get32(p + 1)) >= 0) return false;
    if (metadata_.find(static_cast<std::int32_t>(get32(p + 5))) != class_index) return false;
    p += 9;
    // A raw pointer is fine here because the array's slots are already reserved and nothing in the
    // loop makes the table grow.
    Value* out = graph_.values.data() + slot;
    for (const Member& m : graph_.classes[class_index].members) {
      switch (m.type.primitive) {
        case Primitive::Boolean:
          if (*p > 1) return false;
          *out++ = Value::boolean(*p++ != 0);
          break;
        case Primitive::Int32:
          *out++ = Value::int32(static_cast<std::int32_t>(get32(p)));
          p += 4;
          break;
        case Primitive::Single:
          *out++ = Value::single(std::bit_cast<float>(get32(p)));
          p += 4;
          break;
      }
    }
    // The cursor moves only after the last member is accepted, so a refusal halfway leaves it at
    // the type byte.
    pos_ += 9 + value_bytes;
    return true;
  }

  // Turns a struct array whose first `done` items are read into an ordinary array (each struct
  // an object node over its values) and reads the rest.
  bool ordinary(std::uint32_t array, std::size_t done, TypeSpec items, int depth) {
    // A copy, because the push_back calls below may move the node table.
    const Node flat_node = graph_.nodes[array];
    const std::size_t n = flat_node.count;
    const auto members = static_cast<std::uint32_t>(graph_.classes[flat_node.type].members.size());
    // The item slots come on top of the value slots charged by struct_array().
    if (!take_slots(n, flat_node.offset, "an array")) return false;
    const auto first = static_cast<std::uint32_t>(graph_.values.size());
    graph_.values.resize(graph_.values.size() + n);
    // With 5 items of 2 members at slots 10 to 19 and 2 items done, the new item slots are 20 to
    // 24. Two Object nodes are made over slots 10 and 12, slots 20 and 21 point to them, and items
    // 2 to 4 are read into slots 22 to 24.
    for (std::size_t k = 0; k < done; ++k) {
      graph_.nodes.push_back({Node::Kind::Object, flat_node.type,
                              static_cast<std::uint32_t>(flat_node.first + k * members), members,
                              flat_node.offset});
      graph_.values[first + k] = Value::node(static_cast<std::uint32_t>(graph_.nodes.size() - 1));
    }
    // The node is changed in its place, so the array's id and the parent's slot, which hold its
    // index, stay valid. `type` must change along with `kind`, as it now counts in item_types
    // instead of classes.
    Node& node = graph_.nodes[array];
    node.kind = Node::Kind::Array;
    node.type = graph_.add_item_type(std::move(items));
    node.first = first;
    return item_records(first, done, n, depth);
  }

  // Reads one record where a value stands (with any library records before it) and stores the
  // value in `slot`. `covered` is the number of array items it stands for (null runs); `end`
  // is set by the end record.
  bool record(Place place, std::uint32_t slot, int depth, std::uint32_t& covered, bool& end) {
    if (depth > kMaxDepth) return fail(pos_, fmt::format("records nested deeper than {}", kMaxDepth));
    covered = 1;
    for (;;) {
      // Errors about the record as a whole point at its type byte; `at` is taken anew after each
      // library record.
      const std::size_t at = pos_;
      std::uint8_t type = 0;
      if (!u8(type, "a record")) return false;
      auto misplaced = [&](const char* what) {
        return fail(at, fmt::format("{} {}", what,
                                    place == Place::TopLevel ? "outside an object" : "inside an object"));
      };
      switch (static_cast<RecordType>(type)) {
        case RecordType::BinaryLibrary: {
          std::int32_t id = 0;
          std::string name;
          if (!i32(id, "a library record") || !str(name, "a library name")) return false;
          // An empty name would stand for the system library, which is never recorded.
          if (name.empty()) return fail(at, "a library without a name");
          if (!libraries_.emplace(id, std::move(name)).second)
            return fail(at, fmt::format("library id {} used twice", id));
          continue;  // a library record only comes before the value
        }
        case RecordType::ClassWithId: {
          std::int32_t id = 0, metadata = 0;
          if (!i32(id, "a class record") || !i32(metadata, "a class record")) return false;
          // The class record must have been read earlier. Unlike object references, this cannot
          // wait for the end, because the class decides how many bytes follow.
          auto class_index = metadata_.find(metadata);
          if (!class_index)
            return fail(at, fmt::format("object {} refers to class record {}, which comes nowhere before", id,
                                        metadata));
          return object(at, id, *class_index, slot, depth);
        }
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes: {
          std::int32_t id = 0;
          std::uint32_t class_index = 0;
          bool with_library = type == static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes);
          if (!class_record(at, with_library, id, class_index)) return false;
          return object(at, id, class_index, slot, depth);
        }
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
          return fail(at, "class records without member types are not supported");
        case RecordType::BinaryObjectString: {
          std::int32_t id = 0;
          std::string text;
          if (!i32(id, "a string record") || !str(text, "a string")) return false;
          // A string has no value slots of its own, but is charged one against the budget.
          if (!take_slots(1, at, "a string")) return false;
          Value s = graph_.add_string(std::move(text));
          if (!register_object(id, s.as_node(), at)) return false;
          if (slot != kNoSlot) graph_.values[slot] = s;
          return true;
        }
        case RecordType::BinaryArray: {
          std::int32_t id = 0, rank = 0, length = 0;
          std::uint8_t shape = 0;
          if (!i32(id, "an array record") || !u8(shape, "an array record")) return false;
          if (shape != kSingleArray)
            return fail(
                at, fmt::format("array shape {} is not supported (only single-dimensional arrays)", shape));
          if (!i32(rank, "an array record")) return false;
          if (rank != 1) return fail(at, fmt::format("array of rank {} is not supported", rank));
          if (!count(length, "array length")) return false;
          // The item type follows the length in this record: first its kind byte, then the details
          // read by type_spec().
          TypeSpec items;
          if (!binary_type(items.kind) || !type_spec(items.kind, items, at)) return false;
          return array(at, id, length, std::move(items), slot, depth);
        }
        case RecordType::ArraySinglePrimitive: {
          std::int32_t id = 0, length = 0;
          if (!i32(id, "an array record") || !count(length, "array length")) return false;
          TypeSpec items;
          // No kind byte stands here, only the primitive code, so the kind is supplied.
          if (!type_spec(BinaryType::Primitive, items, at)) return false;
          return array(at, id, length, std::move(items), slot, depth);
        }
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString: {
          std::int32_t id = 0, length = 0;
          if (!i32(id, "an array record") || !count(length, "array length")) return false;
          bool strings = type == static_cast<std::uint8_t>(RecordType::ArraySingleString);
          return array(at, id, length, strings ? TypeSpec::string() : TypeSpec::object(), slot, depth);
        }
        // A value carrying its own type, for a slot declared as something like Object: bytes 08 08
        // 05 00 00 00 store the Int32 5.
        case RecordType::MemberPrimitiveTyped: {
          if (place == Place::TopLevel) return misplaced("a primitive value");
          TypeSpec p;
          return type_spec(BinaryType::Primitive, p, at) && primitive(p.primitive, slot);
        }
        case RecordType::MemberReference: {
          if (place == Place::TopLevel) return misplaced("a reference");
          std::int32_t id = 0;
          if (!i32(id, "a reference")) return false;
          // The slot stays null until run() has read the end record and looks up the id.
          fixups_.push_back({slot, id, at});
          return true;
        }
        case RecordType::ObjectNull:
          if (place == Place::TopLevel) return misplaced("a null");
          graph_.values[slot] = Value{};
          return true;
        case RecordType::ObjectNullMultiple256:
        // Only array items come in runs. A member stands for exactly one slot, and object()
        // ignores `covered`.
        case RecordType::ObjectNullMultiple: {
          if (place != Place::Item) return fail(at, "a run of nulls outside an array");
          if (type == static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256)) {
            std::uint8_t n = 0;
            if (!u8(n, "a run of nulls")) return false;
            covered = n;
          } else {
            std::int32_t n = 0;
            if (!count(n, "null count")) return false;
            covered = static_cast<std::uint32_t>(n);
          }
          // A run of 0 would leave item_records() at the same item.
          if (covered == 0) return fail(at, "a run of 0 nulls");
          // The slots were null from the start.
          return true;
        }
        case RecordType::MessageEnd:
          if (place != Place::TopLevel) return misplaced("the end record");
          end = true;
          return true;
        case RecordType::SerializedStreamHeader:
          return fail(at, "a second header");
      }
      // Reached only by bytes that name no record type, since each case above returns or
      // continues.
      return fail(at, fmt::format("unknown record type {}", type));
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  // Slots that may still be reserved; take_slots() is where it shrinks.
  std::size_t budget_;
  std::int32_t root_id_ = 0;
  Graph graph_;
  std::optional<Error> error_;
  IdTable objects_;   // id to node
  IdTable metadata_;  // class record id to class
  std::unordered_map<std::int32_t, std::string> libraries_;
  std::vector<Fixup> fixups_;
};

}  // namespace

// The bytes need to stay valid only during the call, because the graph owns copies of its strings
// and names.
Result<Graph> read(std::string_view bytes) {
  return Reader(bytes).run();
}

// Replaces each malformed part with one U+FFFD and leaves well-formed text as it is. Bytes 61 e2
// 82 7a hold a three-byte sequence cut after two, so the result is "a", U+FFFD, "z".
std::string sanitized_utf8(std::string_view in) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  // Length of the well-formed sequence at i, or of its longest valid start (0: not even that).
  auto sequence = [&](std::size_t i, bool& whole) -> std::size_t {
    unsigned char c = byte(i);
    whole = true;
    if (c < 0x80) return 1;
    std::size_t length = 0;
    // These bounds hold for the second byte only. The narrower ones refuse overlong forms (after
    // e0 and f0) and code points above U+10FFFF (after f4); the loop then widens them to 80..bf
    // for the remaining bytes.
    unsigned char low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf)
      length = 2;
    else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;  // no UTF-16 surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      whole = false;
      return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= in.size() || byte(i + k) < low || byte(i + k) > high) {
        whole = false;
        // The offending byte is not counted, so it is examined again as the possible start of the
        // next sequence.
        return k;
      }
      low = 0x80;
      high = 0xbf;
    }
    return length;
  };
  std::string out;
  std::size_t copied = 0;  // in[copied, i) is valid and not yet copied
  for (std::size_t i = 0; i < in.size();) {
    bool whole = true;
    std::size_t n = sequence(i, whole);
    if (!whole) {
      if (out.empty()) out.reserve(in.size() + 8);
      // Copies the valid stretch before the bad part in one piece. In the example above, copied
      // goes from 0 to 3 and the "z" is appended after the loop.
      out.append(in.substr(copied, i - copied));
      out.append("\xef\xbf\xbd");
      copied = i + n;
    }
    i += n;
  }
  // Any replacement sets copied to at least 1, so 0 means that the whole input was well formed.
  if (copied == 0) return std::string(in);
  out.append(in.substr(copied));
  return out;
}

}  // namespace tv::nrbf
