#include "rider/retry_hint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "levels/area_bounds.h"
#include "levels/level_manager.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/physics/rigid_body.h"
#include "rider/movement.h"

namespace tolvane {

namespace {

constexpr NodeName kRetryHint{"RetryHint"};
constexpr float kPulseSeconds = 0.9f;
constexpr float kPulseGrowth = 0.14f;

float speed_of(const tv::Node* n) {
  const tv::RigidBody* b = n ? n->get<tv::RigidBody>() : nullptr;
  return b ? b->velocity().length() : 0.0f;
}

// The line under the Retry and pause buttons, made once on the hub's gameplay screen.
tv::Node& MakeHint(tv::Node& gameplay, const std::string& text) {
  using namespace ui;
  const float width = static_cast<float>(text.size()) * 21.0f + 80.0f;
  tv::Node& hint = Panel(gameplay, std::string(kRetryHint.text),
                         {kTopRight, {-35, -185}, {width, 76}, {1, 1}}, palette::kOrange);
  Label(hint, "Text", {{0.5f, 0.5f}, {0, 3}, {width - 30, 64}}, text, 36, palette::kWhite);
  hint.set_active(false);
  return hint;
}

}  // namespace

bool RetryHint::lying_still(const Movement& m) const {
  if (m.Dismounted) return speed_of(m.Torso) < DismountedSpeed && speed_of(m.Head) < DismountedSpeed;
  float fastest = std::max({speed_of(m.Scooter), speed_of(m.Torso), speed_of(m.Head)});
  return fastest < MountedSpeed;
}

void RetryHint::on_update() {
  GameManager* gm = GameManager::gm;
  Movement* m = node().get<Movement>();
  LevelManager* lm = gm ? gm->_lm.get() : nullptr;
  // Only a ride of the player's own: not the drawing, the finish, or a replay being watched. A head
  // out of the play area restarts the level by itself.
  bool riding = gm && m && m->Boosted && gm->LevelState == level_state::Playing && !(lm && lm->Replaying) &&
                !(m->Head && m->_ab && !m->_ab->CheckIfInBounds(m->Head->position()));
  if (!riding || !lying_still(*m)) {
    still_time_ = 0;
    show(false);
    return;
  }
  still_time_ += static_cast<float>(engine().clock().delta());
  if (still_time_ < StillSeconds) return;
  show(true);
  if (tv::Node* retry = retry_.get()) {
    // Real time: the pulse goes on under the pause screen's freeze as it would on a phone.
    float phase = static_cast<float>(std::fmod(engine().clock().real_time(), kPulseSeconds)) / kPulseSeconds;
    float s = 1.0f + kPulseGrowth * 0.5f * (1.0f - std::cos(phase * 6.2831853f));
    retry->set_local_scale({s, s});
  }
}

void RetryHint::show(bool on) {
  if (on == shown_) return;
  GameManager* gm = GameManager::gm;
  if (on && gm && gm->GameplayCanvas) {
    tv::Node& gameplay = *gm->GameplayCanvas;
    if (!hint_.get()) {
      tv::Node* made = gameplay.find_child(kRetryHint.text);
      const bool phone = gm->platform == "android" || gm->platform == "ios";
      hint_ = tv::Weak<tv::Node>(made ? *made
                                      : MakeHint(gameplay, phone ? "Stuck? Tap Retry to try again"
                                                                 : "Stuck? Press Space or tap Retry"));
    }
    if (tv::Node* retry = gameplay.find_child(level_canvas::Retry.text)) retry_ = tv::Weak<tv::Node>(*retry);
  }
  shown_ = on;
  if (tv::Node* hint = hint_.get()) hint->set_active(on);
  if (!on)
    if (tv::Node* retry = retry_.get()) retry->set_local_scale({1, 1});
}

void RetryHint::on_destroy() {
  // The hub's screen outlives the level: the next ride starts without the hint.
  show(false);
}

}  // namespace tolvane
