#pragma once
// The main camera's follower: keeps at least a 16:9 view width and, once Play is pressed, follows
// the rider's head with critically damped smoothing (only vertically in the final level). Until
// Play it also frames the start: the rider's start zone stays wholly on screen and clear of the
// drawing screen's buttons, whatever the window's shape.
#include <vector>

#include "platform/component.h"
#include "platform/render/camera.h"
#include "platform/ui/rect_transform.h"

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
  // Applies the width rule to the designed size for the output's present size and, until Play,
  // frames the start for it (FrameStart); nothing when the output has not changed since the last
  // fit. Once the rider is followed, a new size keeps the start's zoom and the camera's place.
  void Refit();

  // The orthographic size that keeps a view at least as wide as 16:9 at `size`.
  static float WidenTo16by9(float size, float width, float height);
  // One step of critically damped smoothing toward `goal`; `velocity` carries across calls.
  static float SmoothDamp(float current, float goal, float& velocity, float smooth_time, float dt);

  // The start view: where the camera stands and its orthographic size.
  struct View {
    tv::Vec2 position;
    float size = 0;
  };
  // The view nearest to `designed` (position and already widened size) in which `zone` (world)
  // lies inside an output of `output` pixels, a small margin in from its edges, and off every
  // rectangle of `obstacles` (output pixels, y down), and every point of `keep_in_view` that the
  // designed view shows stays on screen. Nearest: zoomed out by the least (the designed view stays
  // wholly on screen). Where such a view also keeps every point of `keep_clear` that the designed
  // view shows on screen and off the obstacles (the chest, the pickups), that one. With no such view
  // it keeps `designed`.
  static View FrameStart(View designed, tv::Vec2 output, tv::Rectangle zone,
                         const std::vector<tv::Rectangle>& obstacles,
                         const std::vector<tv::Vec2>& keep_in_view = {},
                         const std::vector<tv::Vec2>& keep_clear = {});
  // The start zone's rectangle in the world: the no-draw zone (the node tagged "Start") with the
  // rider's spawn point; none when the level has no start.
  bool StartZone(tv::Rectangle& zone) const;
  // Output pixel rectangles of the drawing screen's buttons and counters, where the start zone
  // must not lie.
  std::vector<tv::Rectangle> StartObstacles() const;
  // The zone's rectangle on the output under view `v` of an output of `output` pixels.
  static tv::Rectangle ZoneOnScreen(View v, tv::Vec2 output, tv::Rectangle zone);

 private:
  float designed_size_ = 0;
  tv::Vec2 designed_position_;
  // The start framing's zoom, kept once the camera follows the rider.
  float zoom_ = 1;
  bool framed_ = false;
  tv::Vec2 fitted_for_;
};

}  // namespace tolvane
