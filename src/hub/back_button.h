#pragma once
// The back key: close the open popup, leave the open sub-screen, or ask whether to quit (a second
// press while the question is open quits at once). A component of the hub.
#include "platform/component.h"

namespace tolvane {

class GameManager;

class BackButton : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  bool ExitPressed = false;
  // Real time the quit question opened: presses of the key in the moment after are ignored, so two
  // quick presses do not quit at once.
  double ExitAskedAt = -1e9;

  void on_create() override;
  void on_update() override;

  // Writes the preferences and ends the program.
  void Quit();

 private:
  bool popup_open() const;
};

}  // namespace tolvane
