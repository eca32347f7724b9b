#include "screens/pad_controls.h"

#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "platform/engine.h"
#include "platform/ui/button.h"
#include "screens/level_ui.h"

namespace tolvane {

void PadControls::on_create() {
  _gm = node().get<GameManager>();
  if (!_gm) _gm = GameManager::gm;
}

bool PadControls::popup_open() const {
  if (!_gm || !_gm->PopupCanvas) return false;
  for (const auto& child : _gm->PopupCanvas->children())
    if (!child->destroying() && child->active_self()) return true;
  return false;
}

bool PadControls::menu_open() const {
  if (!_gm || !_gm->DrawingCanvas || !_gm->DrawingCanvas->active_in_hierarchy()) return false;
  tv::Node* menu = _gm->DrawingCanvas->find(level_canvas::Menu);
  return menu && menu->active_in_hierarchy();
}

tv::PadControl::Mode PadControls::WantedMode() const {
  using Mode = tv::PadControl::Mode;
  if (!_gm || popup_open() || menu_open()) return Mode::Focus;
  if (_gm->PauseCanvas && _gm->PauseCanvas->active_in_hierarchy()) return Mode::Focus;
  const std::string& state = _gm->LevelState;
  // The stick draws; the keyboard reaches the drawing screen's buttons as on any menu.
  if (state == level_state::Drawing) return engine().input().pad_in_use() ? Mode::Cursor : Mode::Focus;
  if (state == level_state::Playing) return Mode::None;
  // The ride's last moments, before the results show, are still the ride's.
  if (state == level_state::Completed && _gm->CompletedCanvas && !_gm->CompletedCanvas->active_in_hierarchy())
    return Mode::None;
  return Mode::Focus;
}

void PadControls::back() {
  // B on a popup is its close button, with whatever closing it means (no to a question), where the
  // back key would answer some questions (a second back quits).
  if (popup_open()) {
    auto& popups = _gm->PopupCanvas->children();
    for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
      if ((*it)->destroying() || !(*it)->active_self()) continue;
      tv::Node* close = (*it)->find("Placeholder/Close");
      if (tv::Button* b = close ? ui::ButtonOf(*close) : nullptr; b && b->usable()) {
        b->click();
        return;
      }
      break;
    }
  }
  // Popups, the shop, the level list and the settings close by the back key.
  if (popup_open() || !_gm || !_gm->_lui) {
    tv::Input& in = engine().input();
    in.button_down("Back", "pad-back");
    in.button_up("Back", "pad-back");
    return;
  }
  if (menu_open()) {
    _gm->_lui->OpenOrCloseMenu();
  } else if (_gm->PauseCanvas && _gm->PauseCanvas->active_in_hierarchy()) {
    _gm->_lui->Resume();
  } else {
    const std::string& state = _gm->LevelState;
    // The results and the game's end have a way back by the back key too.
    if (state == level_state::Shop || state == level_state::Levels || state == level_state::Settings ||
        state == level_state::Credits || state == level_state::Completed) {
      tv::Input& in = engine().input();
      in.button_down("Back", "pad-back");
      in.button_up("Back", "pad-back");
    }
  }
}

void PadControls::stick_tilt(bool riding) {
  tv::Input& in = engine().input();
  float x = riding ? in.left_stick().x : 0.0f;
  auto hold = [&](bool& held, bool want, const char* button) {
    if (want == held) return;
    held = want;
    if (want)
      in.button_down(button, "stick");
    else
      in.button_up(button, "stick");
  };
  hold(tilt_right_, tilt_right_ ? x > kTiltOff : x > kTiltOn, "TiltRight");
  hold(tilt_left_, tilt_left_ ? x < -kTiltOff : x < -kTiltOn, "TiltLeft");
}

void PadControls::on_update() {
  auto* pad = engine().module<tv::PadControl>();
  if (!pad) return;
  tv::PadControl::Mode mode = WantedMode();
  // A tilt key still held from the ride is no key for the screen after it: the highlight starts
  // fresh once it is let go of.
  tv::Input& in = engine().input();
  const bool tilt_held = in.button_held("TiltLeft") || in.button_held("TiltRight");
  if (mode == tv::PadControl::Mode::None)
    tilt_carried_ = tilt_held;
  else if (!tilt_held)
    tilt_carried_ = false;
  if (tilt_carried_) mode = tv::PadControl::Mode::None;
  pad->set_mode(mode);
  // An open menu takes the arrows: its entries, not the screen under it.
  pad->set_scope(!popup_open() && menu_open() ? _gm->DrawingCanvas->find(level_canvas::Menu) : nullptr);
  stick_tilt(mode == tv::PadControl::Mode::None && _gm && _gm->LevelState == level_state::Playing);
  if (mode == tv::PadControl::Mode::Focus && engine().input().pad_went_down(SDL_CONTROLLER_BUTTON_B)) back();
}

}  // namespace tolvane
