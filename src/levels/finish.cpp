/*
 * The rider's touch leads to Finished(), which applies the immediate changes in one go and then
 * leaves two routines running. GameOver waits on game time before it calls the level controller,
 * while SlowMo lowers the clock's time scale over the same frames, so the wait lasts longer in
 * real time than its nominal length. Each use of the game manager is guarded, so the chest still
 * opens without one.
 */
#include "levels/finish.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "audio/sound_manager.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/physics/collider.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"

namespace tolvane {

namespace {
constexpr float kBurstSeconds = 5;
}

void Finish::on_create() {
  _gm = GameManager::gm;
  if (!FinishObject.get()) FinishObject = tv::Weak<tv::Node>(node());
  if (!anim.get())
    if (auto* a = node().get<tv::Animator>()) anim = tv::Weak<tv::Animator>(a);
}

void Finish::on_trigger_begin(tv::Collider& other) {
  // Only the rider's body counts, and only its first touch: the other limbs arrive moments later.
  if (Triggered || other.node().tag() != tags::Player) return;
  // Set before the Completed check, so a touch on an already completed level is used up as well.
  Triggered = true;
  if (_gm && _gm->LevelState == level_state::Completed) return;
  Finished();
}

// Siblings are searched before the node's own children; null when neither has the part.
tv::Node* Finish::chest_part(std::string_view name) const {
  if (tv::Node* parent = node().parent())
    if (tv::Node* n = parent->find_child(name)) return n;
  return node().find_child(name);
}

void Finish::Finished() {
  if (auto* trigger = node().get<tv::Collider>()) trigger->remove();
  if (_gm) _gm->LevelState = level_state::Completed;
  if (_gm && _gm->_som) _gm->_som->PlaySfx("WinSFX");

  tv::Engine& e = engine();
  tv::Node* finish = FinishObject.get();
  if (!finish) finish = &node();
  const bool finalLevel = _gm && _gm->_lm ? _gm->_lm->FinalLevel : false;
  // The final level skips this burst, but the second one depends only on its own template being
  // set.
  if (!finalLevel && FinishParticles) {
    tv::Node& burst =
        e.instantiate(FinishParticles, finish, finish->position(), finish->rotation(), "FinishParticles");
    e.destroy(burst, kBurstSeconds);
  }
  if (TheEndingParticles)
    for (tv::Vec2 at : TheEndingParticlesPos) {
      tv::Node& burst =
          e.instantiate(TheEndingParticles, nullptr, at, finish->rotation(), "TheEndingParticles");
      e.destroy(burst, kBurstSeconds);
    }

  if (tv::Animator* a = anim.get()) a->set_bool("OpenChest", true);
  if (tv::Node* opened = chest_part(level_nodes::ChestOpened))
    if (auto* sprite = opened->get<tv::SpriteRenderer>()) {
      std::string picture = GetChestOpenedSprite();
      if (!picture.empty()) sprite->sprite = picture;
    }

  // Restarting now would throw away a finished run.
  if (_gm && _gm->GameplayCanvas)
    if (tv::Node* touch = _gm->GameplayCanvas->find(level_canvas::RetryTouchDetect))
      if (auto* button = touch->get<tv::Button>()) button->interactable = false;

  constexpr float kResultsAfter = 0.5f;
  // The due time is on the clock GameOver waits on: finishing at game time 12.0 records 12.5.
  if (LevelManager* lm = _gm ? _gm->_lm.get() : nullptr)
    lm->ResultsDue = LevelManager::PendingResults{_gm->CurrentLevel, e.clock().game_time() + kResultsAfter};
  start_routine(GameOver(kResultsAfter));
  // The step is per frame, not per second: from a scale of 1 this takes about 80 frames, whatever
  // the frame rate.
  start_routine(SlowMo(e.clock(), 0.2f, 0.01f));
}

std::string Finish::GetChestOpenedSprite() const {
  static constexpr std::string_view kPrefix = "ChestClosed_";
  tv::Node* closed = chest_part(level_nodes::ChestClosed);
  auto* sprite = closed ? closed->get<tv::SpriteRenderer>() : nullptr;
  const std::string name = sprite ? sprite->sprite : std::string();
  // Stays 0 unless digits alone follow the prefix: "ChestClosed_3" gives 3 and so index 2, while
  // "ChestClosed_" and "ChestClosed_3b" end in the warning.
  int kind = 0;
  if (name.size() > kPrefix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0 &&
      std::all_of(name.begin() + kPrefix.size(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
    kind = std::atoi(name.c_str() + kPrefix.size());
  // A missing game manager counts as no pictures, so every kind is rejected before _gm is
  // dereferenced below.
  const size_t count = _gm ? _gm->AllChestOpenedSprites.size() : 0;
  if (kind < 1 || static_cast<size_t>(kind) > count) {
    tv::warningf("The chest \"{}\" has no opened picture (expected \"ChestClosed_\" and 1 to {})", name,
                 count);
    return {};
  }
  return _gm->AllChestOpenedSprites[static_cast<size_t>(kind - 1)];
}

tv::Routine Finish::GameOver(float callAfter) {
  co_await tv::wait_seconds(callAfter);
  LevelManager* lm = _gm ? _gm->_lm.get() : nullptr;
  if (!lm)
    if (tv::Node* n = engine().find_by_tag(tags::LevelManager)) lm = n->get<LevelManager>();
  if (lm) lm->GameOver();
}

tv::Routine Finish::SlowMo(tv::Clock& clock, float timeScale, float speed) {
  // A step of zero or less would never reach the target and the loop would not end, so the scale
  // drops at once; min keeps an already slower clock from speeding up.
  if (!(speed > 0)) {
    clock.set_time_scale(std::min(clock.time_scale(), timeScale));
    co_return;
  }
  // Never below the target: float steps would otherwise overshoot it by one.
  while (clock.time_scale() > timeScale) {
    clock.set_time_scale(std::max(timeScale, clock.time_scale() - speed));
    co_await tv::next_frame();
  }
}

}  // namespace tolvane
