#pragma once
// The game with a controller alone: tells the engine's pad control whether the stick moves the
// drawing cursor (drawing a level) or a highlight between buttons (menus, popups, results), turns
// B into "back" on those screens, and lets the stick tilt the scooter while riding.
#include "platform/component.h"
#include "platform/ui/pad_control.h"

namespace tolvane {

class GameManager;

class PadControls : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  // Stick tilts past this hold a tilt button; back under the lower one let go of it.
  static constexpr float kTiltOn = 0.5f;
  static constexpr float kTiltOff = 0.3f;

  void on_create() override;
  void on_update() override;

  // The way the controller reaches the interface in the hub's present state.
  tv::PadControl::Mode WantedMode() const;

 private:
  bool popup_open() const;
  bool menu_open() const;
  void back();
  void stick_tilt(bool riding);
  bool tilt_left_ = false, tilt_right_ = false;
  bool tilt_carried_ = false;  // a tilt held since the ride, not yet let go of
};

}  // namespace tolvane
