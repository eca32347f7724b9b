/*
 * Carries out what the controls of the level screens ask for: it switches the hub's canvases on
 * and off, keeps the hub's LevelState in step and drives the clock, the rider and scene changes.
 * Nearly everything goes through _gm, found on the same node at creation or taken from the global
 * hub at start. Work that spans frames, such as fades and waits for an animation or a rewarded
 * advert, runs in routines. Opening a screen records the state that closing it restores. Restart
 * and LoadLevel both end in LoadSceneNum, while ResetUI and Draw prepare the screens for the next
 * attempt.
 */
#include "screens/level_ui.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_manager.h"
#include "contents/ball_shooter.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/preference_keys.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "hub/loading_screen_manager.h"
#include "levels/level_manager.h"
#include "levels/levels_manager.h"
#include "online/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/rigid_body.h"
#include "platform/services/open_url.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "rider/movement.h"
#include "screens/level_ui_drawing.h"
#include "screens/settings_ui.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

namespace {

// An empty path means the root itself. A null root or a path that finds nothing is ignored, so
// callers can pass canvases the hub may not have.
void show(tv::Node* root, std::string_view path, bool visible) {
  if (!root) return;
  if (tv::Node* n = !path.empty() ? root->find(path) : root) n->set_active(visible);
}

tv::Animator* animator_of(tv::Node* canvas) {
  return canvas ? canvas->get<tv::Animator>() : nullptr;
}

void set_bool(tv::Node* canvas, const char* name, bool value) {
  if (tv::Animator* a = animator_of(canvas)) a->set_bool(name, value);
}

void make_usable(tv::Node* root, std::string_view path) {
  if (!root) return;
  if (tv::Node* n = root->find(path))
    if (auto* b = n->get<tv::Button>()) b->interactable = true;
}

void enable_press_detection(tv::Node* root, std::string_view path) {
  if (!root) return;
  if (tv::Node* n = root->find(path))
    if (auto* d = n->get<tv::PressDetector>()) d->set_enabled(true);
}

void remove_children(tv::Node* root, std::string_view path) {
  if (!root) return;
  tv::Node* n = root->find(path);
  if (!n) return;
  for (size_t i = 0; i < n->child_count(); ++i) n->engine().destroy(n->child(i));
}

// The catalogue's wait for the advert of a level behind the advert lock: unlocks and saves the
// level and, when the player asked to open it, opens it.
tv::Routine WaitTillWatchesLevelAd(LevelUI* lui, GameManager* gm, int levelIndex) {
  Ads* ads = gm->_ads;
  // Info works as a one-shot message: clearing it as soon as it reads "Unlocked" keeps a waiter
  // that checks later from taking the same reward.
  co_await tv::wait_until([ads] { return ads->Info == "Unlocked"; });
  ads->Info.clear();
  LevelsManager* lms = gm->_lms;
  if (!lms || levelIndex < 0 || levelIndex >= static_cast<int>(lms->AllLevels.size())) co_return;
  lms->AllLevels[static_cast<size_t>(levelIndex)].Unlocked = true;
  lms->SaveLevels();
  // The request to open the level is used up before LoadLevel runs, so it cannot fire again for a
  // later advert. LoadLevel then repeats its own checks, the advert gate included, with the level
  // now marked unlocked.
  if (lms->TransferToLevel) {
    lms->TransferToLevel = false;
    lui->LoadLevel(levelIndex);
  }
}

}  // namespace

void LevelUI::on_create() {
  _gm = get<GameManager>();
}

