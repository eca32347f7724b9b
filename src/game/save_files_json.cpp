/*
 * Turns save file bytes into editable JSON text and back, for each of the four save kinds. On the
 * way out, decoded records are walked by to_json into a Json tree, which dump prints. On the way
 * in, JsonParser builds the same kind of tree with source offsets, FromJson fills a record from
 * it, and only a complete record reaches the encoder. Both walks follow the records' field
 * descriptions, so to_json and FromJson::read have to handle the same field types in matching
 * forms. Either direction stops at the first problem and returns it as an Error with a byte
 * offset.
 */
#include "game/save_files_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/save_files_records.h"
#include "platform/nrbf/reader.h"

namespace tolvane {

using tv::nrbf::Error;
using tv::nrbf::Result;

namespace {

// ------------------------------------------------------------------------------------------
// A small JSON tree. Numbers keep their text: a float is read from it directly (no detour
// through double) and "-0" keeps its sign.

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;               // Number: as written; String: the value, UTF-8
  std::vector<Json> items;        // Array: the items; Object: the members' values
  std::vector<std::string> keys;  // Object: the members' names
  // Byte offset in the parsed text where the value starts, after any whitespace; FromJson uses it
  // to locate errors. Trees built from records leave it 0.
  std::size_t offset = 0;

  static Json number(std::string t) {
    Json j;
    j.kind = Kind::Number;
    j.text = std::move(t);
    return j;
  }
  static Json string(std::string s) {
    Json j;
    j.kind = Kind::String;
    j.text = std::move(s);
    return j;
  }
  static Json flag(bool b) {
    Json j;
    j.kind = Kind::Bool;
    j.boolean = b;
    return j;
  }
  static Json array() {
    Json j;
    j.kind = Kind::Array;
    return j;
  }
  static Json object() {
    Json j;
    j.kind = Kind::Object;
    return j;
  }
  // Keeps keys and items parallel: keys[i] names items[i]. Duplicates are not checked here; the
  // parser checks before it calls this.
  Json& add(std::string key, Json value) {
    keys.push_back(std::move(key));
    items.push_back(std::move(value));
    return *this;
  }
};

// Line and column both start at 1. UTF-8 continuation bytes (10xxxxxx) do not advance the column,
// so a two-byte letter counts as one column although offsets count bytes.
std::string place(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      ++column;
    }
  }
  return fmt::format("line {}, column {}", line, column);
}

