/*
 * Keeps the table of object kinds, finds a kind by name and builds a level's objects from it.
 * Building makes two passes, first creating the objects and then linking them, so a link can look
 * for objects listed after its own. The helpers at the end serve kinds built around a trigger box.
 */
#include "levels/level_object_kinds.h"

#include "platform/node.h"
#include "platform/physics/box_collider.h"

namespace tolvane {

// Each kind's own file defines its function.
#define TOLVANE_LEVEL_OBJECT_KINDS(X) \
  X(SlowMoKind)                       \
  X(FinalLevelEventKind)              \
  X(RagdollKind)                      \
  X(SpikesKind)                       \
  X(BallShooterKind)                  \
  X(BallKind)                         \
  X(ColorPickupKind)                  \
  X(MaterialPickupKind)               \
  X(TutorialKind)

// The table is expanded twice, here into one declaration per row and below into one call per row,
// so a single new row serves both.
#define TOLVANE_DECLARE_KIND(make) LevelObjectKind make();
TOLVANE_LEVEL_OBJECT_KINDS(TOLVANE_DECLARE_KIND)
#undef TOLVANE_DECLARE_KIND

const std::vector<LevelObjectKind>& LevelObjectKinds() {
#define TOLVANE_LIST_KIND(make) make(),
  // Filled on the first call and constant afterwards, so pointers from FindLevelObjectKind stay
  // valid.
  static const std::vector<LevelObjectKind> kinds{TOLVANE_LEVEL_OBJECT_KINDS(TOLVANE_LIST_KIND)};
#undef TOLVANE_LIST_KIND
  return kinds;
}

const LevelObjectKind* FindLevelObjectKind(std::string_view name) {
  for (const LevelObjectKind& k : LevelObjectKinds())
    if (k.name == name) return &k;
  return nullptr;
}

void BuildLevelObjects(tv::Node& root, const LevelFile& level) {
  std::vector<std::pair<const LevelObjectKind*, tv::Node*>> built;
  for (size_t i = 0; i < level.objects.size(); ++i) {
    const LevelObject& o = level.objects[i];
    const LevelObjectKind* kind = FindLevelObjectKind(o.type);
    // The parser accepts only known kinds; a hand-made LevelFile may hold anything.
    if (!kind || !o.settings.has_value()) {
      // The empty pair keeps both lists in step: if object 1 is skipped, object 2 still sits at
      // built[2].
      built.emplace_back(nullptr, nullptr);
      continue;
    }
    built.emplace_back(kind, &kind->build(LevelObjectBuild{root, level, o, i}));
  }
  for (size_t i = 0; i < built.size(); ++i)
    if (auto [kind, node] = built[i]; kind && kind->link)
      kind->link(LevelObjectBuild{root, level, level.objects[i], i}, *node);
}

tv::Node& AddTriggerZone(const LevelObjectBuild& b, std::string name, tv::Vec2 size) {
  tv::Node& n = b.root.add_child(std::move(name));
  n.set_position(b.object.position);
  n.set_rotation(b.object.rotation);
  n.add<tv::BoxCollider>(size).set_trigger(true);
  return n;
}

void ReadZoneSize(LevelFieldReader& r, const nlohmann::json& entry, const std::string& field,
                  tv::Vec2& size) {
  tv::Vec2 s = size;
  if (r.read(entry, "size", field, s) && (s.x <= 0 || s.y <= 0)) {
    // The value was read into a copy, so a size such as 3 by 0 is reported and the caller's size
    // stays as it was.
    r.fail(field + ".size", "must be above 0 in both directions");
    return;
  }
  size = s;
}

}  // namespace tolvane