void LevelUI::on_start() {
  if (!_gm) _gm = GameManager::gm;
  if (_gm && _gm->GameplayCanvas) {
    // The handlers live on the canvas's nodes rather than on this component, so they hold it
    // weakly and do nothing once it is gone.
    tv::Weak<LevelUI> me(this);
    // Ties a press and its release to a pair of operations; a node that is missing or has no
    // detector is skipped.
    auto hold = [&](std::string_view path, void (LevelUI::*down)(), void (LevelUI::*up)()) {
      tv::Node* n = _gm->GameplayCanvas->find(path);
      auto* detector = n ? n->get<tv::PressDetector>() : nullptr;
      if (!detector) return;
      detector->on_down.connect([me, down] {
        if (LevelUI* ui = me.get()) (ui->*down)();
      });
      detector->on_up.connect([me, up] {
        if (LevelUI* ui = me.get()) (ui->*up)();
      });
    };
    hold(level_canvas::RotateLeftTouchDetect, &LevelUI::StartTiltLeft, &LevelUI::StopTiltLeft);
    hold(level_canvas::RotateRightTouchDetect, &LevelUI::StartTiltRight, &LevelUI::StopTiltRight);
    if (tv::Node* n = _gm->GameplayCanvas->find(level_canvas::DismountTouchDetect))
      if (auto* b = n->get<tv::Button>())
        b->on_click.connect([me] {
          if (LevelUI* ui = me.get()) ui->Dismount();
        });
  }
  // Brings back a badge that was still showing when the preference was last written; other values
  // leave the nodes as they are.
  if (Get(engine().prefs(), keys::ShowBadge) == 1) Badge(true);
}

void LevelUI::on_destroy() {}

void LevelUI::set_state(std::string_view state) {
  if (_gm) _gm->LevelState = state;
}

void LevelUI::Draw() {
  set_state(level_state::Drawing);
  if (_gm && _gm->DrawingCanvas) {
    _gm->DrawingCanvas->set_active(true);
    // CurrentLevel counts from zero, so level 0 is shown as "LEVEL 1".
    if (tv::Node* n = _gm->DrawingCanvas->find(level_canvas::LevelNumberLabel))
      if (auto* text = n->get<tv::TextWidget>())
        text->text = "LEVEL " + std::to_string(_gm->CurrentLevel + 1);
  }
}

// The state check lets a ride start once only: a second press while Playing would boost the rider
// again and add the leftover material to the score twice. The state is therefore set before
// anything else is started.
void LevelUI::Play() {
  if (!_gm || _gm->LevelState == level_state::Playing) return;
  if (_gm->_som) _gm->_som->PlayUISfx();
  set_state(level_state::Playing);
  LevelManager* lm = CurrentLevelManager(engine());
  if (lm) lm->CameraFollow = true;
  start_routine(ManagePlay());
  if (lm) lm->StartTime = static_cast<float>(engine().clock().game_time());
  RefreshScore(engine(), true);
  if (tv::Node* scooter = engine().find_by_tag(tags::Scooter)) {
    // The constraints come off before the boost, since a body cannot move along an axis that is
    // still frozen.
    if (auto* body = scooter->get<tv::RigidBody>()) body->set_constraints(tv::kFreezeNone);
    if (auto* m = scooter->get<Movement>()) m->Boost();
  }
  // The final level starts no ball shooters; a scene without a level manager does.
  if (!lm || !lm->FinalLevel) StartBallShooters(engine());
}

// The tilt operations only set or clear flags on the hub's rider. Left and right are separate
// flags, so both can be true while both buttons are held.
void LevelUI::StartTiltRight() {
  if (_gm && _gm->_m) _gm->_m->TiltingRight = true;
}
void LevelUI::StopTiltRight() {
  if (_gm && _gm->_m) _gm->_m->TiltingRight = false;
}
void LevelUI::StartTiltLeft() {
  if (_gm && _gm->_m) _gm->_m->TiltingLeft = true;
}
void LevelUI::StopTiltLeft() {
  if (_gm && _gm->_m) _gm->_m->TiltingLeft = false;
}
void LevelUI::RestartByContinue() {
  if (_gm && _gm->_m && _gm->_m->JustLaunched()) return;
  Restart();
}

void LevelUI::Dismount() {
  if (_gm && _gm->_m && !_gm->_m->Dismounted && !_gm->_m->JustLaunched()) _gm->_m->Dismount();
}