// Recursive descent over one text, with pos_ as the shared cursor. Each parsing step that gives up
// has gone through fail(), so a false result means error_ is set. The cursor is not rewound, so an
// instance serves for one parse, and the viewed text must outlive it.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : s_(text) {}

  Result<Json> parse() {
    // A byte order mark is skipped by moving the cursor instead of trimming the text, so offsets
    // still count from the first byte of the input.
    if (s_.substr(0, 3) == "\xef\xbb\xbf") pos_ = 3;
    // Checked once for the whole text, because string() copies bytes of 0x80 and above without
    // looking at them. The first difference from the sanitized copy is the reported position.
    if (std::string clean = tv::nrbf::sanitized_utf8(s_); clean != s_) {
      std::size_t at = std::mismatch(clean.begin(), clean.end(), s_.begin(), s_.end()).first - clean.begin();
      return error(at, "not valid UTF-8");
    }
    Json root;
    if (!value(root, 0)) return std::move(*error_);
    space();
    if (pos_ != s_.size()) return error(pos_, "unexpected text after the value");
    return root;
  }

 private:
  // Bounds the recursion, and so the stack that a deeply nested input can use. The root has depth
  // 0, so 65 nested arrays pass and the 66th is refused.
  static constexpr int kMaxDepth = 64;

  Error error(std::size_t at, std::string_view what) {
    return Error{at, fmt::format("{}: JSON syntax error: {}", place(s_, at), what)};
  }
  // Keeps the first error, which is the innermost one, while callers unwind. It returns false so
  // that a caller can report and leave in one statement.
  bool fail(std::size_t at, std::string_view what) {
    if (!error_) error_ = error(at, what);
    return false;
  }

  void space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Does not look at what follows the word: in "truex" it takes "true", and the caller then
  // refuses the "x" where it expects a separator or the end.
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Expects a fresh Json, since the object and array branches append to it. The first character
  // picks the branch; number() is the fallback, so a stray character is reported from there.
  bool value(Json& out, int depth) {
    space();
    out.offset = pos_;
    if (pos_ >= s_.size()) return fail(pos_, "unexpected end");
    if (depth > kMaxDepth) return fail(pos_, "nested too deeply");
    char c = s_[pos_];
    if (c == '{') {
      out.kind = Json::Kind::Object;
      ++pos_;
      space();
      // The empty object is settled before the loop, so inside the loop a key is mandatory. That
      // is what refuses a trailing comma: after the comma in {"a":1,} the next character must be a
      // quote.
      if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
      for (;;) {
        space();
        std::size_t key_at = pos_;
        std::string key;
        if (pos_ >= s_.size() || s_[pos_] != '"') return fail(pos_, "expected a key");
        if (!string(key)) return false;
        if (std::find(out.keys.begin(), out.keys.end(), key) != out.keys.end())
          return fail(key_at, fmt::format("duplicate key \"{}\"", key));
        space();
        if (pos_ >= s_.size() || s_[pos_] != ':') return fail(pos_, "expected ':'");
        ++pos_;
        Json v;
        if (!value(v, depth + 1)) return false;
        out.add(std::move(key), std::move(v));
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
        return fail(pos_, "expected ',' or '}'");
      }
    }
    if (c == '[') {
      out.kind = Json::Kind::Array;
      ++pos_;
      space();
      // As with objects, only an empty array may close here. In [1,] the bracket after the comma
      // goes to value() and fails as an unexpected character.
      if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
      for (;;) {
        Json v;
        if (!value(v, depth + 1)) return false;
        out.items.push_back(std::move(v));
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
        return fail(pos_, "expected ',' or ']'");
      }
    }
    if (c == '"') {
      out.kind = Json::Kind::String;
      return string(out.text);
    }
    if (literal("true")) return out.kind = Json::Kind::Bool, out.boolean = true, true;
    if (literal("false")) return out.kind = Json::Kind::Bool, out.boolean = false, true;
    if (literal("null")) return out.kind = Json::Kind::Null, true;
    return number(out);
  }

  bool digits() {
    std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  // Checks the JSON number grammar but converts nothing; the range is judged later, when the
  // target type is known. A leading 0 is taken alone, so "01" leaves the "1" behind for the caller
  // to refuse.
  bool number(Json& out) {
    std::size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '0')
      ++pos_;
    else if (!digits())
      return fail(start, "unexpected character");
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return fail(pos_, "bad number");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return fail(pos_, "bad number");
    }
    out.kind = Json::Kind::Number;
    out.text = std::string(s_.substr(start, pos_ - start));
    return true;
  }

  // Expects a code point that is no surrogate and at most 0x10ffff, which string() ensures. For
  // example, 0x20ac takes the three-byte branch and gives e2 82 ac.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }

  // Needs exactly four hex digits. The length is tested before the pointers are formed, and the
  // end pointer is compared because from_chars would accept "12g4" as 0x12 and stop early.
  bool hex4(std::uint32_t& v) {
    if (s_.size() - pos_ < 4) return fail(pos_, "bad \\u escape");
    auto r = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, v, 16);
    if (r.ec != std::errc{} || r.ptr != s_.data() + pos_ + 4) return fail(pos_, "bad \\u escape");
    pos_ += 4;
    return true;
  }

  // Called with the cursor on the opening quote; on success it ends just past the closing one. The
  // decoded text is appended to out.
  bool string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= s_.size()) return fail(pos_, "unterminated string");
      char c = s_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return fail(pos_ - 1, "control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return fail(pos_, "unterminated string");
      // Offset of the backslash, so that a bad escape or surrogate is reported where the escape
      // begins and not where reading stopped.
      std::size_t at = pos_ - 1;
      switch (s_[pos_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          // A high surrogate is valid only with a low one escaped right after it; either half
          // alone has no UTF-8 form.
          if (cp >= 0xd800 && cp <= 0xdbff) {
            std::uint32_t low = 0;
            if (s_.substr(pos_, 2) != "\\u") return fail(at, "a lone UTF-16 surrogate");
            pos_ += 2;
            if (!hex4(low)) return false;
            if (low < 0xdc00 || low > 0xdfff) return fail(at, "a lone UTF-16 surrogate");
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          } else if (cp >= 0xdc00 && cp <= 0xdfff) {
            return fail(at, "a lone UTF-16 surrogate");
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return fail(at, "bad escape");
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::optional<Error> error_;
};

// ------------------------------------------------------------------------------------------
// Writing JSON text in the peer's layout.

bool scalar(const Json& j) {
  return j.kind != Json::Kind::Array && j.kind != Json::Kind::Object;
}

// Bytes of 0x80 and above pass through unchanged, so UTF-8 text stays readable. The comparison
// uses the unsigned value because a signed char would make those bytes negative and have them
// escaped as control characters.
void quote(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (u < 0x20 || u == 0x7f)
      out += fmt::format("\\u{:04x}", u);
    else
      out += c;
  }
  out += '"';
}

// The caller has already placed the cursor, so a value writes no leading indentation. The indent
// argument is that of the line the value starts on; its children go two spaces deeper and its
// closing bracket returns to it.
void emit(std::string& out, const Json& j, int indent) {
  // Writes what comes before child k: a flat container gets ", " between children, any other gets
  // a comma and a new line for each child.
  auto next = [&](bool flat, std::size_t k) {
    if (flat) {
      if (k > 0) out += ", ";
    } else {
      if (k > 0) out += ',';
      out += '\n';
      out.append(static_cast<std::size_t>(indent + 2), ' ');
    }
  };
  switch (j.kind) {
    case Json::Kind::Null:
      out += "null";
      break;
    case Json::Kind::Bool:
      out += j.boolean ? "true" : "false";
      break;
    case Json::Kind::Number:
      out += j.text;
      break;
    case Json::Kind::String:
      quote(out, j.text);
      break;
    case Json::Kind::Array: {
      // An array of plain values, such as a flag array, stays on one line. An empty array counts
      // as flat too and prints as [].
      bool flat = std::all_of(j.items.begin(), j.items.end(), scalar);
      out += '[';
      for (std::size_t k = 0; k < j.items.size(); ++k) {
        next(flat, k);
        emit(out, j.items[k], indent + 2);
      }
      if (!flat && !j.items.empty()) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent), ' ');
      }
      out += ']';
      break;
    }
    case Json::Kind::Object: {
      // A 2D vector (at most two numbers or strings) stays on one line.
      bool flat = j.items.size() <= 2 && std::all_of(j.items.begin(), j.items.end(), [](const Json& v) {
                    return v.kind == Json::Kind::Number || v.kind == Json::Kind::String;
                  });
      out += '{';
      for (std::size_t k = 0; k < j.items.size(); ++k) {
        next(flat, k);
        quote(out, j.keys[k]);
        out += ": ";
        emit(out, j.items[k], indent + 2);
      }
      if (!flat && !j.items.empty()) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent), ' ');
      }
      out += '}';
      break;
    }
  }
}

