/*
 * Checks JSON values one at a time and converts them to the game's own types, with a single error
 * line shared by all the calls on one reader. The compound readers build on the simple ones: a
 * rectangle reads two points and a point reads two numbers, each extending the field path, so a
 * fault deep inside still names its exact place. Compound values are put together in locals and
 * assigned at the end, which keeps the output unchanged after a fault.
 */
#include "levels/level_fields.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace tolvane {

// Later faults are ignored and nothing here clears error_, so each file needs its own reader. The
// constant false lets callers write `return fail(...)`.
bool LevelFieldReader::fail(const std::string& field, const std::string& what) {
  if (error_.empty()) error_ = fmt::format("{}: {}: {}", file_, field, what);
  return false;
}

bool LevelFieldReader::number(const json& j, const std::string& field, float& out) {
  if (!j.is_number()) return fail(field, "must be a number");
  double v = j.get<double>();
  // Finite as a double is not enough: the game keeps floats, and 1e39 would become infinity.
  if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    return fail(field, "must be a finite number within a float's range");
  out = static_cast<float>(v);
  return true;
}

bool LevelFieldReader::integer(const json& j, const std::string& field, int& out) {
  if (!j.is_number_integer()) return fail(field, "must be a whole number");
  auto v = j.get<long long>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return fail(field, "is out of range");
  out = static_cast<int>(v);
  return true;
}

bool LevelFieldReader::boolean(const json& j, const std::string& field, bool& out) {
  if (!j.is_boolean()) return fail(field, "must be true or false");
  out = j.get<bool>();
  return true;
}

bool LevelFieldReader::text(const json& j, const std::string& field, std::string& out) {
  if (!j.is_string()) return fail(field, "must be a text");
  out = j.get<std::string>();
  return true;
}

bool LevelFieldReader::point(const json& j, const std::string& field, tv::Vec2& out) {
  if (!j.is_array() || j.size() != 2) return fail(field, "must be a point [x, y]");
  // Read into a local first, so that a bad y does not leave `out` with a new x.
  tv::Vec2 p;
  if (!number(j[0], field + "[0]", p.x) || !number(j[1], field + "[1]", p.y)) return false;
  out = p;
  return true;
}

bool LevelFieldReader::color(const json& j, const std::string& field, tv::Color& out) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4))
    return fail(field, "must be a colour [r, g, b] or [r, g, b, a] with bytes 0 to 255");
  // Alpha starts at 255, so three numbers give an opaque colour: [255, 0, 51] becomes {1, 0, 0.2,
  // 1}.
  float c[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!number(j[i], fmt::format("{}[{}]", field, i), c[i])) return false;
    if (c[i] < 0 || c[i] > 255) return fail(fmt::format("{}[{}]", field, i), "must be 0 to 255");
  }
  out = {c[0] / 255, c[1] / 255, c[2] / 255, c[3] / 255};
  return true;
}

bool LevelFieldReader::rect(const json& j, const std::string& field, LevelRect& out) {
  if (!j.is_array() || j.size() != 2) return fail(field, "must be two corners [[x1, y1], [x2, y2]]");
  LevelRect r;
  if (!point(j[0], field + "[0]", r.min) || !point(j[1], field + "[1]", r.max)) return false;
  // Any two opposite corners will do: [[5, 2], [1, 8]] becomes min (1, 2) and max (5, 8). Code
  // that tests against the rectangle relies on min not exceeding max.
  if (r.min.x > r.max.x) std::swap(r.min.x, r.max.x);
  if (r.min.y > r.max.y) std::swap(r.min.y, r.max.y);
  out = r;
  return true;
}

bool LevelFieldReader::points(const json& j, const std::string& field, std::vector<tv::Vec2>& out,
                              size_t at_least) {
  if (!j.is_array() || j.size() < at_least)
    return fail(field, at_least == 1 ? "must be a list of points"
                                     : fmt::format("needs at least {} points", at_least));
  std::vector<tv::Vec2> list;
  for (size_t k = 0; k < j.size(); ++k) {
    tv::Vec2 p;
    if (!point(j[k], fmt::format("{}[{}]", field, k), p)) return false;
    list.push_back(p);
  }
  out = std::move(list);
  return true;
}

// find() on a value that is not an object gives end(), so a parent of the wrong type is reported
// as a missing member.
const LevelFieldReader::json* LevelFieldReader::need(const json& parent, const char* key,
                                                     const std::string& field) {
  auto it = parent.find(key);
  if (it == parent.end()) {
    fail(field, "is missing");
    return nullptr;
  }
  return &*it;
}

// A member written as null is still present: it is returned, and the reader it is passed to then
// refuses it.
const LevelFieldReader::json* LevelFieldReader::maybe(const json& parent, const char* key) {
  auto it = parent.find(key);
  return it == parent.end() ? nullptr : &*it;
}

}  // namespace tolvane