// Hands over from the drawing screen to the riding screen. The drawing canvas stays active until
// the gameplay canvas has finished opening, so its own animation and the icon fades can be seen.
// Play has already checked _gm, which is used here without a test.
tv::Routine LevelUI::ManagePlay() {
  GameManager* gm = _gm;
  if (gm->GameplayCanvas) gm->GameplayCanvas->set_active(true);
  set_bool(gm->GameplayCanvas, "OpenGameplay", true);
  set_bool(gm->DrawingCanvas, "OpenGameplay", true);
  // Each icon fades in its own routine, so the three run side by side. At 15 steps a frame, a
  // fully opaque icon (255) takes 17 frames.
  for (std::string_view icon :
       {level_canvas::ClearIconPath, level_canvas::UndoIconPath, level_canvas::RedoIconPath})
    if (gm->DrawingCanvas)
      if (tv::Node* n = gm->DrawingCanvas->find(icon)) start_routine(FadeOutImage(n, 15));
  tv::Weak<tv::Node> gameplay(gm->GameplayCanvas);
  // A missing, inactive or disabled animator counts as finished; otherwise the wait might never
  // end and the drawing canvas would stay up.
  auto opened = [gameplay] {
    tv::Animator* a = animator_of(gameplay.get());
    return !a || !a->active_and_enabled() || a->normalized_time(0) >= 1.0f;
  };
  co_await tv::wait_until(opened);
  if (gm->DrawingCanvas) gm->DrawingCanvas->set_active(false);
}

// Works in whole 8-bit steps and shortens the last one to land exactly on zero: with speed 15 and
// alpha 10 left, speed becomes 10. The speed must be positive, or the loop runs for as long as the
// image exists. The weak reference ends the fade if the image is destroyed between frames.
tv::Routine LevelUI::FadeOutImage(tv::Node* node, int speed) {
  tv::Weak<tv::ImageWidget> image(node ? node->get<tv::ImageWidget>() : nullptr);
  while (tv::ImageWidget* img = image.get()) {
    int alpha = static_cast<int>(std::lround(img->color.a * 255.0f));
    if (alpha <= 0) break;
    if (alpha - speed < 0) speed = alpha;
    img->color.a = static_cast<float>(alpha - speed) / 255.0f;
    co_await tv::next_frame();
  }
}

// The early return protects LastTimeScale: pausing twice would save the 0 set here, and Resume
// would then leave the game frozen.
void LevelUI::Pause() {
  if (!_gm || _gm->Paused) return;
  if (_gm->PauseCanvas) _gm->PauseCanvas->set_active(true);
  set_bool(_gm->PauseCanvas, "OpenPause", true);
  _gm->Paused = true;
  LastTimeScale = engine().clock().time_scale();
  engine().clock().set_time_scale(0);
}

// Restores the scale saved by the last Pause, or 1 if there has been none. The callers in this
// class check Paused first, because this does not.
void LevelUI::Resume() {
  if (!_gm) return;
  if (_gm->PauseCanvas) _gm->PauseCanvas->set_active(false);
  _gm->Paused = false;
  engine().clock().set_time_scale(LastTimeScale);
}

void LevelUI::PauseOrResume() {
  if (!_gm) return;
  if (_gm->_som) _gm->_som->PlayUISfx();
  if (_gm->Paused)
    Resume();
  else
    Pause();
}

void LevelUI::Restart() {
  // Acts once until the scene has changed, however often it is clicked meanwhile.
  if (LoadingScreenManager::SceneChangeUnderWay(engine())) return;
  if (_gm && _gm->_som) _gm->_som->PlayUISfx();
  tv::Scene* active = engine().scenes().active_scene();
  if (!active) return;
  // Leaving the scene is a way out of the pause screen too (the Space key, the level list).
  if (_gm && _gm->Paused) Resume();
  // Loading the active scene's own build index starts the same level afresh.
  LoadSceneNum(active->build_index());
}