std::string dump(const Json& j) {
  std::string out;
  emit(out, j, 0);
  out += '\n';
  return out;
}

// ------------------------------------------------------------------------------------------
// Records to JSON, walking their descriptions.

using namespace save_records;

// JSON has no number for NaN or the infinities, so they become strings, which FromJson::single
// accepts in turn. A NaN's exact bits are not kept: each one is written as the same word.
Json float_json(float f) {
  if (std::isnan(f)) return Json::string("NaN");
  if (std::isinf(f)) return Json::string(f > 0 ? "Infinity" : "-Infinity");
  if (f == 0.0f) return Json::number(std::signbit(f) ? "-0" : "0");
  return Json::number(round_trip_text(f));
}

Json int_json(std::int64_t i) {
  return Json::number(fmt::format("{}", i));
}

template <class T>
Json to_json(const T& v) {
  if constexpr (std::is_same_v<T, std::int32_t>) {
    return int_json(v);
  } else if constexpr (std::is_same_v<T, float>) {
    return float_json(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return Json::flag(v);
  } else if constexpr (kIsOptional<T>) {
    // A default Json has kind Null, so an unset optional becomes null and stays distinct from an
    // empty array or string.
    return v ? to_json(*v) : Json{};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Json::string(v);
  } else if constexpr (Enumeration<T>) {
    for (const auto& [value, name] : Described<T>::names)
      if (v == value) return Json::string(name);
    // A number without a name is written as an integer, which FromJson::enumeration takes back, so
    // it survives the trip.
    return int_json(static_cast<std::int32_t>(v));
  } else if constexpr (kIsVector<T>) {
    Json a = Json::array();
    a.items.reserve(v.size());
    for (const auto& item : v) a.items.push_back(to_json(item));
    return a;
  } else {
    static_assert(Record<T>, "no JSON form for this field");
    Json o = Json::object();
    // Members appear in the order of the record's description; reading accepts them in any order.
    each_field<T>([&](const auto& f, std::size_t) { o.add(f.name, to_json(v.*f.member)); });
    return o;
  }
}

// ------------------------------------------------------------------------------------------
// JSON to records, with the place of the first problem.

class FromJson {
 public:
  explicit FromJson(std::string_view text) : text_(text) {}

  // Call only after root() has returned nullopt; before that there is no error to dereference.
  Error error() const { return *error_; }

  template <class T>
  std::optional<T> root(const Json& j) {
    T out{};
    // "$" stands for the root in error paths. Array items add [i] and members add .name, so a
    // message can point at $[2] and then a member below it.
    if (!read(j, "$", out)) return std::nullopt;
    return out;
  }

 private:
  bool fail(const Json& at, const std::string& path, std::string_view what) {
    if (!error_) error_ = Error{at.offset, fmt::format("{}: {}: {}", place(text_, at.offset), path, what)};
    return false;
  }

  // `nullable`: null would have been taken too, and the message says so.
  bool expect(const Json& j, Json::Kind kind, const std::string& path, const char* what, bool nullable) {
    return j.kind == kind || fail(j, path, fmt::format("expected {}{}", what, nullable ? " or null" : ""));
  }

  // Every member present, none unknown, in any order.
  template <std::size_t N>
  bool fields(const Json& j, const std::string& path, const std::array<const char*, N>& names,
              const Json* (&out)[N], bool nullable) {
    // On success out[k] points at the value of names[k] inside j, so the tree must stay alive
    // while the pointers are used. Unknown members are looked for first, so a misspelled name is
    // reported as unknown at its value, not as missing.
    if (!expect(j, Json::Kind::Object, path, "an object", nullable)) return false;
    for (std::size_t i = 0; i < j.keys.size(); ++i) {
      const std::string& key = j.keys[i];
      if (std::none_of(names.begin(), names.end(), [&](const char* n) { return key == n; }))
        return fail(j.items[i], path, fmt::format("unknown member \"{}\"", key));
    }
    for (std::size_t k = 0; k < N; ++k) {
      auto it = std::find(j.keys.begin(), j.keys.end(), names[k]);
      if (it == j.keys.end()) return fail(j, path, fmt::format("missing member \"{}\"", names[k]));
      out[k] = &j.items[static_cast<std::size_t>(it - j.keys.begin())];
    }
    return true;
  }

  bool int32(const Json& j, const std::string& path, std::int32_t& out) {
    if (j.kind == Json::Kind::Number) {
      const char* end = j.text.data() + j.text.size();
      // The end check refuses text that is a valid JSON number but not plain integer digits, such
      // as 1.0 or 1e3. A value like 2147483648 fails on the range instead.
      auto r = std::from_chars(j.text.data(), end, out);
      if (r.ec == std::errc{} && r.ptr == end) return true;
    }
    return fail(j, path, "expected a 32-bit integer");
  }

  bool single(const Json& j, const std::string& path, float& out) {
    if (j.kind == Json::Kind::String) {
      // As .NET's float.NaN, whose sign bit is set.
      if (j.text == "NaN") return out = std::bit_cast<float>(0xffc00000u), true;
      if (j.text == "Infinity") return out = INFINITY, true;
      if (j.text == "-Infinity") return out = -INFINITY, true;
    }
    if (j.kind != Json::Kind::Number) return fail(j, path, "expected a number");
    const char* end = j.text.data() + j.text.size();
    // Reads straight into a float, so the decimal text is rounded once; going through double could
    // round twice.
    auto r = std::from_chars(j.text.data(), end, out);
    if (r.ec == std::errc::result_out_of_range) {
      // Too small for a float reads as 0, as .NET reads it; too large is refused.
      double d = 0.0;
      // from_chars reports too large and too small alike, so a double tells them apart: 1e-50
      // reads as below 1 and is tiny, 1e39 is not. If the double is out of range as well, a minus
      // after the first character decides, as in 1e-400; the search starts at 1 to step over the
      // number's own sign.
      auto rd = std::from_chars(j.text.data(), end, d);
      bool tiny =
          rd.ec == std::errc{} ? std::fabs(d) < 1.0 : j.text.find_first_of("-", 1) != std::string::npos;
      if (!tiny) return fail(j, path, fmt::format("not a finite float: {}", j.text));
      // Both forms keep the sign, so a tiny negative number becomes -0.
      out = rd.ec == std::errc{} ? static_cast<float>(d) : (j.text[0] == '-' ? -0.0f : 0.0f);
      return true;
    }
    return (r.ec == std::errc{} && r.ptr == end) || fail(j, path, fmt::format("not a float: {}", j.text));
  }

  bool boolean(const Json& j, const std::string& path, bool& out) {
    if (j.kind != Json::Kind::Bool) return fail(j, path, "expected true or false");
    out = j.boolean;
    return true;
  }

  // Its names, or any Int32.
  template <Enumeration T>
  bool enumeration(const Json& j, const std::string& path, T& out) {
    if (j.kind == Json::Kind::String)
      for (const auto& [value, name] : Described<T>::names)
        if (j.text == name) return out = value, true;
    std::int32_t n = 0;
    // When int32() refuses a number it has already recorded its error, and the fail() below cannot
    // replace it. The list of names is therefore seen only for unknown strings and for other kinds
    // of value.
    if (j.kind == Json::Kind::Number && int32(j, path, n)) return out = static_cast<T>(n), true;
    std::string names;
    for (const auto& [value, name] : Described<T>::names)
      names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", name);
    return fail(j, path, fmt::format("expected {} or an integer", names));
  }

  // Picks the reader from the field's type at compile time. The nullable flag changes only the
  // wording of a message; null itself is accepted in the optional branch alone. On failure out may
  // be partly filled, and root() then discards it.
  template <class T>
  bool read(const Json& j, const std::string& path, T& out, bool nullable = false) {
    if constexpr (std::is_same_v<T, std::int32_t>) {
      return int32(j, path, out);
    } else if constexpr (std::is_same_v<T, float>) {
      return single(j, path, out);
    } else if constexpr (std::is_same_v<T, bool>) {
      return boolean(j, path, out);
    } else if constexpr (kIsOptional<T>) {
      // Null leaves out as it is, which is empty only because root() and the array branch start
      // from fresh objects. Otherwise the value is created in place and read as the contained
      // type.
      return j.kind == Json::Kind::Null || read(j, path, out.emplace(), true);
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!expect(j, Json::Kind::String, path, "a string", nullable)) return false;
      out = j.text;
      return true;
    } else if constexpr (Enumeration<T>) {
      return enumeration(j, path, out);
    } else if constexpr (kIsVector<T>) {
      if (!expect(j, Json::Kind::Array, path, "an array", nullable)) return false;
      out.resize(j.items.size());
      for (std::size_t i = 0; i < j.items.size(); ++i) {
        // Read into a local first: the elements of std::vector<bool> are proxies and cannot bind
        // to the bool& that read() needs.
        typename T::value_type item{};
        if (!read(j.items[i], fmt::format("{}[{}]", path, i), item)) return false;
        out[i] = std::move(item);
      }
      return true;
    } else {
      static_assert(Record<T>, "no JSON form for this field");
      const Json* f[kFieldCount<T>];
      // fields() has to succeed before all_fields() runs, since it fills f. Index i must mean the
      // same field in kNames and in the field walk.
      return fields(j, path, kNames<T>, f, nullable) && all_fields<T>([&](const auto& field, std::size_t i) {
               return read(*f[i], path + "." + field.name, out.*field.member);
             });
    }
  }

  std::string_view text_;
  std::optional<Error> error_;
};

