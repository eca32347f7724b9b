/*
 * Keeps an arrow at the screen edge pointing toward the finish chest while the chest is off screen
 * during play. Start finds the chest, and each update projects it into viewport coordinates, then
 * either hides the arrow or turns and places it.
 */
#include "levels/target_arrow.h"

#include <algorithm>
#include <cmath>

#include "game/level_state.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/level_scene.h"
#include "platform/engine.h"
#include "platform/render/camera.h"
#include "platform/render/sprite_renderer.h"

namespace tolvane {

void TargetArrow::on_start() {
  _gm = GameManager::gm;
  if (tv::Node* finish = engine().find_by_tag(tags::Finish))
    Target = tv::Weak<tv::Node>(finish->find_child(level_nodes::ChestClosed));
  if (!Arrow) Arrow = get<tv::SpriteRenderer>();
}

void TargetArrow::on_update() {
  tv::Node* target = Target.get();
  if (!_gm || _gm->LevelState != level_state::Playing || !target || target->destroying() || !Arrow) return;
  tv::Camera* cam = tv::Camera::main(engine());
  if (!cam) return;
  tv::Vec3 v = cam->world_to_viewport(tv::Vec3(target->position(), target->z()));
  if (v.x > -0.01f && v.x < 1.01f && v.y > -0.01f && v.y < 1.01f) {
    Arrow->set_enabled(false);
    return;
  }
  tv::Vec2 d = target->position() - cam->node().position();
  tv::Node& me = Arrow->node();
  // The added half turn suits a picture that points left when unrotated: a chest straight to the
  // right gives 0 + 180 degrees.
  me.set_rotation(std::atan2(d.y, d.x) * 57.29578f + 180.0f);
  Arrow->set_enabled(true);
  // Clamping keeps the arrow inside the view: a chest at viewport (1.5, 0.5) puts it at (0.94,
  // 0.5).
  tv::Vec3 at =
      cam->viewport_to_world(tv::Vec3(std::clamp(v.x, 0.05f, 0.94f), std::clamp(v.y, 0.05f, 0.94f), v.z));
  me.set_position(at.xy());
}

}  // namespace tolvane