void LevelUI::LoadLevel(int levelIndex) {
  // A second click before the level has changed would count from the level being left and skip one.
  if (!_gm || LoadingScreenManager::SceneChangeUnderWay(engine())) return;
  if (_gm->_som) _gm->_som->PlayUISfx();
  // On the last level "next" runs out of range: with 10 levels and CurrentLevel 9 it gives 10,
  // which the check below turns into a warning.
  if (levelIndex == -1) levelIndex = _gm->CurrentLevel + 1;
  if (levelIndex < 0 || levelIndex >= _gm->LevelCount()) {
    tv::warningf("There is no level with index {}", levelIndex);
    return;
  }
  // The gate comes before any change to the pause, the clock or the scene, so a locked level
  // leaves the current one as it was.
  if (_gm->_lms && !_gm->_lms->PassAdvertGate(levelIndex)) {
    // Behind the advert lock: the level opens once the rewarded advert has been watched.
    if (_gm->_ads) {
      _gm->_ads->ShowRewardedAd();
      start_routine(WaitTillWatchesLevelAd(this, _gm, levelIndex));
    }
    return;
  }
  if (_gm->Paused) Resume();
  // Overrides whatever scale Resume has put back, so a level left in slow motion does not slow the
  // next one.
  engine().clock().set_time_scale(1);
  // Level scenes come after OtherScenes other scenes in the build: if that is 2, level 3 is scene
  // 5.
  LoadSceneNum(levelIndex + _gm->OtherScenes);
  _gm->CurrentLevel = levelIndex;
}

// Checks only the range. Whether a scene change is already under way is for the callers to test,
// as Restart and LoadLevel do.
void LevelUI::LoadSceneNum(int num) {
  int count = engine().scenes().scene_count_in_build();
  if (num < 0 || num >= count) {
    tv::warningf("Scene {} cannot be loaded: the build has {} scenes", num, count);
    return;
  }
  LoadingScreenManager::LoadScene(engine(), num);
}

// Undoes what a ride, the results and the open screens have left behind. The drawing canvas itself
// is not switched on here, only its parts are set; Draw activates it.
void LevelUI::ResetUI() {
  if (!_gm) return;
  GameManager& gm = *_gm;
  tv::Node* drawing = gm.DrawingCanvas;
  if (tv::Animator* a = animator_of(drawing); a && a->active_and_enabled()) {
    a->set_trigger("ChangingScene");
    a->set_bool("OpenMenu", false);
  }
  show(drawing, level_canvas::Menu, false);
  show(drawing, level_canvas::DrawHint, false);
  for (NodeName n : {level_canvas::Material, level_canvas::Clear, level_canvas::Undo, level_canvas::Redo})
    show(drawing, n, true);

  tv::Node* gameplay = gm.GameplayCanvas;
  // The gameplay canvas is hidden while its buttons are reset, and ManagePlay shows it again when
  // the ride starts.
  show(gameplay, "", false);
  show(gameplay, level_canvas::Score, true);
  show(gameplay, level_canvas::Dismount, true);
  show(gameplay, level_canvas::DismountOverlay, false);
  make_usable(gameplay, level_canvas::DismountTouchDetect);
  show(gameplay, level_canvas::RotateLeft, true);
  show(gameplay, level_canvas::RotateLeftOverlay, false);
  enable_press_detection(gameplay, level_canvas::RotateLeftTouchDetect);
  show(gameplay, level_canvas::RotateRight, true);
  show(gameplay, level_canvas::RotateRightOverlay, false);
  enable_press_detection(gameplay, level_canvas::RotateRightTouchDetect);
  make_usable(gameplay, level_canvas::RetryTouchDetect);

  show(gm.PauseCanvas, "", false);
  show(gm.CompletedCanvas, "", false);
  tv::Node* completed = gm.CompletedCanvas;
  for (std::string_view n : {level_canvas::ResultsInfo, level_canvas::ResultsBest, level_canvas::ResultsStar1,
                             level_canvas::ResultsStar2, level_canvas::ResultsStar3, level_canvas::Chest})
    show(completed, n, false);
  if (completed)
    if (tv::Node* block = completed->find(level_canvas::ResultsScoreBlock))
      if (auto* rect = block->get<tv::RectTransform>()) {
        // The same height as kLowered in CentreScoreBlock; the two must stay equal for the glide
        // to end at this resting place.
        rect->set_offset_max({0, -240});
        rect->set_offset_min({0, -240});
      }
  remove_children(completed, level_canvas::ChestDrop);
  remove_children(completed, level_canvas::PlayersListContent);
  show(completed, level_canvas::ContinuePlayIcon, true);
  show(completed, level_canvas::ContinueAdIcon, false);
  for (tv::Node* canvas : {gm.EndingCanvas, gm.ShopCanvas, gm.LevelMenuCanvas, gm.SettingsCanvas})
    show(canvas, "", false);
}

