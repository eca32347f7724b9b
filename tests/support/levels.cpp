/*
 * Sets up the level scenes and the hub for tests and opens levels by number. The build list holds
 * three scenes before the levels, so level n sits at index 2 + n, and the functions here share
 * that arithmetic. A test first calls start_with_levels or boots the whole game, may then swap a
 * level's builder, and opens the level last, since a swap changes what a later load builds.
 */
#include "support/levels.h"

#include <functional>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "hub/game_manager.h"
#include "levels/level_file.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "support/game.h"
#include "support/headless.h"

namespace tvtest {

namespace {
// Start-up, character creator and loading come before the levels in the build list.
constexpr int kScenesBeforeLevels = 3;
}  // namespace

void reset_hub() {
  // Drops the pointer and deletes nothing.
  tolvane::GameManager::gm = nullptr;
}

tolvane::GameManager* start_with_levels(Headless& h, int levels) {
  tv::Engine& e = h.engine();
  tolvane::register_scenes(e, levels);
  std::vector<tv::SceneDefinition> list;
  for (int i = 0; i < kScenesBeforeLevels; ++i) list.push_back(*e.scenes().definition(i));
  for (auto& d : tolvane::LevelSceneDefinitions(levels)) list.push_back(std::move(d));
  list.push_back({"empty", [](tv::Scene&) {}, 1});
  e.scenes().set_build_list(std::move(list));
  // The empty scene follows the last level: with 30 levels it has index 33.
  e.scenes().load(kScenesBeforeLevels + levels);
  h.frames(1);
  // The reward is marked before the hub is made, so the hub already finds it taken.
  take_daily_reward_now(e);
  e.instantiate(tolvane::BuildHub, nullptr, {}, 0, "GameManager");
  return tolvane::GameManager::gm;
}

namespace {
void use_level_build(tv::Engine& e, int number, std::function<void(tv::Scene&)> build) {
  std::vector<tv::SceneDefinition> list;
  for (int i = 0; e.scenes().definition(i); ++i) list.push_back(*e.scenes().definition(i));
  const auto index = static_cast<size_t>(kScenesBeforeLevels - 1 + number);
  // A number past the end of the list changes nothing.
  if (index < list.size()) list[index].build = std::move(build);
  e.scenes().set_build_list(std::move(list));
}
}  // namespace

void use_level(tv::Engine& e, int number, const tolvane::LevelFile& level) {
  // The lambda holds its own copy of the level, because the builder runs at a later load, when the
  // caller's may be gone.
  use_level_build(e, number, [level](tv::Scene& s) { tolvane::BuildLevelNodes(s, level); });
}

void use_level_file(tv::Engine& e, int number, const std::filesystem::path& file) {
  use_level_build(e, number, [file](tv::Scene& s) { tolvane::BuildLevelSceneFromFile(s, file); });
}

bool open_level(Headless& h, int number) {
  tv::Engine& e = h.engine();
  int index = kScenesBeforeLevels - 1 + number;
  auto load = e.scenes().load_async(index);
  // Until this load is shown: the level open before may be the same one.
  bool up = load && h.frames_until([&] {
    tv::Scene* s = e.scenes().active_scene();
    return load->done() && s && s->build_index() == index && level_manager(e);
  });
  h.frames(2);  // past the end of the level's first frame
  return up;
}

tolvane::LevelManager* level_manager(tv::Engine& engine) {
  tv::Node* n = engine.find_by_tag("LevelManager");
  return n ? n->get<tolvane::LevelManager>() : nullptr;
}

}  // namespace tvtest
