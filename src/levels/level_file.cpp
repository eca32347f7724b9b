#include "levels/level_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/storage.h"

#include "platform/render/assets.h"

namespace tolvane {

namespace {

using nlohmann::json;

// Collects the first fault; every reader returns a sound default after it.
struct Reader {
  std::string file;
  std::string error;

  bool fail(const std::string& field, const std::string& what) {
    if (error.empty()) error = fmt::format("{}: {}: {}", file, field, what);
    return false;
  }

  bool number(const json& j, const std::string& field, float& out) {
    if (!j.is_number()) return fail(field, "must be a number");
    double v = j.get<double>();
    // Finite as a double is not enough: the game keeps floats, and 1e39 would become infinity.
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
      return fail(field, "must be a finite number within a float's range");
    out = static_cast<float>(v);
    return true;
  }

  bool point(const json& j, const std::string& field, tv::Vec2& out) {
    if (!j.is_array() || j.size() != 2) return fail(field, "must be a point [x, y]");
    return number(j[0], field + "[0]", out.x) && number(j[1], field + "[1]", out.y);
  }

  bool color(const json& j, const std::string& field, tv::Color& out) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
      return fail(field, "must be a colour [r, g, b] or [r, g, b, a] with bytes 0 to 255");
    float c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < j.size(); ++i) {
      if (!number(j[i], fmt::format("{}[{}]", field, i), c[i])) return false;
      if (c[i] < 0 || c[i] > 255) return fail(fmt::format("{}[{}]", field, i), "must be 0 to 255");
    }
    out = {c[0] / 255, c[1] / 255, c[2] / 255, c[3] / 255};
    return true;
  }

  bool rect(const json& j, const std::string& field, LevelRect& out) {
    if (!j.is_array() || j.size() != 2) return fail(field, "must be two corners [[x1, y1], [x2, y2]]");
    if (!point(j[0], field + "[0]", out.min) || !point(j[1], field + "[1]", out.max)) return false;
    if (out.min.x > out.max.x) std::swap(out.min.x, out.max.x);
    if (out.min.y > out.max.y) std::swap(out.min.y, out.max.y);
    return true;
  }

  // A required member.
  const json* need(const json& parent, const char* key, const std::string& field) {
    auto it = parent.find(key);
    if (it == parent.end()) {
      fail(field, "is missing");
      return nullptr;
    }
    return &*it;
  }
  const json* maybe(const json& parent, const char* key) {
    auto it = parent.find(key);
    return it == parent.end() ? nullptr : &*it;
  }
};

// The fields of the zone objects: a size, and what the zone does.
void check_zone(Reader& r, const json& e, const std::string& type, const std::string& field) {
  if (const json* j = r.maybe(e, "size")) {
    tv::Vec2 size;
    if (r.point(*j, field + ".size", size) && (size.x <= 0 || size.y <= 0))
      r.fail(field + ".size", "must be above 0 in both directions");
  }
  if (type == "slow_mo") {
    if (const json* j = r.maybe(e, "time_scale")) {
      float scale = 0;
      if (r.number(*j, field + ".time_scale", scale) && (scale <= 0 || scale > 1))
        r.fail(field + ".time_scale", "must be above 0 and at most 1");
    }
  } else if (type == "final_level") {
    if (const json* j = r.need(e, "event", field + ".event")) {
      if (!j->is_string() || (*j != "throw" && *j != "shoot"))
        r.fail(field + ".event", "must be \"throw\" or \"shoot\"");
    }
    if (const json* j = r.maybe(e, "force")) {
      tv::Vec2 force;
      r.point(*j, field + ".force", force);
    }
    for (const char* key : {"ragdoll", "ball_shooter"})
      if (const json* j = r.maybe(e, key))
        if (!j->is_string()) r.fail(field + "." + key, "must be a node name");
  }
}

bool inside(const LevelRect& r, tv::Vec2 p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

}  // namespace

const std::vector<std::string>& KnownLevelObjectTypes() {
  // Filled in as contents arrive; a type nothing builds yet would silently vanish from the level.
  static const std::vector<std::string> types{"slow_mo", "final_level"};
  return types;
}