// The preference is written before the hub is checked, so the choice is kept even when there is
// nothing to show it on.
void LevelUI::Badge(bool display) {
  Set(engine().prefs(), keys::ShowBadge, display ? 1 : 0);
  if (!_gm) return;
  show(_gm->DrawingCanvas, "Menu/Shop/Badge", display);
  show(_gm->DrawingCanvas, "MenuButton/Badge", display);
}

void LevelUI::OpenOrCloseMenu() {
  if (!_gm) return;
  // The animator's flag is the only record of whether the menu is open, so it is read back and
  // inverted.
  if (tv::Animator* a = animator_of(_gm->DrawingCanvas)) a->set_bool("OpenMenu", !a->get_bool("OpenMenu"));
}

void LevelUI::OpenShop() {
  if (!_gm) return;
  show(_gm->ShopCanvas, "", true);
  set_bool(_gm->ShopCanvas, "OpenShop", true);
  // Must be read before set_state overwrites it. Menu is kept and any other state becomes Drawing.
  // The shop and the settings share this one slot.
  state_before_screen_ = _gm->LevelState == level_state::Menu ? level_state::Menu : level_state::Drawing;
  // The menu folds away behind the shop, so that closing the shop shows the rider in the new looks.
  set_bool(_gm->DrawingCanvas, "OpenMenu", false);
  if (_gm->_sm) _gm->_sm->OpenShop();
  set_state(level_state::Shop);
  // Opening the shop counts as having seen the badge, so it is cleared in the preferences too.
  Badge(false);
}

void LevelUI::CloseShop() {
  if (!_gm) return;
  show(_gm->ShopCanvas, "", false);
  set_state(state_before_screen_);
  // The rider wears the new choices.
  if (_gm->_lm) _gm->_lm->RefreshPlayer();
}

void LevelUI::OpenLevelsMenu() {
  if (!_gm) return;
  if (_gm->_lms) _gm->_lms->RefreshUnlockedLevels();
  show(_gm->LevelMenuCanvas, "", true);
  set_bool(_gm->DrawingCanvas, "OpenMenu", false);
  set_bool(_gm->LevelMenuCanvas, "OpenLevelsMenu", true);
  // This refers to the hub's own string, so it has to be copied into state_before_levels_ before
  // set_state changes it. Opened from Playing, the list returns to Playing; opened from Shop, it
  // returns to Drawing.
  const std::string& from = _gm->LevelState;
  state_before_levels_ =
      from == level_state::Completed || from == level_state::Playing || from == level_state::Menu
          ? from
          : std::string(level_state::Drawing);
  set_state(level_state::Levels);
}

void LevelUI::CloseLevelsMenu() {
  if (!_gm) return;
  show(_gm->LevelMenuCanvas, "", false);
  set_state(state_before_levels_);
  // Back to the default, so a close without a matching open leads to Drawing and not to an older
  // state.
  state_before_levels_ = level_state::Drawing;
}

