#include "hub/back_button.h"

#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/tags.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui/button.h"
#include "platform/ui/pad_control.h"
#include "screens/level_ui.h"
#include "screens/popups_manager.h"

namespace tolvane {

void BackButton::on_create() {
  _gm = node().get<GameManager>();
  if (!_gm) _gm = GameManager::gm;
}

bool BackButton::popup_open() const {
  return _gm && _gm->PopupOpen();
}

void BackButton::Quit() {
  engine().flush_preferences();
  engine().quit(0);
}

void BackButton::on_update() {
  if (!_gm) return;
  tv::Input& in = engine().input();
  // Return or Space on a popup with nothing to choose dismisses it (unless the arrow keys have
  // highlighted a button: then it is that button's press).
  if (in.button_went_down("Continue") && !ExitPressed && popup_open())
    if (PopupsManager* popups = node().get<PopupsManager>(); popups && popups->PopupOnlyCloses())
      if (const auto* pad = engine().module<tv::PadControl>(); !pad || !pad->keys_focus_shown()) {
        start_routine(popups->ClosePopup());
        return;
      }
  if (engine().platform() == "webgl" || !in.button_went_down("Back")) {
    // P pauses and resumes the ride as the back key does then (a desktop comfort).
    if (in.button_went_down("Pause") && _gm->LevelState == level_state::Playing && !popup_open() && _gm->_lui)
      _gm->_lui->PauseOrResume();
    return;
  }
  PopupsManager* popups = node().get<PopupsManager>();
  if (popup_open() && !ExitPressed) {
    if (popups) start_routine(popups->ClosePopup());
    return;
  }
  const std::string& state = _gm->LevelState;
  // The title's own popups close by themselves on the back key.
  if (state == level_state::Menu)
    if (tv::Node* menu_popups = engine().find_by_tag(tags::MenuPopupCanvas);
        menu_popups && menu_popups->child_count() > 0)
      return;
  // An open menu closes first, as a popup does, before the question to quit.
  if (state == level_state::Drawing && _gm->_lui && _gm->DrawingCanvas)
    if (tv::Node* menu = _gm->DrawingCanvas->find(level_canvas::Menu); menu && menu->active_in_hierarchy()) {
      _gm->_lui->OpenOrCloseMenu();
      return;
    }
  if (state == level_state::Drawing || state == level_state::Menu) {
    if (ExitPressed) {
      if (engine().clock().real_time() - ExitAskedAt < tv::Button::kSettleSeconds) return;
      Quit();
      return;
    }
    if (!popups) {
      tv::warning("back key: no popups on the hub to ask with; quitting");
      Quit();
      return;
    }
    ExitPressed = true;
    ExitAskedAt = engine().clock().real_time();
    start_routine(popups->ConfirmationPopup(
        "Are you sure you want to quit the game?", "QUIT", [this] { Quit(); },
        [this] { ExitPressed = false; }));
  } else if (_gm->_lui) {
    if (state == level_state::Playing)
      _gm->_lui->PauseOrResume();
    else if (state == level_state::Shop)
      _gm->_lui->CloseShop();
    else if (state == level_state::Levels)
      _gm->_lui->CloseLevelsMenu();
    else if (state == level_state::Settings)
      _gm->_lui->CloseSettings();
    else if (state == level_state::Credits)
      _gm->_lui->CloseCredits();
    else if (state == level_state::Completed && _gm->CompletedCanvas &&
             _gm->CompletedCanvas->active_in_hierarchy())
      _gm->_lui->OpenLevelsMenu();  // the results' way back: the list of levels
    else if (state == level_state::Completed && _gm->EndingCanvas && _gm->EndingCanvas->active_in_hierarchy())
      // The game's end leads back to where it began: its button to the title.
      if (tv::Node* to_title = _gm->EndingCanvas->find("Panel/ToTitle"))
        if (tv::Button* b = ui::ButtonOf(*to_title); b && b->usable()) b->click();
  }
}

}  // namespace tolvane
