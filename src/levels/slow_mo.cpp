#include "levels/slow_mo.h"

#include <fmt/format.h>

#include "game/layers.h"
#include "levels/level_object_kinds.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/collider.h"
#include "platform/render/polygon_renderer.h"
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
  // A faint band, so that the slowing does not come out of nowhere.
  tv::Vec2 half = s.size * 0.5f;
  auto& look = n.add<tv::PolygonRenderer>();
  look.set_points({{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}});
  look.fill_color = {0.55f, 0.75f, 1.0f, 0.18f};
  look.outline_color = {0.55f, 0.75f, 1.0f, 0.45f};
  look.outline_width = 0.04f;
  look.sorting_layer = sorting::Background;
  return n;
}

}  // namespace

LevelObjectKind SlowMoKind() {
  return MakeLevelObjectKind<SlowMoSettings>("slow_mo", ParseSlowMo, BuildSlowMo);
}

}  // namespace tolvane
