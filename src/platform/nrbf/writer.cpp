#include "platform/nrbf/writer.h"

#include <limits>
#include <unordered_map>

namespace tv::nrbf {
namespace {

// BinaryFormatter's choices, copied:
// - One counter numbers objects, libraries and inline structs. Every lookup of a reference
//   object takes a number, even when the object already has one (that number is then left
//   unused), except a lookup of the very object looked up last.
// - Structs in a slot of their own type are written inline with a negative id; everything
//   else that is not a string goes to a queue and is written later at top level.
// - A library record is written when a class of that library is first needed: for the type of
//   each member that is not primitive or string (null or not) before the class record, and for
//   the item type of an array before the array record.
// - Null array items are gathered into runs, written before the next record.
class Writer {
 public:
  explicit Writer(const Graph& graph)
      : g_(graph),
        ids_(graph.nodes.size(), 0),
        reuse_(graph.classes.size(), 0),
        class_shape_(graph.classes.size(), kUnknown) {
    // About what a file of points takes: a 9-byte record header a struct, 4 bytes a value.
    out_.reserve(256 + graph.nodes.size() * 16 + graph.values.size() * 9);
  }

  std::string run() {
    bool is_new = false;
    const std::uint32_t root = g_.root.as_node();
    std::int32_t root_id = id_of(root, is_new);
    byte(static_cast<std::uint8_t>(RecordType::SerializedStreamHeader));
    i32(root_id);
    i32(-1);  // no header object
    i32(1);
    i32(0);
    queue_.push_back(root);
    for (std::size_t next = 0; next < queue_.size(); ++next) {
      const std::uint32_t index = queue_[next];
      const Node& node = g_.nodes[index];
      library_id(library_of(node));
      switch (node.kind) {
        case Node::Kind::Array:
          array(node, ids_[index]);
          break;
        case Node::Kind::StructArray:
          struct_array(node, ids_[index]);
          break;
        case Node::Kind::Object:
          object(node, ids_[index]);
          break;
        case Node::Kind::String:
          string_record(ids_[index], g_.text(node));
          break;
      }
    }
    byte(static_cast<std::uint8_t>(RecordType::MessageEnd));
    return std::move(out_);
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  static constexpr int kMaxInline = 16;  // well inside the reader's nesting limit
  // What a class's members need before its record is written, worked out once per class.
  static constexpr std::uint8_t kUnknown = 0, kPrimitivesOnly = 1, kReferences = 2;

  void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void u32(std::uint32_t v) {
    char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                 static_cast<char>(v >> 24)};
    out_.append(b, 4);
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void str(const std::string& s) {
    for (auto n = static_cast<std::uint32_t>(s.size());; n >>= 7) {
      if (n < 0x80) {
        byte(static_cast<std::uint8_t>(n));
        break;
      }
      byte(static_cast<std::uint8_t>(n | 0x80));
    }
    out_.append(s);
  }

  void raw(Primitive p, Value v) {
    if (p == Primitive::Boolean)
      byte(v.as_bool() ? 1 : 0);
    else
      u32(v.bits());
  }

  std::int32_t id_of(std::uint32_t node, bool& is_new) {
    is_new = false;
    if (node == previous_) return ids_[node];
    std::int32_t fresh = counter_++;
    if (ids_[node] == 0) {
      ids_[node] = fresh;
      is_new = true;
    }
    previous_ = node;
    return ids_[node];
  }

  static const std::string& library_of_type(const TypeSpec& t) {
    static const std::string none;
    return t.kind == BinaryType::Class ? t.library : none;
  }

  const std::string& library_of(const Node& node) const {
    static const std::string none;
    switch (node.kind) {
      case Node::Kind::Object:
      case Node::Kind::StructArray:
        return g_.class_of(node).library;
      case Node::Kind::Array:
        return library_of_type(g_.item_type(node));
      case Node::Kind::String:
        break;
    }
    return none;
  }

  std::int32_t library_id(const std::string& name) {
    if (name.empty()) return 0;
    flush_nulls();
    auto it = libraries_.find(name);
    if (it != libraries_.end()) return it->second;
    std::int32_t id = counter_++;
    previous_ = kNone;
    libraries_.emplace(name, id);
    byte(static_cast<std::uint8_t>(RecordType::BinaryLibrary));
    i32(id);
    str(name);
    return id;
  }

  void flush_nulls() {
    if (pending_nulls_ == 0) return;
    if (pending_nulls_ == 1) {
      byte(static_cast<std::uint8_t>(RecordType::ObjectNull));
    } else if (pending_nulls_ < 256) {
      byte(static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256));
      byte(static_cast<std::uint8_t>(pending_nulls_));
    } else {
      byte(static_cast<std::uint8_t>(RecordType::ObjectNullMultiple));
      u32(pending_nulls_);
    }
    pending_nulls_ = 0;
  }