// A decoding error passes through unchanged, so its offset refers to the binary file and not to
// any JSON text.
template <class T>
Result<std::string> to_json_text(Result<T> content) {
  if (!content) return content.error();
  return dump(to_json(content.value()));
}

// T cannot be deduced and is named by the caller. The same text goes to the parser and to
// FromJson, which needs it only to turn offsets into lines and columns.
template <class T, class Encode>
Result<std::string> from_json(std::string_view text, Encode encode) {
  Result<Json> json = JsonParser(text).parse();
  if (!json) return json.error();
  FromJson f(text);
  std::optional<T> content = f.root<T>(json.value());
  if (!content) return f.error();
  return encode(*content);
}

}  // namespace

namespace {

// These names also serve as file name prefixes in save_kind_of_file, which compares them with a
// lowercased name, so they must stay lower case. The first match wins, so no entry should be a
// prefix of a later one.
constexpr std::pair<SaveKind, std::string_view> kKindNames[] = {{SaveKind::levels, "levels"},
                                                                {SaveKind::colors, "colors"},
                                                                {SaveKind::accessories, "accessories"},
                                                                {SaveKind::player, "player"}};

}  // namespace

std::optional<SaveKind> save_kind_named(std::string_view name) {
  for (auto [kind, kind_name] : kKindNames)
    if (name == kind_name) return kind;
  return std::nullopt;
}

