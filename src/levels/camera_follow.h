#pragma once
// The main camera's follower: keeps at least a 16:9 view width and, once Play is pressed, follows
// the rider's head with critically damped smoothing (only vertically in the final level).
#include "platform/component.h"
#include "platform/render/camera.h"

namespace tolvane {

class AreaBounds;
class LevelManager;

class CameraFollow : public tv::Component {
 public:
  LevelManager* _lm = nullptr;
  AreaBounds* _ab = nullptr;
  tv::Node* target = nullptr;
  tv::Camera* cam = nullptr;
  float damping = 0.2f;
  float lookAheadFactor = 0;
  float lookAheadFactorOriginal = 0;
  float lookAheadReturnSpeed = 0.5f;
  float lookAheadMoveThreshold = 0.1f;
  tv::Vec3 Offset;
  tv::Vec3 m_LastTargetPosition, m_CurrentVelocity, m_LookAheadPos;

  void on_start() override;
  void on_update() override;
  // Applies the width rule to the designed size for the output's present size; nothing when the
  // output has not changed since the last fit.
  void Refit();

  // The orthographic size that keeps a view at least as wide as 16:9 at `size`.
  static float WidenTo16by9(float size, float width, float height);
  // One step of critically damped smoothing toward `goal`; `velocity` carries across calls.
  static float SmoothDamp(float current, float goal, float& velocity, float smooth_time, float dt);

 private:
  float designed_size_ = 0;
  tv::Vec2 fitted_for_;
};

}  // namespace tolvane
