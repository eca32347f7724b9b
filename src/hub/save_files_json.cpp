/*
 * Converts save files to readable JSON and back. Towards JSON, the bytes are decoded to a record,
 * the record becomes a small tree and the tree is written as text. The other way, the text is
 * parsed to a tree, FromJson checks it member by member into a record, and the record is encoded.
 * Both directions use the same record types and binary codec as the game's own saves. Tree values
 * keep their offset in the text, which lets errors name a line and column.
 */
#include "hub/save_files_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/nrbf/reader.h"

namespace tolvane {

using tv::nrbf::Error;
using tv::nrbf::Result;

namespace {

// ------------------------------------------------------------------------------------------
// A small JSON tree. Numbers keep their text: a float is read from it directly (no detour
// through double) and "-0" keeps its sign.

struct Json {
  // The kind decides which of the fields below have meaning. A default Json is null, which the
  // converters rely on for absent values.
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;               // Number: as written; String: the value, UTF-8
  std::vector<Json> items;        // Array: the items; Object: the members' values
  // Runs parallel to items: keys[i] names items[i], so both must grow together, as add() does.
  std::vector<std::string> keys;  // Object: the members' names
  // Byte offset of the value in the parsed text; stays 0 in trees built from records.
  std::size_t offset = 0;

  // The text is written out unchanged later, so it must already be a valid JSON number.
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
  // Returns the object itself for chaining. A chain that starts at a temporary must be copied out
  // within the same expression, as the converters do by returning or pushing it.
  Json& add(std::string key, Json value) {
    keys.push_back(std::move(key));
    items.push_back(std::move(value));
    return *this;
  }
};

// Turns a byte offset into a 1-based line and column by scanning from the start, so it is meant
// for messages only.
std::string place(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      // Columns count characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are passed over.
      // In a second line that reads  "é",x  after one leading space, the x is the seventh byte but
      // stands in column 6.
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      ++column;
    }
  }
  return fmt::format("line {}, column {}", line, column);
}

