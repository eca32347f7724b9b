#include "app/scenes.h"

namespace tolvane {

void register_scenes(tv::Engine& engine) {
  std::vector<tv::SceneDefinition> scenes;
  scenes.push_back({"Start", [](tv::Scene&) {}, 1});
  engine.scenes().set_build_list(std::move(scenes));
  engine.scenes().load(0);
}

}  // namespace tolvane