std::optional<LevelFile> ParseLevelFile(const std::string& text, const std::string& file_name, std::string& error) {
  Reader r{file_name, {}};
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = fmt::format("{}: not valid JSON", file_name);
    return std::nullopt;
  }
  if (!root.is_object()) {
    error = fmt::format("{}: the top level must be an object", file_name);
    return std::nullopt;
  }
  LevelFile level;
  if (const json* j = r.maybe(root, "sky")) r.color(*j, "sky", level.sky);
  if (const json* cam = r.need(root, "camera", "camera")) {
    if (const json* p = r.need(*cam, "position", "camera.position")) r.point(*p, "camera.position", level.camera_position);
    if (const json* s = r.maybe(*cam, "size")) {
      if (r.number(*s, "camera.size", level.camera_size) && level.camera_size <= 0) r.fail("camera.size", "must be above 0");
    }
  }
  if (const json* j = r.need(root, "play_area", "play_area")) r.rect(*j, "play_area", level.play_area);
  if (const json* j = r.need(root, "no_draw_zone", "no_draw_zone")) r.rect(*j, "no_draw_zone", level.no_draw_zone);
  if (const json* j = r.need(root, "spawn", "spawn")) r.point(*j, "spawn", level.spawn);
  if (const json* j = r.need(root, "finish", "finish")) r.point(*j, "finish", level.finish);
  if (const json* j = r.maybe(root, "chest")) {
    if (!j->is_number_integer() || j->get<int>() < 1 || j->get<int>() > 3) r.fail("chest", "must be 1, 2 or 3");
    else level.chest = j->get<int>();
  }
  if (const json* j = r.maybe(root, "ending_particles")) {
    if (!j->is_array()) r.fail("ending_particles", "must be a list of points");
    else
      for (size_t i = 0; i < j->size(); ++i) {
        tv::Vec2 p;
        if (!r.point((*j)[i], fmt::format("ending_particles[{}]", i), p)) break;
        level.ending_particles.push_back(p);
      }
  }
  if (const json* d = r.maybe(root, "drawing")) {
    if (!d->is_object()) r.fail("drawing", "must be an object");
    else {
      if (const json* j = r.maybe(*d, "gap"))
        if (r.number(*j, "drawing.gap", level.drawing.gap) && level.drawing.gap <= 0) r.fail("drawing.gap", "must be above 0");
      if (const json* j = r.maybe(*d, "width"))
        if (r.number(*j, "drawing.width", level.drawing.width) && level.drawing.width <= 0)
          r.fail("drawing.width", "must be above 0");
      if (const json* j = r.maybe(*d, "enabled")) {
        if (!j->is_boolean()) r.fail("drawing.enabled", "must be true or false");
        else level.drawing.enabled = j->get<bool>();
      }
      if (const json* j = r.maybe(*d, "start_color")) r.color(*j, "drawing.start_color", level.drawing.start_color);
      if (const json* j = r.maybe(*d, "end_color")) r.color(*j, "drawing.end_color", level.drawing.end_color);
    }
  }
  if (const json* g = r.need(root, "ground", "ground")) {
    if (!g->is_array()) r.fail("ground", "must be a list");
    else
      for (size_t i = 0; i < g->size(); ++i) {
        std::string field = fmt::format("ground[{}]", i);
        const json& e = (*g)[i];
        if (!e.is_object()) {
          r.fail(field, "must be an object");
          break;
        }
        GroundPiece piece;
        if (const json* pts = r.need(e, "points", field + ".points")) {
          if (!pts->is_array() || pts->size() < 3) r.fail(field + ".points", "needs at least 3 points");
          else
            for (size_t k = 0; k < pts->size(); ++k) {
              tv::Vec2 p;
              if (!r.point((*pts)[k], fmt::format("{}.points[{}]", field, k), p)) break;
              piece.points.push_back(p);
            }
        }
        if (const json* j = r.maybe(e, "fill")) r.color(*j, field + ".fill", piece.fill);
        if (const json* j = r.maybe(e, "outline")) r.color(*j, field + ".outline", piece.outline);
        level.ground.push_back(std::move(piece));
      }
  }
  if (const json* s = r.maybe(root, "scenery")) {
    if (!s->is_array()) r.fail("scenery", "must be a list");
    else
      for (size_t i = 0; i < s->size(); ++i) {
        std::string field = fmt::format("scenery[{}]", i);
        const json& e = (*s)[i];
        SceneryPiece piece;
        if (!e.is_object()) {
          r.fail(field, "must be an object");
          break;
        }
        if (const json* j = r.need(e, "sprite", field + ".sprite")) {
          if (!j->is_string() || j->get<std::string>().empty()) r.fail(field + ".sprite", "must be a sprite name");
          else piece.sprite = j->get<std::string>();
        }
        if (const json* j = r.need(e, "position", field + ".position")) r.point(*j, field + ".position", piece.position);
        if (const json* j = r.maybe(e, "scale"))
          if (r.number(*j, field + ".scale", piece.scale) && piece.scale <= 0) r.fail(field + ".scale", "must be above 0");
        if (const json* j = r.maybe(e, "color")) r.color(*j, field + ".color", piece.color);
        level.scenery.push_back(std::move(piece));
      }
  }
  if (const json* o = r.maybe(root, "objects")) {
    if (!o->is_array()) r.fail("objects", "must be a list");
    else
      for (size_t i = 0; i < o->size(); ++i) {
        std::string field = fmt::format("objects[{}]", i);
        const json& e = (*o)[i];
        if (!e.is_object()) {
          r.fail(field, "must be an object");
          break;
        }
        LevelObject obj;
        if (const json* j = r.need(e, "type", field + ".type")) {
          const auto& known = KnownLevelObjectTypes();
          if (!j->is_string()) r.fail(field + ".type", "must be a text");
          else if (std::find(known.begin(), known.end(), j->get<std::string>()) == known.end())
            r.fail(field + ".type", fmt::format("unknown object type \"{}\"", j->get<std::string>()));
          else obj.type = j->get<std::string>();
        }
        if (!obj.type.empty()) check_zone(r, e, obj.type, field);
        if (const json* j = r.need(e, "position", field + ".position")) r.point(*j, field + ".position", obj.position);
        if (const json* j = r.maybe(e, "rotation")) r.number(*j, field + ".rotation", obj.rotation);
        obj.settings = e;
        level.objects.push_back(std::move(obj));
      }
  }
  if (r.error.empty() && !inside(level.play_area, level.spawn)) r.fail("spawn", "lies outside the play_area");
  if (r.error.empty() && !inside(level.play_area, level.finish)) r.fail("finish", "lies outside the play_area");
  if (!r.error.empty()) {
    error = r.error;
    return std::nullopt;
  }
  return level;
}

std::optional<LevelFile> LoadLevelFile(const std::filesystem::path& file, std::string& error) {
  std::string why;
  std::optional<std::string> text = tv::read_whole_file(file, &why);
  if (!text) {
    error = fmt::format("{}: cannot be read: {}", file.filename().string(), why);
    return std::nullopt;
  }
  return ParseLevelFile(*text, file.filename().string(), error);
}

std::filesystem::path LevelFilePath(int level_number) {
  return tv::assets_folder() / "levels" / fmt::format("level{}.json", level_number);
}

}  // namespace tolvane
