/*
 * Turns the JSON text of a level catalogue into a list of levels, or into one error line and an
 * empty list. ParseLevelCatalogue checks the outer shape first, then gives each entry to a fresh
 * LevelReader, which judges the level's fields by themselves. Rules that depend on a level's place
 * in the list, or on what earlier levels drop, are applied afterwards in the same loop. The first
 * fault ends the parse. LoadLevelCatalogue supplies the text from disk, and the shipped catalogue
 * goes through it once and is then shared by reference.
 */
#include "levels/level_catalogue.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/render/assets.h"
#include "platform/storage.h"
#include "wardrobe/catalogues.h"

namespace tolvane {

namespace {

using Json = nlohmann::json;

// Finds where a text stops being JSON, without exceptions: the reader reports the place through
// this handler and the rest is ignored.
struct SyntaxProbe : nlohmann::json_sax<Json> {
  // Stays empty unless the library reports an error, which syntax_error uses to choose its shorter
  // wording.
  std::string message;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // The text is copied because `ex` is only lent for the call; returning false tells the library
  // to stop reading.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    message = ex.what();
    return false;
  }
};

// Called once a normal parse has failed: that parse yields no reason, so the text is read a second
// time just to obtain one.
std::string syntax_error(std::string_view text) {
  SyntaxProbe probe;
  Json::sax_parse(text, &probe);
  // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without the prefix.
  std::string m = probe.message;
  if (auto at = m.find("] "); at != std::string::npos) m = m.substr(at + 2);
  return m.empty() ? "not valid JSON" : "not valid JSON: " + m;
}

// Must stay in step with LevelReader::read. A field read there but absent here would be refused as
// misspelt, and a name listed here but not read there would be accepted and silently ignored.
const char* const kFields[] = {"DefaultMaterial", "HasToBeUnlocked", "Scooter",        "Boost",
                               "Star1Threshold",  "Star2Threshold",  "Star3Threshold", "UnlockedByLevels",
                               "AccessoriesDrop", "LevelListColor"};

// An empty key, which JSON allows, is not a note, so it ends up among the unknown keys.
bool is_note(const std::string& key) {
  return !key.empty() && key[0] == '_';
}

// A whole number of the text, held within long long (the reader keeps non-negative ones unsigned).
std::optional<long long> whole(const Json& v) {
  // The test is on how the number is written: 1.0 is a floating-point number to the library and is
  // refused, although its value is whole.
  if (!v.is_number_integer()) return std::nullopt;
  // Clamping keeps huge values positive: 18446744073709551615 becomes 9223372036854775807 and
  // later fails as too large, where a plain cast would give -1.
  if (v.is_number_unsigned())
    return static_cast<long long>(
        std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<long long>::max()));
  return v.get<long long>();
}

// Reads one level's fields; the first problem ends the reading.
class LevelReader {
 public:
  // `entry` is kept by reference and must outlive the reader. `count` is the number of levels in
  // the whole catalogue, which bounds the indices in UnlockedByLevels.
  LevelReader(const Json& entry, int count) : entry_(entry), count_(count) {}

  // The problem as "Field: what is wrong", or empty.
  std::string read(Level& level) {
    // Unknown names are looked for before any value is read, so that a misspelt "Bost" is reported
    // under that name and not as "Boost: missing".
    for (const auto& [key, value] : entry_.items()) {
      (void)value;
      if (is_note(key)) continue;
      bool known = false;
      for (const char* f : kFields) known = known || key == f;
      if (!known) return fmt::format("{}: not a level field (a misspelt name?)", key);
    }
    // Each helper that returns false has already set problem_, so it can be returned as it is. On
    // a fault `level` may be partly filled, and the caller must drop it.
    if (!integer("DefaultMaterial", level.DefaultMaterial, 1)) return problem_;
    if (!boolean("HasToBeUnlocked", level.HasToBeUnlocked)) return problem_;
    if (!text("Scooter", level.Scooter)) return problem_;
    if (Scooters::GetScooterIndexByName(level.Scooter) < 0)
      return fmt::format("Scooter: \"{}\" is not a scooter of the catalogue", level.Scooter);
    if (!number("Boost", level.Boost)) return problem_;
    if (level.Boost < 0) return "Boost: must not be negative";
    if (!integer("Star1Threshold", level.Star1Threshold, 0)) return problem_;
    if (!integer("Star2Threshold", level.Star2Threshold, 0)) return problem_;
    if (!integer("Star3Threshold", level.Star3Threshold, 0)) return problem_;
    // Equal thresholds pass: 100, 100, 250 is accepted, while 100, 90, 250 gives "Star2Threshold:
    // 90 is below Star1Threshold 100".
    if (level.Star2Threshold < level.Star1Threshold)
      return fmt::format("Star2Threshold: {} is below Star1Threshold {}", level.Star2Threshold,
                         level.Star1Threshold);
    if (level.Star3Threshold < level.Star2Threshold)
      return fmt::format("Star3Threshold: {} is below Star2Threshold {}", level.Star3Threshold,
                         level.Star2Threshold);
    if (!unlocked_by(level.UnlockedByLevels)) return problem_;
    if (!accessories(level.AccessoriesDrop)) return problem_;
    if (!color(level.LevelListColor)) return problem_;
    return {};
  }

