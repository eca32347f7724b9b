#pragma once
// The kinds of object a level file may hold, in one table. A kind reads its entry of the file into
// a typed settings struct (every fault named by file, object and field) and builds it into the
// level scene. A new kind is one file, with a function that returns its LevelObjectKind (made with
// MakeLevelObjectKind), and one line in the table of level_object_kinds.cpp.
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "levels/level_file.h"

namespace tv {
class Node;
}

namespace tolvane {

// What a kind's builder gets: the level's root node, the whole level and the object itself.
struct LevelObjectBuild {
  tv::Node& root;
  const LevelFile& level;
  const LevelObject& object;
  size_t index;  // the object's place in the file's "objects" list
};

struct LevelObjectKind {
  std::string name;  // the "type" of the entry in the file
  // Reads the kind's own members of `entry` (position and rotation are read for every kind);
  // `field` is the entry's place ("objects[3]"). Faults go to the reader.
  std::function<std::any(LevelFieldReader& r, const nlohmann::json& entry, const std::string& field)> parse;
  // Adds the object's nodes under b.root; returns the object's own node.
  std::function<tv::Node&(const LevelObjectBuild& b)> build;
  // Optional: runs once every object of the level exists, to find others by name.
  std::function<void(const LevelObjectBuild& b, tv::Node& built)> link;
};

template <class Settings>
LevelObjectKind MakeLevelObjectKind(
    std::string name, void (*parse)(LevelFieldReader&, const nlohmann::json&, const std::string&, Settings&),
    tv::Node& (*build)(const LevelObjectBuild&, const Settings&),
    void (*link)(const LevelObjectBuild&, const Settings&, tv::Node&) = nullptr) {
  LevelObjectKind kind;
  kind.name = std::move(name);
  kind.parse = [parse](LevelFieldReader& r, const nlohmann::json& entry, const std::string& field) {
    Settings s;
    parse(r, entry, field, s);
    return std::any(std::move(s));
  };
  kind.build = [build](const LevelObjectBuild& b) -> tv::Node& { return build(b, b.object.get<Settings>()); };
  if (link)
    kind.link = [link](const LevelObjectBuild& b, tv::Node& built) {
      link(b, b.object.get<Settings>(), built);
    };
  return kind;
}

// Every kind, in the table's order.
const std::vector<LevelObjectKind>& LevelObjectKinds();
// The kind of that name, or null.
const LevelObjectKind* FindLevelObjectKind(std::string_view name);
// Builds every object of the level under `root`, then links them.
void BuildLevelObjects(tv::Node& root, const LevelFile& level);

// Shared by the zone kinds: a trigger box of `size` at the object's place, named `name`.
tv::Node& AddTriggerZone(const LevelObjectBuild& b, std::string name, tv::Vec2 size);
// Reads an optional "size" member, which must be above 0 in both directions.
void ReadZoneSize(LevelFieldReader& r, const nlohmann::json& entry, const std::string& field, tv::Vec2& size);

}  // namespace tolvane