  void type_info(const TypeSpec& t) {
    switch (t.kind) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray:
        byte(static_cast<std::uint8_t>(t.primitive));
        break;
      case BinaryType::SystemClass:
        str(t.class_name);
        break;
      case BinaryType::Class:
        str(t.class_name);
        i32(library_id(t.library));
        break;
      case BinaryType::String:
      case BinaryType::Object:
      case BinaryType::ObjectArray:
      case BinaryType::StringArray:
        break;
    }
  }

  void class_record(std::uint32_t class_index, std::int32_t id) {
    const ClassInfo& c = g_.classes[class_index];
    std::int32_t& reuse = reuse_[class_index];
    if (reuse == 0) {
      auto [first, is_first] = by_name_.try_emplace(c.name, id, class_index);
      if (is_first) {
        reuse = id;
        full_class_record(c, id);
        return;
      }
      if (g_.classes[first->second.second].members != c.members) {
        full_class_record(c, id);  // same name, other members: written whole every time
        return;
      }
      reuse = first->second.first;
    }
    byte(static_cast<std::uint8_t>(RecordType::ClassWithId));
    i32(id);
    i32(reuse);
  }

  void full_class_record(const ClassInfo& c, std::int32_t id) {
    const bool system = c.library.empty();
    byte(static_cast<std::uint8_t>(system ? RecordType::SystemClassWithMembersAndTypes
                                          : RecordType::ClassWithMembersAndTypes));
    i32(id);
    str(c.name);
    i32(static_cast<std::int32_t>(c.members.size()));
    for (const Member& m : c.members) str(m.name);
    for (const Member& m : c.members) byte(static_cast<std::uint8_t>(m.type.kind));
    for (const Member& m : c.members) type_info(m.type);
    if (!system) i32(library_id(c.library));
  }

  void object(const Node& node, std::int32_t id) {
    const ClassInfo& c = g_.class_of(node);
    const Value* slots = g_.values.data() + node.first;
    std::uint8_t& shape = class_shape_[node.type];
    if (shape == kUnknown) {
      library_id(c.library);  // known already, unless the graph says otherwise elsewhere
      shape = kPrimitivesOnly;
      for (const Member& m : c.members)
        if (m.type.kind != BinaryType::Primitive && m.type.kind != BinaryType::String) shape = kReferences;
    }
    if (shape == kReferences) {
      for (std::size_t i = 0; i < c.members.size(); ++i) {
        const TypeSpec& t = c.members[i].type;
        if (t.kind == BinaryType::Primitive || t.kind == BinaryType::String) continue;
        const Value v = slots[i];
        library_id(v.kind() == Value::Kind::Node ? library_of(g_.nodes[v.as_node()]) : library_of_type(t));
        library_id(library_of_type(t));  // the same in a consistent graph; never inside a record
      }
    }
    flush_nulls();
    class_record(node.type, id);
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const TypeSpec& t = c.members[i].type;
      if (t.kind == BinaryType::Primitive)
        raw(t.primitive, slots[i]);
      else
        slot(t, slots[i], false);
    }
  }

  void array(const Node& node, std::int32_t id) {
    const TypeSpec& items = g_.item_type(node);
    library_id(library_of_type(items));
    flush_nulls();
    const Value* slots = g_.values.data() + node.first;
    switch (items.kind) {
      case BinaryType::Primitive:
        byte(static_cast<std::uint8_t>(RecordType::ArraySinglePrimitive));
        i32(id);
        u32(node.count);
        byte(static_cast<std::uint8_t>(items.primitive));
        for (std::uint32_t i = 0; i < node.count; ++i) raw(items.primitive, slots[i]);
        return;
      case BinaryType::String:
      case BinaryType::Object:
        byte(static_cast<std::uint8_t>(items.kind == BinaryType::String ? RecordType::ArraySingleString
                                                                        : RecordType::ArraySingleObject));
        i32(id);
        u32(node.count);
        break;
      default:
        byte(static_cast<std::uint8_t>(RecordType::BinaryArray));
        i32(id);
        byte(kSingleArray);
        i32(1);  // rank
        u32(node.count);
        byte(static_cast<std::uint8_t>(items.kind));
        type_info(items);
        break;
    }
    for (std::uint32_t i = 0; i < node.count; ++i) slot(items, slots[i], true);
    flush_nulls();
  }

