#pragma once
// A slow-motion zone: the first time the rider's head enters it, time slows to SlowMoTimeScale;
// each time the head leaves it, the time scale found at that first entry comes back.
#include "platform/component.h"

namespace tv {
class Collider;
}

namespace tolvane {

class SlowMo : public tv::Component {
 public:
  float SlowMoTimeScale = 0.4f;
  float LastTimeScale = 1;
  bool Entered = false;

  void on_trigger_begin(tv::Collider& other) override;
  void on_trigger_end(tv::Collider& other) override;
};

}  // namespace tolvane
