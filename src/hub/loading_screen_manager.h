#pragma once
// The loading scene: every scene change goes through it. It shows the load's progress, resets the
// in-level screens and sets the time scale back to 1 before the new scene is shown.
#include <memory>

#include "platform/component.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace tv {
class Engine;
class ImageWidget;
class TextWidget;
class Node;
}  // namespace tv

namespace tolvane {

class GameManager;

class LoadingScreenManager : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  tv::Node* loadingIcon = nullptr;
  tv::Node* loadingDoneIcon = nullptr;
  tv::TextWidget* loadingText = nullptr;
  tv::ImageWidget* progressBar = nullptr;
  float waitOnLoadEnd = 0.25f;
  float fadeDuration = 0.25f;
  tv::LoadMode loadSceneMode = tv::LoadMode::Single;
  std::shared_ptr<tv::SceneLoad> operation;
  tv::Scene* currentScene = nullptr;

  // The build position to load next; -1 when none.
  static int sceneToLoad;
  // The build position of the scene shown before the last LoadScene; -1 when none (the way back
  // from a level that cannot be opened).
  static int previousScene;
  static constexpr int loadingSceneIndex = 2;

  // The one way the game changes scene: through the loading scene. A request made while another
  // change is still under way is dropped (a double click on Continue would skip a level); false
  // then.
  static bool LoadScene(tv::Engine& engine, int levelNum);
  // A change has been asked for and its scene is not shown yet.
  static bool SceneChangeUnderWay(tv::Engine& engine);

  void on_create() override;

 private:
  tv::Routine LoadAsync(int levelNum);
  // Builds the loaded scene ahead and rasterises its pictures, one a frame, while the completion
  // is on screen: the new scene's first frame then does not keep the player waiting.
  tv::Routine PrepareScene();
  void show_progress(float progress);
};

}  // namespace tolvane
