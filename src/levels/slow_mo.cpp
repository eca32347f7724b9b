#include "levels/slow_mo.h"

#include <fmt/format.h>

#include "game/layers.h"
#include "levels/level_object_kinds.h"
#include "levels/zone_look.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/collider.h"
#include "rider/player_template.h"

namespace tolvane {

void SlowMo::on_trigger_begin(tv::Collider& other) {
  // One slow-down per run: coming back into the zone must not save the slowed scale as the one to
  // return to.
  if (Entered || other.node().name() != player_parts::pHead) return;
  tv::Clock& clock = engine().clock();
  LastTimeScale = clock.time_scale();
  clock.set_time_scale(SlowMoTimeScale);
  Entered = true;
}

void SlowMo::on_trigger_end(tv::Collider& other) {
  if (other.node().name() != player_parts::pHead) return;
  engine().clock().set_time_scale(LastTimeScale);
}

namespace {

struct SlowMoSettings {
  tv::Vec2 size{3, 4};
  float time_scale = SlowMo().SlowMoTimeScale;
};

void ParseSlowMo(LevelFieldReader& r, const nlohmann::json& e, const std::string& field, SlowMoSettings& s) {
  ReadZoneSize(r, e, field, s.size);
  float scale = s.time_scale;
  if (r.read(e, "time_scale", field, scale) &&
      r.check(scale <= 0 || scale > 1, field + ".time_scale", "must be above 0 and at most 1"))
    s.time_scale = scale;
}

tv::Node& BuildSlowMo(const LevelObjectBuild& b, const SlowMoSettings& s) {
  tv::Node& n = AddTriggerZone(b, fmt::format("SlowMo{}", b.index), s.size);
  n.add<SlowMo>().SlowMoTimeScale = s.time_scale;
  // A soft band with an hourglass, so that the slowing does not come out of nowhere.
  AddZoneLook(n, {0, 0}, s.size,
              {.tint = {0.8f, 0.92f, 1.0f, 0.6f},
               .rim = {1, 1, 1, 0.35f},
               .badge = "SlowMo",
               .badge_side = 1.6f,
               .badge_centred = true,
               .sorting_layer = sorting::Background,
               .order = 900});
  return n;
}

}  // namespace

LevelObjectKind SlowMoKind() {
  return MakeLevelObjectKind<SlowMoSettings>("slow_mo", ParseSlowMo, BuildSlowMo);
}

}  // namespace tolvane