 private:
  // The pointer leads into the entry itself. Null means that problem_ already says the field is
  // missing, so callers just return false.
  const Json* field(const char* name) {
    auto it = entry_.find(name);
    if (it == entry_.end()) {
      problem_ = fmt::format("{}: missing", name);
      return nullptr;
    }
    return &*it;
  }
  bool fail(const char* name, std::string_view what) {
    problem_ = fmt::format("{}: {}", name, what);
    return false;
  }

  // The range is tested on the long long, before narrowing, so 3000000000 is refused and cannot
  // wrap. The lower end rests on `minimum` alone, which is 0 or 1 for the present callers; a
  // minimum below the 32-bit range would need a test of its own.
  bool integer(const char* name, std::int32_t& out, long long minimum) {
    const Json* v = field(name);
    if (!v) return false;
    std::optional<long long> got = whole(*v);
    if (!got) return fail(name, "must be a whole number");
    long long n = *got;
    if (n < minimum) return fail(name, fmt::format("must be at least {}, is {}", minimum, n));
    if (n > std::numeric_limits<std::int32_t>::max()) return fail(name, "is too large");
    out = static_cast<std::int32_t>(n);
    return true;
  }
  bool boolean(const char* name, bool& out) {
    const Json* v = field(name);
    if (!v) return false;
    if (!v->is_boolean()) return fail(name, "must be true or false");
    out = v->get<bool>();
    return true;
  }
  bool text(const char* name, std::string& out) {
    const Json* v = field(name);
    if (!v) return false;
    if (!v->is_string()) return fail(name, "must be a text");
    out = v->get<std::string>();
    return true;
  }
  // Accepts magnitudes up to and including 1000000 of either sign; a field that must not be
  // negative, such as Boost, is tested by the caller.
  bool number(const char* name, float& out) {
    const Json* v = field(name);
    if (!v) return false;
    if (!v->is_number()) return fail(name, "must be a number");
    double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e6) return fail(name, "is out of range");
    out = static_cast<float>(d);
    return true;
  }
  // Indices may point forward to levels not yet read, since the bound is the size of the whole
  // list: with 10 levels, 0 to 9 pass and 10 fails. Values are appended, so `out` has to start
  // empty.
  bool unlocked_by(std::vector<std::int32_t>& out) {
    const Json* v = field("UnlockedByLevels");
    if (!v) return false;
    if (!v->is_array()) return fail("UnlockedByLevels", "must be a list of catalogue indices");
    for (const Json& e : *v) {
      std::optional<long long> got = whole(e);
      if (!got) return fail("UnlockedByLevels", "must be a list of catalogue indices");
      long long i = *got;
      if (i < 0 || i >= count_)
        return fail("UnlockedByLevels",
                    fmt::format("{} is not a catalogue index (0 to {})", e.dump(), count_ - 1));
      out.push_back(static_cast<std::int32_t>(i));
    }
    return true;
  }
  // Only checks that the names exist. A name given twice, here or by another level, is found by
  // ParseLevelCatalogue, which sees all the lists.
  bool accessories(std::vector<std::string>& out) {
    const Json* v = field("AccessoriesDrop");
    if (!v) return false;
    if (!v->is_array()) return fail("AccessoriesDrop", "must be a list of accessory names");
    for (const Json& e : *v) {
      if (!e.is_string()) return fail("AccessoriesDrop", "must be a list of accessory names");
      std::string name = e.get<std::string>();
      if (Accessories::GetIndexByName(name) < 0)
        return fail("AccessoriesDrop", fmt::format("\"{}\" is not an accessory of the catalogue", name));
      out.push_back(std::move(name));
    }
    return true;
  }
  // Components here run from 0 to 1 and alpha is required, unlike the byte colours of
  // LevelFieldReader::color.
  bool color(tv::Color& out) {
    const Json* v = field("LevelListColor");
    if (!v) return false;
    const char* shape = "must be four numbers [r, g, b, a], each from 0 to 1";
    if (!v->is_array() || v->size() != 4) return fail("LevelListColor", shape);
    float c[4];
    for (int i = 0; i < 4; ++i) {
      const Json& e = (*v)[static_cast<std::size_t>(i)];
      if (!e.is_number()) return fail("LevelListColor", shape);
      double d = e.get<double>();
      // Written as a negated range so that a NaN, for which both comparisons are false, would be
      // refused too.
      if (!(d >= 0 && d <= 1)) return fail("LevelListColor", shape);
      c[i] = static_cast<float>(d);
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }

  const Json& entry_;
  int count_;
  std::string problem_;
};

}  // namespace