// Unlike the shop, this leaves the OpenMenu flag alone, so a menu that was open is still open
// afterwards.
void LevelUI::OpenSettings() {
  if (!_gm) return;
  show(_gm->SettingsCanvas, "", true);
  set_bool(_gm->SettingsCanvas, "OpenSettings", true);
  state_before_screen_ = _gm->LevelState == level_state::Menu ? level_state::Menu : level_state::Drawing;
  set_state(level_state::Settings);
}

void LevelUI::CloseSettings() {
  if (!_gm) return;
  show(_gm->SettingsCanvas, "", false);
  set_state(state_before_screen_);
}

void LevelUI::CloseCredits() {
  if (!_gm || !_gm->SettingsCanvas) return;
  if (auto* settings = _gm->SettingsCanvas->get<SettingsUI>()) settings->CloseCredits();
}

void LevelUI::Rate() {
  Set(engine().prefs(), keys::rate, 1);
  if (_gm) OpenLink(_gm->AppLink);
}

void LevelUI::OpenLink(std::string_view link) {
  tv::open_url(engine(), link);
}

void LevelUI::CollectAccessories(bool adLoaded) {
  if (!_gm) return;
  if (_gm->_som) _gm->_som->PlayUISfx();
  // All three conditions are needed for the advert. Without it the same routine runs with no wait
  // and gives the drops, but does not unlock the next level.
  bool withAdvert = adLoaded && !_gm->AdsDisabled && _gm->_ads;
  if (withAdvert) _gm->_ads->ShowRewardedAd();
  start_routine(WaitTillWatchesDropAd(withAdvert));
}

tv::Routine LevelUI::WaitTillWatchesDropAd(bool withAdvert) {
  GameManager* gm = _gm;
  if (withAdvert) {
    // Only the first waiting routine that sees the advert finished takes the reward.
    Ads* ads = gm->_ads;
    co_await tv::wait_until([ads] { return ads->Info == "Unlocked"; });
    ads->Info.clear();
  }
  // The chest goes and the score block moves before the shop and level are checked, so the panel
  // is tidied even when nothing can be collected.
  show(gm->CompletedCanvas, level_canvas::Chest, false);
  start_routine(CentreScoreBlock());
  ShopManager* shop = gm->_sm;
  const Level* level =
      gm->_lms && gm->CurrentLevel >= 0 && gm->CurrentLevel < static_cast<int>(gm->_lms->AllLevels.size())
          ? &gm->_lms->AllLevels[static_cast<size_t>(gm->CurrentLevel)]
          : nullptr;
  if (!shop || !level) co_return;
  // The collection has to be in memory before drops are marked in it, because the whole of it is
  // saved at the end.
  if (!shop->AccessoriesLoaded()) shop->LoadAccessories();
  for (const std::string& name : level->AccessoriesDrop) {
    int index = Accessories::GetIndexByName(name);
    // A name without a usable index is skipped, and the remaining drops are still collected.
    if (index < 0 || index >= static_cast<int>(shop->AccessoriesCollectedData.size())) continue;
    shop->AccessoriesCollectedData[static_cast<size_t>(index)] = true;
    // An open shop is corrected at once. This relies on its entries standing in the same order as
    // the collected flags.
    if (shop->ShopOpened && shop->AccessoriesContent &&
        index < static_cast<int>(shop->AccessoriesContent->child_count()))
      show(&shop->AccessoriesContent->child(static_cast<size_t>(index)), "Uncollected", false);
  }
  // Watching the advert also unlocks the next level, so the continue button changes from the
  // advert icon to the play icon. On the last level there is nothing to unlock, but the icons
  // still change.
  if (withAdvert && gm->_lms) {
    int next = gm->CurrentLevel + 1;
    if (next < static_cast<int>(gm->_lms->AllLevels.size())) {
      gm->_lms->AllLevels[static_cast<size_t>(next)].Unlocked = true;
      gm->_lms->SaveLevels();
    }
    show(gm->CompletedCanvas, level_canvas::ContinuePlayIcon, true);
    show(gm->CompletedCanvas, level_canvas::ContinueAdIcon, false);
  }
  // Runs after every drop has been marked, so the check sees the complete collection.
  shop->CheckAchievements();
  shop->SaveAccessories();
}

