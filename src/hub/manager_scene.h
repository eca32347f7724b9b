#pragma once
// The start-up scene: device settings, the first-start defaults, erasing progress of another data
// version, creating the hub and choosing the first scene.
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/routine.h"

namespace tolvane {

class GameManager;

class ManagerScene : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  // Builds the hub.
  tv::Template HubTemplate;
  // A level number to open at once instead of the usual first scene (the command line's --level);
  // 0 for none. Used once.
  static int StartLevel;

  void on_create() override;
  void on_start() override;

 private:
  tv::Routine StartUp();
};

}  // namespace tolvane
