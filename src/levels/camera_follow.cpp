#include "levels/camera_follow.h"

#include <algorithm>
#include <cmath>

#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/area_bounds.h"
#include "levels/level_manager.h"
#include "platform/engine.h"

namespace tolvane {

float CameraFollow::WidenTo16by9(float size, float width, float height) {
  float s169 = size * 1920.0f / 1080.0f;
  if (height > 0 && s169 > size * width / height) return s169 * height / width;
  return size;
}

float CameraFollow::SmoothDamp(float current, float goal, float& velocity, float smooth_time, float dt) {
  return tv::smooth_damp(current, goal, velocity, smooth_time, dt);
}

void CameraFollow::on_start() {
  if (tv::Node* n = engine().find_by_tag(tags::LevelManager)) {
    _lm = n->get<LevelManager>();
    _ab = n->get<AreaBounds>();
  }
  if (!cam) cam = get<tv::Camera>();
  if (target) m_LastTargetPosition = tv::Vec3(target->position(), target->z());
  if (cam) designed_size_ = cam->orthographic_size;
  Refit();
}

void CameraFollow::Refit() {
  if (!cam) return;
  tv::Vec2 out = cam->output_size();
  if (out == fitted_for_) return;
  fitted_for_ = out;
  cam->orthographic_size = WidenTo16by9(designed_size_, out.x, out.y);
}

void CameraFollow::on_update() {
  // A window can change size at any time; the width rule holds for the size it has now.
  Refit();
  if (!target || !_lm || !_lm->CameraFollow) return;
  tv::Node& me = node();
  if (_ab && !_ab->CheckIfInBounds(me.position())) return;
  float dt = engine().clock().delta();
  tv::Vec2 t = target->position();
  float dx = t.x - m_LastTargetPosition.x;
  if (std::fabs(dx) > lookAheadMoveThreshold) {
    m_LookAheadPos = {lookAheadFactorOriginal * (dx > 0 ? 1.0f : -1.0f), 0, 0};
  } else {
    float len = std::fabs(m_LookAheadPos.x);
    float step = dt * lookAheadReturnSpeed;
    m_LookAheadPos.x = len <= step ? 0 : m_LookAheadPos.x - step * (m_LookAheadPos.x > 0 ? 1 : -1);
  }
  tv::Vec2 goal;
  if (lookAheadFactorOriginal > 0) {
    goal = {t.x + m_LookAheadPos.x, t.y + m_LookAheadPos.y};
  } else {
    float gx = _lm->FinalLevel ? me.position().x : t.x + lookAheadFactor;
    goal = {gx + Offset.x, t.y + Offset.y};
  }
  tv::Vec2 p = me.position();
  p.x = SmoothDamp(p.x, goal.x, m_CurrentVelocity.x, damping, dt);
  p.y = SmoothDamp(p.y, goal.y, m_CurrentVelocity.y, damping, dt);
  if (_lm->FinalLevel && lookAheadFactorOriginal <= 0) p.x = me.position().x;
  me.set_position(p);
  m_LastTargetPosition = tv::Vec3(t, target->z());
}

}  // namespace tolvane
