#pragma once
// Reading the fields of a level file: each reader checks one value, names the first fault with
// where it is ("level2.json: objects[3].speed: must be a number") and leaves the output as it was
// after a fault, so the caller's defaults stand. Level objects read their own settings with it.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/math.h"

namespace tolvane {

struct LevelRect {
  tv::Vec2 min, max;  // lower-left and upper-right corners, world units
};

class LevelFieldReader {
 public:
  using json = nlohmann::json;

  explicit LevelFieldReader(std::string file) : file_(std::move(file)) {}

  const std::string& file() const { return file_; }
  // The first fault, "" while there is none.
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }
  // Records a fault of `field` (the first one wins); always false.
  bool fail(const std::string& field, const std::string& what);

  // One value each; false on a fault.
  bool number(const json& j, const std::string& field, float& out);
  bool integer(const json& j, const std::string& field, int& out);
  bool boolean(const json& j, const std::string& field, bool& out);
  bool text(const json& j, const std::string& field, std::string& out);
  bool point(const json& j, const std::string& field, tv::Vec2& out);
  bool color(const json& j, const std::string& field, tv::Color& out);
  bool rect(const json& j, const std::string& field, LevelRect& out);
  // A list of at least `at_least` points.
  bool points(const json& j, const std::string& field, std::vector<tv::Vec2>& out, size_t at_least = 1);

  // A required member: null after recording that it is missing.
  const json* need(const json& parent, const char* key, const std::string& field);
  // An optional member, or null.
  static const json* maybe(const json& parent, const char* key);

  // An optional member of an object entry read straight into `out`, whose value stays the default
  // when the member is absent: read(entry, "speed", "objects[2]", settings.speed). The field named
  // in a fault is "<prefix>.<key>".
  template <class T>
  bool read(const json& entry, const char* key, const std::string& prefix, T& out) {
    const json* j = maybe(entry, key);
    return !j || value(*j, prefix + "." + key, out);
  }
  // The same for a member that must be there.
  template <class T>
  bool require(const json& entry, const char* key, const std::string& prefix, T& out) {
    const json* j = need(entry, key, prefix + "." + key);
    return j && value(*j, prefix + "." + key, out);
  }
  // Checks a number read before: false, with the fault recorded, when `bad`.
  bool check(bool bad, const std::string& field, const std::string& what) {
    return bad ? fail(field, what) : true;
  }

 private:
  bool value(const json& j, const std::string& f, float& out) { return number(j, f, out); }
  bool value(const json& j, const std::string& f, int& out) { return integer(j, f, out); }
  bool value(const json& j, const std::string& f, bool& out) { return boolean(j, f, out); }
  bool value(const json& j, const std::string& f, std::string& out) { return text(j, f, out); }
  bool value(const json& j, const std::string& f, tv::Vec2& out) { return point(j, f, out); }
  bool value(const json& j, const std::string& f, tv::Color& out) { return color(j, f, out); }
  bool value(const json& j, const std::string& f, std::vector<tv::Vec2>& out) { return points(j, f, out); }

  std::string file_;
  std::string error_;
};

}  // namespace tolvane