// Without the chest's box the score block glides back to the middle of the panel, where it sits
// when a level drops nothing.
tv::Routine LevelUI::CentreScoreBlock() {
  tv::Node* block =
      _gm && _gm->CompletedCanvas ? _gm->CompletedCanvas->find(level_canvas::ResultsScoreBlock) : nullptr;
  tv::Weak<tv::RectTransform> rect(block ? block->get<tv::RectTransform>() : nullptr);
  if (!rect.get()) co_return;
  constexpr float kLowered = -240, kSeconds = 0.3f;
  const float from = rect.get()->offset_min().y;
  for (float t = 0; t < 1;) {
    // Real time: the finish has slowed the game down.
    t = std::min(1.0f, t + engine().clock().unscaled_delta() / kSeconds);
    // Fast at first, then slowing: halfway through the time, t = 0.5 gives 0.75, so a block
    // starting at 0 is already at -180 of -240.
    float eased = 1 - (1 - t) * (1 - t);
    // Looked up again after each frame's wait, as the panel may have been destroyed meanwhile.
    tv::RectTransform* r = rect.get();
    if (!r) co_return;
    float y = from + (kLowered - from) * eased;
    r->set_offset_min({0, y});
    r->set_offset_max({0, y});
    if (t < 1) co_await tv::next_frame();
  }
}

// Shows the hint or renews one already showing. A repeated refusal only moves hint_shown_at_
// forward, and the running fade routine picks that up, so a single routine serves however many
// calls.
void LevelUI::ShowDrawingHint(std::string_view text) {
  tv::Node* hint = _gm && _gm->DrawingCanvas ? _gm->DrawingCanvas->find(level_canvas::DrawHint) : nullptr;
  if (!hint) return;
  if (tv::Node* label = hint->find(level_canvas::Label))
    if (auto* t = label->get<tv::TextWidget>()) t->text = std::string(text);
  if (auto* rect = hint->get<tv::RectTransform>())
    // About as wide as its text.
    rect->set_size_delta({static_cast<float>(text.size()) * 21.0f + 90.0f, rect->size_delta().y});
  // An earlier fade may have left the group nearly transparent.
  if (auto* group = hint->get<tv::CanvasGroup>()) group->alpha = 1;
  // Must come before the routine starts, because FadeDrawingHint ends as soon as it finds the hint
  // inactive.
  hint->set_active(true);
  hint_shown_at_ = engine().clock().real_time();
  if (!hint_fading_) {
    hint_fading_ = true;
    start_routine(FadeDrawingHint());
  }
}

tv::Routine LevelUI::FadeDrawingHint() {
  tv::Engine& e = engine();
  tv::Weak<tv::Node> hint(_gm && _gm->DrawingCanvas ? _gm->DrawingCanvas->find(level_canvas::DrawHint)
                                                    : nullptr);
  // Stays while strokes keep being refused, then fades out.
  constexpr double kShown = 1.6, kFade = 0.3;
  for (;;) {
    tv::Node* n = hint.get();
    // Something else may have hidden the hint, as ResetUI does; the routine then has nothing left
    // to fade.
    if (!n || !n->active_self()) break;
    double since = e.clock().real_time() - hint_shown_at_;
    if (since >= kShown + kFade) {
      n->set_active(false);
      break;
    }
    // Full strength for the first 1.6 seconds, then a straight line down: at 1.75 seconds alpha is
    // 1 - 0.15 / 0.3 = 0.5.
    if (auto* group = n->get<tv::CanvasGroup>())
      group->alpha = since <= kShown ? 1.0f : static_cast<float>(1 - (since - kShown) / kFade);
    co_await tv::next_frame();
  }
  // Each way out of the loop leads here. If the flag stayed true, the next hint would start no
  // routine and never fade.
  hint_fading_ = false;
}

}  // namespace tolvane