// A recursive descent parser for one text, used once. Its methods return false after a failure,
// with the first error stored.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : s_(text) {}

  Result<Json> parse() {
    // A byte order mark at the start is skipped; elsewhere it is not white space and is refused
    // outside a string.
    if (s_.substr(0, 3) == "\xef\xbb\xbf") pos_ = 3;
    // The whole text is checked up front, so string() can copy bytes above ASCII without looking
    // at them. The first place where the cleaned copy differs is the offset reported.
    if (std::string clean = tv::nrbf::sanitized_utf8(s_); clean != s_) {
      std::size_t at = std::mismatch(clean.begin(), clean.end(), s_.begin(), s_.end()).first - clean.begin();
      return error(at, "not valid UTF-8");
    }
    Json root;
    if (!value(root, 0)) return std::move(*error_);
    space();
    // Exactly one value is allowed; only white space may follow it.
    if (pos_ != s_.size()) return error(pos_, "unexpected text after the value");
    return root;
  }

 private:
  // Limits the recursion, and with it the stack a text can use. The root is at depth 0, so a value
  // at depth 64 still parses and one at 65 is refused.
  static constexpr int kMaxDepth = 64;

  Error error(std::size_t at, std::string_view what) {
    return Error{at, fmt::format("{}: JSON syntax error: {}", place(s_, at), what)};
  }
  bool fail(std::size_t at, std::string_view what) {
    if (!error_) error_ = error(at, what);
    return false;
  }

  void space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Moves on only when the word matches, and does not look at what follows: in "truex" the word is
  // taken and the x is then refused by the caller.
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Parses one value at the current position into out, which must be a fresh Json, since objects
  // and arrays append to it.
  bool value(Json& out, int depth) {
    space();
    // Taken after the white space, so that errors point at the value itself.
    out.offset = pos_;
    if (pos_ >= s_.size()) return fail(pos_, "unexpected end");
    if (depth > kMaxDepth) return fail(pos_, "nested too deeply");
    char c = s_[pos_];
    if (c == '{') {
      out.kind = Json::Kind::Object;
      ++pos_;
      space();
      if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
      for (;;) {
        space();
        std::size_t key_at = pos_;
        std::string key;
        if (pos_ >= s_.size() || s_[pos_] != '"') return fail(pos_, "expected a key");
        if (!string(key)) return false;
        // Refused here so that a later lookup by name has one answer. The search is linear, which
        // suits objects with a handful of members.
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
          // A key must follow the comma, so a trailing comma as in {"a": 1,} ends in "expected a
          // key".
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
      if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
      for (;;) {
        Json v;
        if (!value(v, depth + 1)) return false;
        out.items.push_back(std::move(v));
        space();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          // A trailing comma is refused here as well: in [1,] the next value() meets the closing
          // bracket and reports an unexpected character.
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
    // Whatever matched nothing above ends up here, so number() also reports characters that cannot
    // start a value.
    return number(out);
  }

  // Takes a run of digits and tells whether there was at least one.
  bool digits() {
    std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  bool number(Json& out) {
    std::size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    // A leading 0 stands alone, as JSON demands. In "01" the number is 0 and the 1 is left for the
    // caller, which refuses it.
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
    // The text is kept as written and converted later, when it is known whether an integer or a
    // float is wanted.
    out.text = std::string(s_.substr(start, pos_ - start));
    return true;
  }

  // Encodes one code point in 1 to 4 bytes. U+20AC takes the three-byte branch: 0x20ac >> 12 is 2,
  // giving e2, then 82 and ac. Surrogates must be resolved before the call.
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

  bool hex4(std::uint32_t& v) {
    // The subtraction cannot wrap, as pos_ does not pass the end of the text.
    if (s_.size() - pos_ < 4) return fail(pos_, "bad \\u escape");
    auto r = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, v, 16);
    // All four characters must be hex digits; from_chars stops early at any other, and the pointer
    // check catches that.
    if (r.ec != std::errc{} || r.ptr != s_.data() + pos_ + 4) return fail(pos_, "bad \\u escape");
    pos_ += 4;
    return true;
  }

  // Expects pos_ at the opening quote, leaves it after the closing one and appends the decoded
  // text to out.
  bool string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= s_.size()) return fail(pos_, "unterminated string");
      char c = s_[pos_++];
      if (c == '"') return true;
      // The cast matters where char is signed: a UTF-8 byte such as 0xc3 would be negative and
      // pass for a control character.
      if (static_cast<unsigned char>(c) < 0x20) return fail(pos_ - 1, "control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return fail(pos_, "unterminated string");
      // The place of the backslash, so that errors point at the start of the escape.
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
          // A high surrogate must be followed at once by an escaped low one; together they make
          // one code point.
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
  // Null counts as a scalar, so an array of nulls is written on one line.
  return j.kind != Json::Kind::Array && j.kind != Json::Kind::Object;
}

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

// Writes a value from the current column on, without leading spaces or a final line break. Indent
// is the depth of the line the value starts on, and its items go two spaces deeper.
void emit(std::string& out, const Json& j, int indent) {
  // Writes what comes before item k: a comma and a space between items on one line, or a comma and
  // a fresh indented line.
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
      // An array of scalars stays on one line, so flags read as [true, false]; one holding any
      // array or object gets a line per item. An empty array counts as flat and gives [].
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
                    // Strings count because a NaN or infinite coordinate is written as one. Null
                    // and arrays do not, so a Line or an AccessorySave is spread over lines
                    // although it has just two members.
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
// Records to JSON.

Json float_json(float f) {
  // JSON has no numbers for these values, so they go out as the strings that FromJson::single
  // accepts. A NaN's sign and payload are lost: it reads back as one fixed bit pattern.
  if (std::isnan(f)) return Json::string("NaN");
  if (std::isinf(f)) return Json::string(f > 0 ? "Infinity" : "-Infinity");
  // Minus zero keeps its sign, which reading the text back as a float restores.
  if (f == 0.0f) return Json::number(std::signbit(f) ? "-0" : "0");
  return Json::number(round_trip_text(f));
}

// Takes 64 bits so that any of the records' 32-bit integers fits.
Json int_json(std::int64_t i) {
  return Json::number(fmt::format("{}", i));
}

Json text_json(const std::optional<std::string>& s) {
  return s ? Json::string(*s) : Json{};
}

// Keeps absent and empty apart: null for one, [] for the other.
Json flags_json(const Flags& flags) {
  if (!flags) return {};
  Json a = Json::array();
  for (bool b : *flags) a.items.push_back(Json::flag(b));
  return a;
}

Json line_json(const Line& line) {
  // Stays null when the line has no points list.
  Json points;
  if (line.LinePositions) {
    points = Json::array();
    for (const tv::Vec2& p : *line.LinePositions)
      points.items.push_back(Json::object().add("x", float_json(p.x)).add("y", float_json(p.y)));
  }
  return Json::object().add("LinePositions", std::move(points)).add("Distance", int_json(line.Distance));
}

// An absent level or line is written as null in its place, so the positions in the arrays still
// match the record.
Json levels_json(const SavedLevels& levels) {
  Json root = Json::array();
  for (const auto& level : levels) {
    if (!level) {
      root.items.emplace_back();
      continue;
    }
    Json lines;
    if (level->LevelLines) {
      lines = Json::array();
      for (const auto& line : *level->LevelLines) lines.items.push_back(line ? line_json(*line) : Json{});
    }
    // These names must be the ones FromJson::levels asks for, because it refuses both missing and
    // unknown members.
    root.items.push_back(Json::object()
                             .add("BestScore", int_json(level->BestScore))
                             .add("BestTime", float_json(level->BestTime))
                             .add("Completed", Json::flag(level->Completed))
                             .add("Unlocked", Json::flag(level->Unlocked))
                             .add("ConfirmedPickups", int_json(level->ConfirmedPickups))
                             .add("LevelLines", std::move(lines))
                             .add("MaterialInfo", flags_json(level->MaterialInfo))
                             .add("ColorsInfo", flags_json(level->ColorsInfo)));
  }
  return root;
}

Json accessories_json(const AccessorySave& a) {
  return Json::object()
      .add("AccessoriesUnlockedData", flags_json(a.AccessoriesUnlockedData))
      .add("AccessoriesCollectedData", flags_json(a.AccessoriesCollectedData));
}

Json player_json(const PlayerData& p) {
  // The two named genders are written as words and any other value as its number, so nothing the
  // binary file held is lost.
  Json gender = p.PlayerGender == PlayerGender::male ? Json::string("male")
                : p.PlayerGender == PlayerGender::female
                    ? Json::string("female")
                    : int_json(static_cast<std::int32_t>(p.PlayerGender));
  return Json::object()
      .add("PlayerName", text_json(p.PlayerName))
      .add("PlayerGender", std::move(gender))
      .add("PlayerColor", text_json(p.PlayerColor))
      .add("AccessoriesColor", text_json(p.AccessoriesColor))
      .add("ScooterColor", text_json(p.ScooterColor))
      .add("PlayerAccessories", flags_json(p.PlayerAccessories));
}

// ------------------------------------------------------------------------------------------
// JSON to records, with the place of the first problem.

class FromJson {
 public:
  // Must be the very text the tree was parsed from, as the tree's offsets are turned into lines
  // and columns of it.
  explicit FromJson(std::string_view text) : text_(text) {}

  // Has a value only after one of the readers below has returned nothing.
  Error error() const { return *error_; }

  std::optional<SavedLevels> levels(const Json& j) {
    if (!expect(j, Json::Kind::Array, "$", "an array")) return std::nullopt;
    SavedLevels out(j.items.size());
    for (std::size_t i = 0; i < j.items.size(); ++i) {
      const Json& item = j.items[i];
      if (item.kind == Json::Kind::Null) continue;
      std::string p = fmt::format("$[{}]", i);
      // Filled by fields() in the order of the names passed, whatever order the text has: f[0] is
      // BestScore even if it comes last. The pointers lead into the tree, which must stay in
      // place.
      const Json* f[8];
      if (!fields(item, p,
                  {"BestScore", "BestTime", "Completed", "Unlocked", "ConfirmedPickups", "LevelLines",
                   "MaterialInfo", "ColorsInfo"},
                  f))
        return std::nullopt;
      LevelData& d = out[i].emplace();
      // The checks run in this order and stop at the first failure, which is the one reported.
      if (!int32(*f[0], p + ".BestScore", d.BestScore) || !single(*f[1], p + ".BestTime", d.BestTime) ||
          !boolean(*f[2], p + ".Completed", d.Completed) || !boolean(*f[3], p + ".Unlocked", d.Unlocked) ||
          !int32(*f[4], p + ".ConfirmedPickups", d.ConfirmedPickups) ||
          !lines(*f[5], p + ".LevelLines", d.LevelLines) ||
          !flags(*f[6], p + ".MaterialInfo", d.MaterialInfo) ||
          !flags(*f[7], p + ".ColorsInfo", d.ColorsInfo))
        return std::nullopt;
    }
    return out;
  }

  std::optional<std::vector<bool>> colors(const Json& j) {
    Flags f;
    // The array is demanded first because flags() also takes null and would then leave f empty,
    // with nothing to return.
    if (!expect(j, Json::Kind::Array, "$", "an array") || !flags(j, "$", f)) return std::nullopt;
    return std::move(*f);
  }

  std::optional<AccessorySave> accessories(const Json& j) {
    const Json* f[2];
    AccessorySave a;
    if (!fields(j, "$", {"AccessoriesUnlockedData", "AccessoriesCollectedData"}, f) ||
        !flags(*f[0], "$.AccessoriesUnlockedData", a.AccessoriesUnlockedData) ||
        !flags(*f[1], "$.AccessoriesCollectedData", a.AccessoriesCollectedData))
      return std::nullopt;
    return a;
  }

  std::optional<PlayerData> player(const Json& j) {
    const Json* f[6];
    PlayerData p;
    if (!fields(j, "$",
                {"PlayerName", "PlayerGender", "PlayerColor", "AccessoriesColor", "ScooterColor",
                 "PlayerAccessories"},
                f) ||
        !text(*f[0], "$.PlayerName", p.PlayerName) || !gender(*f[1], "$.PlayerGender", p.PlayerGender) ||
        !text(*f[2], "$.PlayerColor", p.PlayerColor) ||
        !text(*f[3], "$.AccessoriesColor", p.AccessoriesColor) ||
        !text(*f[4], "$.ScooterColor", p.ScooterColor) ||
        !flags(*f[5], "$.PlayerAccessories", p.PlayerAccessories))
      return std::nullopt;
    return p;
  }

 private:
  bool fail(const Json& at, const std::string& path, std::string_view what) {
    // The message gives the line and column and also the path, such as
    // $[1].LevelLines[0].Distance. Later failures do not replace the first.
    if (!error_) error_ = Error{at.offset, fmt::format("{}: {}: {}", place(text_, at.offset), path, what)};
    return false;
  }

  bool expect(const Json& j, Json::Kind kind, const std::string& path, const char* what) {
    return j.kind == kind || fail(j, path, fmt::format("expected {}", what));
  }

  // Every member present, none unknown, in any order.
  bool fields(const Json& j, const std::string& path, std::initializer_list<const char*> names,
              const Json** out) {
    // Writes one pointer per name to out, which must have room for all of them. Unknown members
    // are looked for first, so a misspelt name is reported as unknown, not as missing.
    if (!expect(j, Json::Kind::Object, path, "an object")) return false;
    for (std::size_t i = 0; i < j.keys.size(); ++i) {
      const std::string& key = j.keys[i];
      if (std::none_of(names.begin(), names.end(), [&](const char* n) { return key == n; }))
        return fail(j.items[i], path, fmt::format("unknown member \"{}\"", key));
    }
    std::size_t k = 0;
    for (const char* name : names) {
      // The first match is the only one, since the parser refuses duplicate keys.
      auto it = std::find(j.keys.begin(), j.keys.end(), name);
      if (it == j.keys.end()) return fail(j, path, fmt::format("missing member \"{}\"", name));
      out[k++] = &j.items[static_cast<std::size_t>(it - j.keys.begin())];
    }
    return true;
  }

  // The whole text must be consumed, so 1.0 and 1e3 are refused although they are whole numbers;
  // 2147483648 is refused as out of range.
  bool int32(const Json& j, const std::string& path, std::int32_t& out) {
    if (j.kind == Json::Kind::Number) {
      const char* end = j.text.data() + j.text.size();
      auto r = std::from_chars(j.text.data(), end, out);
      if (r.ec == std::errc{} && r.ptr == end) return true;
    }
    return fail(j, path, "expected a 32-bit integer");
  }

  // Reads a number, or one of the three strings float_json writes for values JSON cannot express.
  bool single(const Json& j, const std::string& path, float& out) {
    if (j.kind == Json::Kind::String) {
      // As .NET's float.NaN, whose sign bit is set.
      if (j.text == "NaN") return out = std::bit_cast<float>(0xffc00000u), true;
      if (j.text == "Infinity") return out = INFINITY, true;
      if (j.text == "-Infinity") return out = -INFINITY, true;
    }
    if (j.kind != Json::Kind::Number) return fail(j, path, "expected a number");
    const char* end = j.text.data() + j.text.size();
    // Straight from the text to float, so the value is rounded once and not first to double.
    auto r = std::from_chars(j.text.data(), end, out);
    // This result does not tell too large from too small, so the text is read again as a double.
    // 1e-50 gives a double below 1 and becomes 0; 1e39 gives one above 1 and is refused.
    if (r.ec == std::errc::result_out_of_range) {
      // Too small for a float reads as 0, as .NET reads it; too large is refused.
      double d = 0.0;
      // Beyond the range of double as well, a minus sign after the first character decides, as it
      // belongs to the exponent: 1e-400 becomes 0, -1e-400 becomes -0 and 1e400 is refused.
      auto rd = std::from_chars(j.text.data(), end, d);
      bool tiny =
          rd.ec == std::errc{} ? std::fabs(d) < 1.0 : j.text.find_first_of("-", 1) != std::string::npos;
      if (!tiny) return fail(j, path, fmt::format("not a finite float: {}", j.text));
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

  // Null succeeds and leaves out empty; flags() and lines() treat it alike.
  bool text(const Json& j, const std::string& path, std::optional<std::string>& out) {
    if (j.kind == Json::Kind::Null) return true;
    if (j.kind != Json::Kind::String) return fail(j, path, "expected a string or null");
    out = j.text;
    return true;
  }

  bool gender(const Json& j, const std::string& path, PlayerGender& out) {
    if (j.kind == Json::Kind::String && j.text == "male") return out = PlayerGender::male, true;
    if (j.kind == Json::Kind::String && j.text == "female") return out = PlayerGender::female, true;
    std::int32_t n = 0;
    // A number that is no 32-bit integer makes int32() store its own error, and that one stands:
    // the fail() below does not replace it.
    if (j.kind == Json::Kind::Number && int32(j, path, n)) return out = static_cast<PlayerGender>(n), true;
    return fail(j, path, "expected \"male\", \"female\" or an integer");
  }

  bool flags(const Json& j, const std::string& path, Flags& out) {
    if (j.kind == Json::Kind::Null) return true;
    if (!expect(j, Json::Kind::Array, path, "an array or null")) return false;
    auto& flags = out.emplace(j.items.size());
    for (std::size_t i = 0; i < j.items.size(); ++i) {
      // An intermediate bool is needed: the items of a std::vector<bool> are proxies and cannot
      // bind to the bool& that boolean() takes.
      bool b = false;
      if (!boolean(j.items[i], fmt::format("{}[{}]", path, i), b)) return false;
      flags[i] = b;
    }
    return true;
  }

  // The same form as in the binary decoder: the list, a line and its points may each be null, but
  // a single point may not.
  bool lines(const Json& j, const std::string& path, std::optional<std::vector<std::optional<Line>>>& out) {
    if (j.kind == Json::Kind::Null) return true;
    if (!expect(j, Json::Kind::Array, path, "an array or null")) return false;
    auto& lines = out.emplace(j.items.size());
    for (std::size_t i = 0; i < j.items.size(); ++i) {
      // The entry stays empty at its index, as line_json's caller wrote it.
      if (j.items[i].kind == Json::Kind::Null) continue;
      std::string p = fmt::format("{}[{}]", path, i);
      const Json* f[2];
      if (!fields(j.items[i], p, {"LinePositions", "Distance"}, f)) return false;
      Line& line = lines[i].emplace();
      if (!int32(*f[1], p + ".Distance", line.Distance)) return false;
      // A line without points is complete at this stage, as its distance has already been read.
      if (f[0]->kind == Json::Kind::Null) continue;
      if (!expect(*f[0], Json::Kind::Array, p + ".LinePositions", "an array or null")) return false;
      auto& points = line.LinePositions.emplace(f[0]->items.size());
      for (std::size_t k = 0; k < points.size(); ++k) {
        std::string q = fmt::format("{}.LinePositions[{}]", p, k);
        const Json* xy[2];
        // Each point must be an object with exactly x and y; fields() refuses null and anything
        // else.
        if (!fields(f[0]->items[k], q, {"x", "y"}, xy) || !single(*xy[0], q + ".x", points[k].x) ||
            !single(*xy[1], q + ".y", points[k].y))
          return false;
      }
    }
    return true;
  }

  std::string_view text_;
  std::optional<Error> error_;
};

// Binary to text. A decoding error is passed on unchanged, with its offset into the bytes.
template <class T, class Decode, class ToJson>
Result<std::string> to_json(std::string_view bytes, Decode decode, ToJson to) {
  Result<T> content = decode(bytes);
  if (!content) return content.error();
  return dump(to(content.value()));
}

// Text to binary: a syntax error comes from the parser, an error of content from FromJson. Only a
// complete record reaches encode.
template <class Convert, class Encode>
Result<std::string> from_json(std::string_view text, Convert convert, Encode encode) {
  Result<Json> json = JsonParser(text).parse();
  if (!json) return json.error();
  FromJson f(text);
  auto content = convert(f, json.value());
  if (!content) return f.error();
  return encode(*content);
}

}  // namespace

// Matches the exact lower-case names that save_kind_name gives back; a file name goes through
// save_kind_of_file instead.
std::optional<SaveKind> save_kind_named(std::string_view name) {
  if (name == "levels") return SaveKind::levels;
  if (name == "colors") return SaveKind::colors;
  if (name == "accessories") return SaveKind::accessories;
  if (name == "player") return SaveKind::player;
  return std::nullopt;
}

std::string_view save_kind_name(SaveKind kind) {
  switch (kind) {
    case SaveKind::levels:
      return "levels";
    case SaveKind::colors:
      return "colors";
    case SaveKind::accessories:
      return "accessories";
    case SaveKind::player:
      return "player";
  }
  // Reached only for a value that is none of the enumerators.
  return "";
}

// Guesses the kind from the start of the file name, without regard to directory or ASCII case:
// backup/Levels_old.dat is taken for levels. Only '/' separates directories.
std::optional<SaveKind> save_kind_of_file(std::string_view file_name) {
  if (auto slash = file_name.find_last_of('/'); slash != std::string_view::npos)
    file_name.remove_prefix(slash + 1);
  std::string lower;
  // Lowered by hand for A to Z, so the result does not depend on the locale.
  for (char c : file_name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (auto [prefix, kind] :
       {std::pair{"levels", SaveKind::levels}, std::pair{"colors", SaveKind::colors},
        std::pair{"accessories", SaveKind::accessories}, std::pair{"player", SaveKind::player}})
    if (lower.rfind(prefix, 0) == 0) return kind;
  return std::nullopt;
}

Result<std::string> save_file_to_json(SaveKind kind, std::string_view bytes) {
  switch (kind) {
    case SaveKind::levels:
      return to_json<SavedLevels>(bytes, decode_levels, levels_json);
    case SaveKind::colors:
      // Flags(c) makes a present list of the plain vector, which lets the colours share flags_json
      // with the optional lists.
      return to_json<std::vector<bool>>(bytes, decode_colors,
                                        [](const std::vector<bool>& c) { return flags_json(Flags(c)); });
    case SaveKind::accessories:
      return to_json<AccessorySave>(bytes, decode_accessories, accessories_json);
    case SaveKind::player:
      return to_json<PlayerData>(bytes, decode_player, player_json);
  }
  return Error{0, "unknown kind"};
}

// Names go into the class records of the binary file; colours have no class and do without them.
// The lambdas may hold names by reference because from_json runs them before it returns.
Result<std::string> save_file_from_json(SaveKind kind, std::string_view json, const SaveNames& names) {
  switch (kind) {
    case SaveKind::levels:
      return from_json(
          json, [](FromJson& f, const Json& j) { return f.levels(j); },
          [&](const SavedLevels& l) { return encode_levels(l, names); });
    case SaveKind::colors:
      return from_json(
          json, [](FromJson& f, const Json& j) { return f.colors(j); },
          [](const std::vector<bool>& c) { return encode_colors(c); });
    case SaveKind::accessories:
      return from_json(
          json, [](FromJson& f, const Json& j) { return f.accessories(j); },
          [&](const AccessorySave& a) { return encode_accessories(a, names); });
    case SaveKind::player:
      return from_json(
          json, [](FromJson& f, const Json& j) { return f.player(j); },
          [&](const PlayerData& p) { return encode_player(p, names); });
  }
  return Error{0, "unknown kind"};
}

// Gives a short text that reads back as the same float, trying 7 digits before 9. The value must
// be finite: infinities and NaN have no exponent mark to split at, and float_json handles them
// beforehand.
std::string round_trip_text(float f) {
  // The exact decimal value (a float has at most 112 significant digits), then rounded by hand:
  // .NET rounds a tie away from zero where to_chars would round it to even.
  char exact[160];
  // 120 decimals cover the exact value, so all digits after it are true zeros, and the result fits
  // the buffer. The sign is left out here and put back when the text is put together.
  auto written = std::to_chars(exact, exact + sizeof exact, std::fabs(f), std::chars_format::scientific, 120);
  std::string_view e(exact, static_cast<std::size_t>(written.ptr - exact));
  const std::size_t mark = e.find('e');
  std::string all;
  for (char c : e.substr(0, mark))
    if (c != '.') all += c;
  // From here the value is all, read with a point after its first digit, times ten to this power.
  // 0.1f gives the digits 100000001490116... and -1. The copy to a string supplies the terminator
  // atoi needs.
  const int exponent10 = std::atoi(std::string(e.substr(mark + 1)).c_str());

  // 7 significant digits first, as .NET does, then 9, which always read back.
  for (int precision : {7, 9}) {
    // For 16777216, 7 digits give 1.677722E+07, which reads back as 16777220, so the second round
    // with 9 digits is needed and gives 16777216.
    std::string digits = all.substr(0, static_cast<std::size_t>(precision));
    int exponent = exponent10;
    // One digit is enough to decide, because the digits are exact: 5 or more means at least half,
    // and a tie goes up in magnitude.
    if (all[static_cast<std::size_t>(precision)] >= '5') {
      int k = precision - 1;
      // Carries through trailing nines: 1299999 rounded up turns into 1300000, with the 2 raised
      // after the loop.
      for (; k >= 0 && digits[static_cast<std::size_t>(k)] == '9'; --k)
        digits[static_cast<std::size_t>(k)] = '0';
      if (k >= 0) {
        ++digits[static_cast<std::size_t>(k)];
      } else {
        // All digits were nines: 9999999 has become 0000000, so a 1 goes in front, the last zero
        // is dropped to keep the length, and the power of ten rises by one.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = std::signbit(f) ? "-" : "";
    // .NET's "G": fixed notation for exponents from -4 to precision - 1.
    if (exponent >= precision || exponent <= -5) {
      // One digit before the point and an exponent of at least two digits, as in 1E-05 or 1.5E+10.
      out += digits[0];
      if (digits.size() > 1) out += "." + digits.substr(1);
      out += fmt::format("E{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    } else if (exponent < 0) {
      // For an exponent of -4 and the digit 1 this is "0." with three zeros and the 1: 0.0001.
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
      // Digits before the point. The digits 15 give 1500 for an exponent of 3, by adding zeros,
      // and 1.5 for an exponent of 0, by placing the point after the first.
      auto whole = static_cast<std::size_t>(exponent + 1);
      if (digits.size() <= whole)
        out += digits + std::string(whole - digits.size(), '0');
      else
        out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    // The finished text is what gets tested, so the layout is covered as well as the rounding.
    float back = 0.0f;
    std::from_chars(out.data(), out.data() + out.size(), back);
    if (precision == 9 || back == f) return out;
  }
  // Not reached, as the round with 9 digits returns in any case; it only completes the function.
  return {};
}

}  // namespace tolvane
