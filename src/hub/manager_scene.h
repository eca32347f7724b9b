#pragma once
// The start-up scene: device settings, the first-start defaults, erasing progress of another data
// version, creating the hub and choosing the first scene.
#include <string>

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
  // The scene shown first instead of the chosen one (the desktop's title); empty or not in the
  // build: none.
  std::string TitleScene;

  // The scene the game goes on to: the character creator on a first start, else the last level
  // opened (the first level when none); sets the hub's CurrentLevel for a level.
  static int ChooseScene(tv::Engine& engine, GameManager* gm);
  // A level number to open at once instead of the usual first scene (the command line's --level);
  // 0 for none. Used once.
  static int StartLevel;

  void on_create() override;
  void on_start() override;

 private:
  tv::Routine StartUp();
};

}  // namespace tolvane