// Gives an empty view for a value that is not in the table.
std::string_view save_kind_name(SaveKind kind) {
  for (auto [k, name] : kKindNames)
    if (k == kind) return name;
  return "";
}

// Drops everything up to the last '/', then ignores ASCII case: "saves/LevelsData.qz" becomes
// "levelsdata.qz" and matches "levels". As only the start is compared, a name such as
// "PlayerData.qz.damaged" is recognised too.
std::optional<SaveKind> save_kind_of_file(std::string_view file_name) {
  if (auto slash = file_name.find_last_of('/'); slash != std::string_view::npos)
    file_name.remove_prefix(slash + 1);
  std::string lower;
  for (char c : file_name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (auto [kind, prefix] : kKindNames)
    if (lower.starts_with(prefix)) return kind;
  return std::nullopt;
}

Result<std::string> save_file_to_json(SaveKind kind, std::string_view bytes) {
  switch (kind) {
    case SaveKind::levels:
      return to_json_text(decode_levels(bytes));
    case SaveKind::colors:
      return to_json_text(decode_colors(bytes));
    case SaveKind::accessories:
      return to_json_text(decode_accessories(bytes));
    case SaveKind::player:
      return to_json_text(decode_player(bytes));
  }
  // Reached only when kind holds none of the values handled above.
  return Error{0, "unknown kind"};
}

Result<std::string> save_file_from_json(SaveKind kind, std::string_view json, const SaveNames& names) {
  switch (kind) {
    case SaveKind::levels:
      return from_json<SavedLevels>(json, [&](const SavedLevels& l) { return encode_levels(l, names); });
    case SaveKind::colors:
      // Colors take no names, because encode_colors has no parameter for them; the other three
      // pass them on to their encoders.
      return from_json<std::vector<bool>>(json, [](const std::vector<bool>& c) { return encode_colors(c); });
    case SaveKind::accessories:
      return from_json<AccessorySave>(json,
                                      [&](const AccessorySave& a) { return encode_accessories(a, names); });
    case SaveKind::player:
      return from_json<PlayerData>(json, [&](const PlayerData& p) { return encode_player(p, names); });
  }
  return Error{0, "unknown kind"};
}

std::string round_trip_text(float f) {
  // The exact decimal value (a float has at most 112 significant digits), then rounded by hand:
  // .NET rounds a tie away from zero where to_chars would round it to even.
  char exact[160];
  // 120 decimals plus the leading digit make 121 digits, enough for the exact value, and the text
  // fits the buffer. The magnitude alone is written; the sign is added later.
  auto written = std::to_chars(exact, exact + sizeof exact, std::fabs(f), std::chars_format::scientific, 120);
  std::string_view e(exact, static_cast<std::size_t>(written.ptr - exact));
  const std::size_t mark = e.find('e');
  std::string all;
  for (char c : e.substr(0, mark))
    if (c != '.') all += c;
  const int exponent10 = std::atoi(std::string(e.substr(mark + 1)).c_str());

  // 7 significant digits first, as .NET does, then 9, which always read back.
  for (int precision : {7, 9}) {
    std::string digits = all.substr(0, static_cast<std::size_t>(precision));
    int exponent = exponent10;
    // Because the digits are exact, the first dropped digit decides alone: 5 or more rounds the
    // magnitude up, which is away from zero for either sign.
    if (all[static_cast<std::size_t>(precision)] >= '5') {
      int k = precision - 1;
      for (; k >= 0 && digits[static_cast<std::size_t>(k)] == '9'; --k)
        digits[static_cast<std::size_t>(k)] = '0';
      if (k >= 0) {
        ++digits[static_cast<std::size_t>(k)];
      } else {
        // All kept digits were nines: 9999999 has become 0000000, so a 1 goes in front, the extra
        // zero is dropped to give 1000000, and the exponent rises by one.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = std::signbit(f) ? "-" : "";
    // .NET's "G": fixed notation for exponents from -4 to precision - 1.
    if (exponent >= precision || exponent <= -5) {
      // One digit, the rest after a point if there are any, and an exponent of at least two
      // digits: 0.00001 gives 1E-05.
      out += digits[0];
      if (digits.size() > 1) out += "." + digits.substr(1);
      out += fmt::format("E{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    } else if (exponent < 0) {
      // An exponent of -4 puts three zeros after the point, so the digit 1 becomes 0.0001.
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
      // Number of digits before the point. Exponent 3 gives four: digits 12345 become 1234.5, and
      // digits 12, whose trailing zeros were trimmed, are padded back to 1200.
      auto whole = static_cast<std::size_t>(exponent + 1);
      if (digits.size() <= whole)
        out += digits + std::string(whole - digits.size(), '0');
      else
        out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    float back = 0.0f;
    std::from_chars(out.data(), out.data() + out.size(), back);
    // The nine-digit form is returned without comparison, so the loop always returns by its second
    // pass and the line after it is not reached.
    if (precision == 9 || back == f) return out;
  }
  return {};
}

}  // namespace tolvane
