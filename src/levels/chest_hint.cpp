#include "levels/chest_hint.h"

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

void ChestHint::on_start() {
  _gm = GameManager::gm;
  if (tv::Node* finish = engine().find_by_tag(tags::Finish))
    Target = tv::Weak<tv::Node>(finish->find_child(level_nodes::ChestClosed));
  show(false);
}

void ChestHint::show(bool on) {
  if (on == shown_) return;
  shown_ = on;
  for (tv::Node* n : {Arrow.get(), Icon.get()})
    if (n) n->set_active(on);
}

void ChestHint::on_update() {
  tv::Node* target = Target.get();
  tv::Camera* cam = tv::Camera::main(engine());
  if (!_gm || _gm->LevelState != level_state::Drawing || !target || target->destroying() || !cam) {
    show(false);
    return;
  }
  tv::Vec3 v = cam->world_to_viewport(tv::Vec3(target->position(), target->z()));
  if (v.x > -0.01f && v.x < 1.01f && v.y > -0.01f && v.y < 1.01f) {
    show(false);
    return;
  }
  // Kept to the middle band of the edge: the corners hold the level's buttons.
  tv::Vec2 at{std::clamp(v.x, 0.05f, 0.95f), std::clamp(v.y, 0.3f, 0.7f)};
  const tv::Vec2 edge = cam->viewport_to_world(tv::Vec3(at.x, at.y, v.z)).xy();
  const tv::Vec2 d = target->position() - edge;
  const tv::Vec2 dir = d * (1.0f / std::max(d.length(), 1e-4f));
  // A slow nudge toward the chest, in real time: nothing else moves while drawing.
  const float nudge = 0.15f * static_cast<float>(std::sin(engine().clock().real_time() * 4.0));
  const tv::Vec2 tip = edge + dir * nudge;
  if (tv::Node* arrow = Arrow.get()) {
    arrow->set_position(tip);
    // The arrow's picture points left.
    arrow->set_rotation(std::atan2(dir.y, dir.x) * 57.29578f + 180.0f);
  }
  if (tv::Node* icon = Icon.get()) icon->set_position(tip - dir * 1.35f);
  show(true);
}

}  // namespace tolvane