  // As BinaryFormatter writes an array of structs: each item inline, with a negative id.
  void struct_array(const Node& node, std::int32_t id) {
    const ClassInfo& c = g_.class_of(node);
    library_id(c.library);
    flush_nulls();
    byte(static_cast<std::uint8_t>(RecordType::BinaryArray));
    i32(id);
    byte(kSingleArray);
    i32(1);  // rank
    u32(node.count);
    type_info_of_class(c);
    const Value* v = g_.values.data() + node.first;
    std::uint32_t i = 0;
    for (; i < node.count && (i == 0 || reuse_[node.type] == 0); ++i) {
      class_record(node.type, -counter_++);
      for (const Member& m : c.members) raw(m.type.primitive, *v++);
    }
    if (i == node.count) return;
    // The rest are all ClassWithId records on the first one's metadata: written in one go.
    std::size_t item_bytes = 9;
    for (const Member& m : c.members) item_bytes += m.type.primitive == Primitive::Boolean ? 1 : 4;
    const std::int32_t metadata = reuse_[node.type];
    std::size_t at = out_.size();
    out_.resize(at + (node.count - i) * item_bytes);
    char* p = out_.data() + at;
    auto put32 = [&p](std::uint32_t x) {
      p[0] = static_cast<char>(x);
      p[1] = static_cast<char>(x >> 8);
      p[2] = static_cast<char>(x >> 16);
      p[3] = static_cast<char>(x >> 24);
      p += 4;
    };
    for (; i < node.count; ++i) {
      *p++ = static_cast<char>(RecordType::ClassWithId);
      put32(static_cast<std::uint32_t>(-counter_++));
      put32(static_cast<std::uint32_t>(metadata));
      for (const Member& m : c.members) {
        const Value x = *v++;
        if (m.type.primitive == Primitive::Boolean)
          *p++ = x.as_bool() ? 1 : 0;
        else
          put32(x.bits());
      }
    }
  }

  void type_info_of_class(const ClassInfo& c) {
    if (c.library.empty()) {
      byte(static_cast<std::uint8_t>(BinaryType::SystemClass));
      str(c.name);
    } else {
      byte(static_cast<std::uint8_t>(BinaryType::Class));
      str(c.name);
      i32(library_id(c.library));
    }
  }

  void string_record(std::int32_t id, const std::string& text) {
    byte(static_cast<std::uint8_t>(RecordType::BinaryObjectString));
    i32(id);
    str(text);
  }

  void reference(std::int32_t id) {
    byte(static_cast<std::uint8_t>(RecordType::MemberReference));
    i32(id);
  }

  // A member or item that is not a raw primitive, declared as `type`.
  void slot(const TypeSpec& type, Value v, bool item) {
    if (v.is_null()) {
      if (item) {
        ++pending_nulls_;
      } else {
        flush_nulls();
        byte(static_cast<std::uint8_t>(RecordType::ObjectNull));
      }
      return;
    }
    flush_nulls();
    if (v.kind() != Value::Kind::Node) {  // a boxed primitive in an Object slot
      Primitive p = v.kind() == Value::Kind::Boolean ? Primitive::Boolean
                    : v.kind() == Value::Kind::Int32 ? Primitive::Int32
                                                     : Primitive::Single;
      byte(static_cast<std::uint8_t>(RecordType::MemberPrimitiveTyped));
      byte(static_cast<std::uint8_t>(p));
      raw(p, v);
      return;
    }
    const std::uint32_t index = v.as_node();
    const Node& node = g_.nodes[index];
    bool is_new = false;
    if (node.kind == Node::Kind::String) {
      std::int32_t id = id_of(index, is_new);
      if (is_new)
        string_record(id, g_.text(node));
      else
        reference(id);
      return;
    }
    const bool typed_slot = type.kind == BinaryType::Class || type.kind == BinaryType::SystemClass;
    // A struct that (through references a read file may hold) contains itself, or a very long
    // chain of them, is written by reference past some depth rather than without end.
    if (node.kind == Node::Kind::Object && typed_slot && g_.class_of(node).value_type &&
        inline_depth_ < kMaxInline) {
      ++inline_depth_;
      object(node, -counter_++);
      --inline_depth_;
      return;
    }
    std::int32_t id = id_of(index, is_new);
    if (is_new) queue_.push_back(index);
    reference(id);
  }

  const Graph& g_;
  std::string out_;
  std::vector<std::int32_t> ids_;          // by node; 0 = no id yet
  std::vector<std::int32_t> reuse_;        // by class: the id whose class record it reuses; 0 = none yet
  std::vector<std::uint8_t> class_shape_;  // by class
  std::unordered_map<std::string, std::pair<std::int32_t, std::uint32_t>> by_name_;  // first record
  std::unordered_map<std::string, std::int32_t> libraries_;
  std::vector<std::uint32_t> queue_;
  std::int32_t counter_ = 1;
  std::uint32_t previous_ = kNone;
  std::uint32_t pending_nulls_ = 0;
  int inline_depth_ = 0;
};

}  // namespace

std::string write(const Graph& graph) {
  return Writer(graph).run();
}

}  // namespace tv::nrbf