LevelCatalogue ParseLevelCatalogue(std::string_view text, std::string_view source, int expected_levels) {
  LevelCatalogue out;
  // Levels read before the fault are dropped as well: an error in level 7 does not leave the first
  // six behind.
  auto fail = [&](std::string message) {
    out.levels.clear();
    out.error = fmt::format("{}: {}", source, message);
    return out;
  };
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return fail(syntax_error(text));
  if (!doc.is_object()) return fail("must be an object with \"version\" and \"levels\"");
  for (const auto& [key, value] : doc.items()) {
    (void)value;
    if (key != "version" && key != "levels" && !is_note(key))
      return fail(fmt::format("\"{}\" is not a catalogue key", key));
  }
  auto version = doc.find("version");
  if (version == doc.end()) return fail("\"version\" is missing");
  // whole() gives no value for a version that is not a whole number, and an empty optional differs
  // from any int, so the text "1" is refused here as well.
  if (whole(*version) != kLevelCatalogueVersion)
    return fail(fmt::format("version {} is not the version this build reads ({})", version->dump(),
                            kLevelCatalogueVersion));
  auto levels = doc.find("levels");
  if (levels == doc.end() || !levels->is_array()) return fail("\"levels\" must be a list of levels");
  int count = static_cast<int>(levels->size());
  if (count == 0) return fail("there are no levels");
  if (expected_levels >= 0 && count != expected_levels)
    return fail(fmt::format("{} levels, but the build has {} level scenes", count, expected_levels));

  // Lives across the whole loop, which is how a drop is compared with those of earlier levels.
  std::map<std::string, int> dropped_by;  // accessory name -> level number
  for (int i = 0; i < count; ++i) {
    const Json& entry = (*levels)[static_cast<std::size_t>(i)];
    // Messages count levels from 1, while UnlockedByLevels and `i` count from 0: level 3 is index
    // 2 and may not list 2.
    int number = i + 1;
    if (!entry.is_object()) return fail(fmt::format("level {}: must be an object of level fields", number));
    Level level;
    std::string problem = LevelReader(entry, count).read(level);
    // The rules below look at the values of the level, so they run only when all its fields were
    // read; after that the first problem found is kept.
    if (problem.empty()) {
      if (i == 0 && level.HasToBeUnlocked) problem = "HasToBeUnlocked: level 1 is always open";
      for (int by : level.UnlockedByLevels)
        if (problem.empty() && by == i)
          problem = fmt::format("UnlockedByLevels: the level cannot open itself ({})", by);
      // In a catalogue of one level, that level is both first and final, and both rules apply to
      // it.
      if (problem.empty() && i == count - 1 && !level.AccessoriesDrop.empty())
        problem = "AccessoriesDrop: the final level has no reward chest, so it cannot drop anything";
      for (const std::string& name : level.AccessoriesDrop) {
        if (!problem.empty()) break;
        // emplace leaves an existing entry alone, so it->second is the level that named the
        // accessory first. If level 2 and level 5 both drop it, level 5 gets the error and the
        // message names level 2.
        auto [it, added] = dropped_by.emplace(name, number);
        if (!added)
          problem =
              it->second == number
                  ? fmt::format("AccessoriesDrop: \"{}\" is listed twice", name)
                  : fmt::format("AccessoriesDrop: \"{}\" is already dropped by level {}", name, it->second);
      }
    }
    if (!problem.empty()) return fail(fmt::format("level {}: {}", number, problem));
    out.levels.push_back(std::move(level));
  }
  return out;
}

// The read failure is returned in the same form as a parse fault, so callers need to look only at
// ok() or error.
LevelCatalogue LoadLevelCatalogue(const std::filesystem::path& file, int expected_levels) {
  std::string why;
  std::optional<std::string> text = tv::read_whole_file(file, &why);
  if (!text) {
    LevelCatalogue out;
    out.error = fmt::format("{}: the level catalogue cannot be read: {}", file.string(), why);
    return out;
  }
  return ParseLevelCatalogue(*text, file.string(), expected_levels);
}

std::filesystem::path LevelCatalogueFile() {
  return tv::assets_folder() / "levels" / "catalogue.json";
}

// The load happens on the first call, and its result is kept for the rest of the run even when it
// is an error; later changes to the file are not seen. No scene count is passed, so that
// comparison is left to CheckShippedLevelCatalogue.
const LevelCatalogue& ShippedLevelCatalogue() {
  static const LevelCatalogue catalogue = LoadLevelCatalogue(LevelCatalogueFile());
  return catalogue;
}

// A load error is returned first, since a failed catalogue has no levels and its count would only
// hide the real cause.
std::string CheckShippedLevelCatalogue(int level_scenes) {
  const LevelCatalogue& c = ShippedLevelCatalogue();
  if (!c.ok()) return c.error;
  if (static_cast<int>(c.levels.size()) != level_scenes)
    return fmt::format("{}: {} levels, but the build has {} level scenes", LevelCatalogueFile().string(),
                       c.levels.size(), level_scenes);
  return {};
}

}  // namespace tolvane
