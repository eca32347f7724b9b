#pragma once
// The back key: close the open popup, leave the open sub-screen, or ask whether to quit (a second
// press while the question is open answers no, as on every question). A component of the hub.
#include "platform/component.h"

namespace tolvane {

class GameManager;

class BackButton : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  bool ExitPressed = false;

  void on_create() override;
  void on_update() override;

  // Writes the preferences and ends the program.
  void Quit();

 private:
  bool popup_open() const;
};

}  // namespace tolvane
