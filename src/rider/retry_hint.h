#pragma once
// A rider who has come to rest short of the finish (thrown off, broken, wedged in a pit) with the
// head still in the play area never restarts on its own: the level stays "playing". Once the rider
// has lain still for a while, the Retry button pulses and a short line says how to retry.
#include "platform/component.h"
#include "platform/object.h"

namespace tv {
class Node;
}

namespace tolvane {

class Movement;

class RetryHint : public tv::Component {
 public:
  // How long the rider must lie still, in seconds of game time.
  float StillSeconds = 2.0f;
  // Still means slower than this (world units a second): the ragdoll once thrown off (it may
  // twitch and slide), the whole rig while still on the scooter (a rider rocking gently in a dip
  // is still riding).
  float DismountedSpeed = 1.0f;
  float MountedSpeed = 0.25f;

  void on_update() override;
  void on_destroy() override;

  bool Shown() const { return shown_; }
  // The seconds the rider has lain still so far.
  float StillTime() const { return still_time_; }

 private:
  bool lying_still(const Movement& m) const;
  void show(bool on);

  float still_time_ = 0;
  bool shown_ = false;
  tv::Weak<tv::Node> hint_, retry_;
};

}  // namespace tolvane
