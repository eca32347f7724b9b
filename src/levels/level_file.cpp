/*
 * Builds a level's layout from its JSON file, starting from the defaults in LevelFile and
 * overwriting what the file provides. One LevelFieldReader goes through all the sections and
 * remembers the first fault; reading mostly carries on after it, and the result is thrown away at
 * the end if there was one. Each object entry is passed to the parser of its kind for its own
 * settings, while type, position and rotation are read here. The spawn and finish are compared
 * with the play area last, once all the fields have been read.
 */
#include "levels/level_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "levels/level_object_kinds.h"
#include "platform/storage.h"

#include "platform/render/assets.h"

namespace tolvane {

namespace {

using nlohmann::json;

using Reader = LevelFieldReader;

// Points on the edge count as inside. Needs min not above max, which LevelFieldReader::rect
// guarantees by sorting the corners.
bool inside(const LevelRect& r, tv::Vec2 p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

}  // namespace

std::optional<LevelFile> ParseLevelFile(const std::string& text, const std::string& file_name,
                                        std::string& error) {
  Reader r(file_name);
  json root = json::parse(text, nullptr, false);
  // These two failures write `error` directly and return at once, since there are no fields to go
  // on with.
  if (root.is_discarded()) {
    error = fmt::format("{}: not valid JSON", file_name);
    return std::nullopt;
  }
  if (!root.is_object()) {
    error = fmt::format("{}: the top level must be an object", file_name);
    return std::nullopt;
  }
  // Optional members that are absent keep the values this starts with. The reader reports the
  // first fault in the order of the sections below, which need not be their order in the file.
  LevelFile level;
  if (const json* j = r.maybe(root, "sky")) r.color(*j, "sky", level.sky);
  if (const json* cam = r.need(root, "camera", "camera")) {
    if (const json* p = r.need(*cam, "position", "camera.position"))
      r.point(*p, "camera.position", level.camera_position);
    if (const json* s = r.maybe(*cam, "size")) {
      // The sign is tested only after a successful read. A refused value such as 0 is already
      // stored by then, which does no harm because the recorded fault discards the whole level.
      if (r.number(*s, "camera.size", level.camera_size) && level.camera_size <= 0)
        r.fail("camera.size", "must be above 0");
    }
  }
  if (const json* j = r.need(root, "play_area", "play_area")) r.rect(*j, "play_area", level.play_area);
  if (const json* j = r.need(root, "no_draw_zone", "no_draw_zone"))
    r.rect(*j, "no_draw_zone", level.no_draw_zone);
  if (const json* j = r.need(root, "spawn", "spawn")) r.point(*j, "spawn", level.spawn);
  if (const json* j = r.need(root, "finish", "finish")) r.point(*j, "finish", level.finish);
  if (const json* j = r.maybe(root, "chest")) {
    if (!j->is_number_integer() || j->get<int>() < 1 || j->get<int>() > 3)
      r.fail("chest", "must be 1, 2 or 3");
    else
      level.chest = j->get<int>();
  }
  if (const json* j = r.maybe(root, "ending_particles")) {
    if (!j->is_array())
      r.fail("ending_particles", "must be a list of points");
    else
      for (size_t i = 0; i < j->size(); ++i) {
        tv::Vec2 p;
        // Stopping here loses nothing, as only the first fault is reported. Reading the points one
        // by one lets an empty list pass, which LevelFieldReader::points would refuse by default.
        if (!r.point((*j)[i], fmt::format("ending_particles[{}]", i), p)) break;
        level.ending_particles.push_back(p);
      }
  }
  if (const json* d = r.maybe(root, "drawing")) {
    if (!d->is_object())
      r.fail("drawing", "must be an object");
    else {
      if (const json* j = r.maybe(*d, "gap"))
        if (r.number(*j, "drawing.gap", level.drawing.gap) && level.drawing.gap <= 0)
          r.fail("drawing.gap", "must be above 0");
      if (const json* j = r.maybe(*d, "width"))
        if (r.number(*j, "drawing.width", level.drawing.width) && level.drawing.width <= 0)
          r.fail("drawing.width", "must be above 0");
      if (const json* j = r.maybe(*d, "enabled")) {
        if (!j->is_boolean())
          r.fail("drawing.enabled", "must be true or false");
        else
          level.drawing.enabled = j->get<bool>();
      }
      if (const json* j = r.maybe(*d, "start_color"))
        r.color(*j, "drawing.start_color", level.drawing.start_color);
      if (const json* j = r.maybe(*d, "end_color")) r.color(*j, "drawing.end_color", level.drawing.end_color);
    }
  }
  if (const json* g = r.need(root, "ground", "ground")) {
    if (!g->is_array())
      r.fail("ground", "must be a list");
    else
      for (size_t i = 0; i < g->size(); ++i) {
        std::string field = fmt::format("ground[{}]", i);
        const json& e = (*g)[i];
        if (!e.is_object()) {
          r.fail(field, "must be an object");
          break;
        }
        GroundPiece piece;
        // An outline needs three points to enclose an area.
        if (const json* pts = r.need(e, "points", field + ".points"))
          r.points(*pts, field + ".points", piece.points, 3);
        if (const json* j = r.maybe(e, "fill")) r.color(*j, field + ".fill", piece.fill);
        if (const json* j = r.maybe(e, "outline")) r.color(*j, field + ".outline", piece.outline);
        // A piece with a fault is still added; the final check on the reader keeps it from
        // reaching the caller.
        level.ground.push_back(std::move(piece));
      }
  }
  if (const json* s = r.maybe(root, "scenery")) {
    if (!s->is_array())
      r.fail("scenery", "must be a list");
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
          // The empty name is tested here because the plain text reader would accept it.
          if (!j->is_string() || j->get<std::string>().empty())
            r.fail(field + ".sprite", "must be a sprite name");
          else
            piece.sprite = j->get<std::string>();
        }
        if (const json* j = r.need(e, "position", field + ".position"))
          r.point(*j, field + ".position", piece.position);
        if (const json* j = r.maybe(e, "scale"))
          if (r.number(*j, field + ".scale", piece.scale) && piece.scale <= 0)
            r.fail(field + ".scale", "must be above 0");
        if (const json* j = r.maybe(e, "color")) r.color(*j, field + ".color", piece.color);
        level.scenery.push_back(std::move(piece));
      }
  }
  if (const json* o = r.maybe(root, "objects")) {
    if (!o->is_array())
      r.fail("objects", "must be a list");
    else
      for (size_t i = 0; i < o->size(); ++i) {
        std::string field = fmt::format("objects[{}]", i);
        const json& e = (*o)[i];
        if (!e.is_object()) {
          r.fail(field, "must be an object");
          break;
        }
        LevelObject obj;
        const LevelObjectKind* kind = nullptr;
        // `kind` stays null both when the type is missing or not a text and when no such kind
        // exists; each case has recorded its own fault.
        if (std::string type; r.require(e, "type", field, type)) {
          kind = FindLevelObjectKind(type);
          if (!kind)
            r.fail(field + ".type", fmt::format("unknown object type \"{}\"", type));
          else
            obj.type = type;
        }
        // The parser gets the whole entry and its path, so it can name faults such as
        // "objects[3].speed". What it returns is held as std::any, and LevelObject::get must ask
        // for exactly that type or std::any_cast throws.
        if (kind) obj.settings = kind->parse(r, e, field);
        r.require(e, "position", field, obj.position);
        r.read(e, "rotation", field, obj.rotation);
        level.objects.push_back(std::move(obj));
      }
  }
  // Guarded by ok() because after a fault the play area or the point may still hold its default,
  // and the comparison would mean nothing.
  if (r.ok() && !inside(level.play_area, level.spawn)) r.fail("spawn", "lies outside the play_area");
  if (r.ok() && !inside(level.play_area, level.finish)) r.fail("finish", "lies outside the play_area");
  if (!r.ok()) {
    error = r.error();
    return std::nullopt;
  }
  return level;
}

// Both kinds of error name the file without its folder, as in "level2.json: ...".
std::optional<LevelFile> LoadLevelFile(const std::filesystem::path& file, std::string& error) {
  std::string why;
  std::optional<std::string> text = tv::read_whole_file(file, &why);
  if (!text) {
    error = fmt::format("{}: cannot be read: {}", file.filename().string(), why);
    return std::nullopt;
  }
  return ParseLevelFile(*text, file.filename().string(), error);
}

// Numbers start at 1, unlike the catalogue's indices: the level at catalogue index 0 has the file
// level1.json.
std::filesystem::path LevelFilePath(int level_number) {
  return tv::assets_folder() / "levels" / fmt::format("level{}.json", level_number);
}

}  // namespace tolvane
