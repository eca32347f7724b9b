#include "levels/slow_mo.h"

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

}  // namespace tolvane
