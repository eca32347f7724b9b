#pragma once
// Replays a level's known solution through the real input layer: the strokes as pointer drags at
// the screen points of their world points, Play with the "Continue" button, and the tilt buttons
// held over the listed frames. Frame 0 is the first frame after the one on which Play was pressed.
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/hub_template.h"
#include "app/scenes.h"
#include "drawing/level_game.h"
#include "hub/game_manager.h"
#include "levels/level_file.h"
#include "levels/level_manager.h"
#include "levels/level_scene.h"
#include "platform/render/camera.h"
#include "rider/movement.h"
#include "rider/ragdoll.h"
#include "screens/level_ui.h"
#include "support/game.h"
#include "support/headless.h"
#include "support/levels.h"

namespace tolvane::test {

// The levels that ship with a layout file: level1.json to this one.
inline constexpr int kShippedLevels = 30;
// The final level (the catalogue's last), which has a test of its own.
inline constexpr int kFinalLevelNumber = 30;
// Every level with a file, in order; without the final level unless `with_final`.
inline std::vector<int> ShippedLevelNumbers(bool with_final = true) {
  std::vector<int> out;
  for (int n = 1; n <= kShippedLevels; ++n)
    if (with_final || n != kFinalLevelNumber) out.push_back(n);
  return out;
}

struct TiltSpan {
  std::string button;  // "TiltLeft" or "TiltRight"
  int first_frame = 0;
  int frame_count = 0;
};

struct LevelSolution {
  std::vector<std::vector<tv::Vec2>> strokes;  // world points, each stroke one pointer drag
  std::vector<TiltSpan> tilt;
  int dismount = -1;  // the frame on which "Dismount" is pressed, or none
  int frames = 0;     // the finish is reached by then
  // Material pickup slots a ride before this one collected; their awards are in the budget.
  std::vector<int> collected;
};

// The "solution" member of a level file; nullopt and `error` naming the field on a fault.
// `key` names another member of the same form ("easy_solution": a simpler line that finishes too).
inline std::optional<LevelSolution> ParseSolution(const nlohmann::json& root, std::string& error,
                                                  const std::string& key = "solution") {
  auto fail = [&](const std::string& field, const char* what) {
    error = fmt::format("{}.{}: {}", key, field, what);
    return std::nullopt;
  };
  auto it = root.find(key);
  if (it == root.end() || !it->is_object()) return fail("", "is missing");
  const nlohmann::json& s = *it;
  LevelSolution out;
  auto point = [](const nlohmann::json& p) {
    return p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number();
  };
  if (!s.contains("strokes") || !s["strokes"].is_array()) return fail("strokes", "must be a list of strokes");
  for (size_t i = 0; i < s["strokes"].size(); ++i) {
    const auto& stroke = s["strokes"][i];
    if (!stroke.is_array() || stroke.size() < 2)
      return fail(fmt::format("strokes[{}]", i), "needs at least 2 points");
    std::vector<tv::Vec2> points;
    for (const auto& p : stroke) {
      if (!point(p)) return fail(fmt::format("strokes[{}]", i), "must hold points [x, y]");
      points.push_back({p[0].get<float>(), p[1].get<float>()});
    }
    out.strokes.push_back(std::move(points));
  }
  if (auto t = s.find("tilt"); t != s.end()) {
    if (!t->is_array()) return fail("tilt", "must be a list");
    for (size_t i = 0; i < t->size(); ++i) {
      const auto& e = (*t)[i];
      if (!e.is_array() || e.size() != 3 || !e[0].is_string() || !e[1].is_number_integer() ||
          !e[2].is_number_integer() || (e[0] != "L" && e[0] != "R") || e[1].get<int>() < 0 ||
          e[2].get<int>() <= 0)
        // A press and release in the same frame would leave the tilt held.
        return fail(fmt::format("tilt[{}]", i), "must be [\"L\" or \"R\", first frame, frame count above 0]");
      out.tilt.push_back({e[0] == "L" ? "TiltLeft" : "TiltRight", e[1].get<int>(), e[2].get<int>()});
    }
  }
  if (auto d = s.find("dismount"); d != s.end()) {
    if (!d->is_number_integer() || d->get<int>() < 0) return fail("dismount", "must be a frame from 0");
    out.dismount = d->get<int>();
  }
  if (auto c = s.find("collected"); c != s.end()) {
    if (!c->is_array()) return fail("collected", "must be a list of pickup slots");
    for (const auto& slot : *c) {
      if (!slot.is_number_integer() || slot.get<int>() < 0)
        return fail("collected", "must hold slots of 0 or more");
      out.collected.push_back(slot.get<int>());
    }
  }
  if (!s.contains("frames") || !s["frames"].is_number_integer() || s["frames"].get<int>() <= 0)
    return fail("frames", "must be a frame count above 0");
  out.frames = s["frames"].get<int>();
  return out;
}

inline std::optional<LevelSolution> LoadSolution(int level_number, std::string& error,
                                                 const std::string& key = "solution") {
  std::ifstream in(LevelFilePath(level_number), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, false);
  if (root.is_discarded()) {
    error = fmt::format("level{}.json: not valid JSON", level_number);
    return std::nullopt;
  }
  return ParseSolution(root, error, key);
}

// The hub and the shipped level scenes 1 to `levels` on the real engine.
class ReplayGame {
 public:
  explicit ReplayGame(int levels = kShippedLevels) {
    tvtest::reset_hub();
    headless_ = std::make_unique<tvtest::Headless>();
    add_modules(engine());
    gm = tvtest::start_with_levels(*headless_, levels);
  }

  tv::Engine& engine() { return headless_->engine(); }
  void frames(int n = 1) { headless_->frames(n); }
  bool frames_until(const std::function<bool()>& done, int limit = 600) {
    return headless_->frames_until(done, limit);
  }

  // Opens level `number` (1 is the first); true once its manager is up.
  bool open(int number) { return tvtest::open_level(*headless_, number); }

  // Opens level `number` as a player who has collected the pickups `s.collected` on a ride before:
  // they are remembered in the level's record, and the level is tried again.
  bool open(int number, const LevelSolution& s) {
    if (!open(number)) return false;
    if (s.collected.empty()) return true;
    Level& record = gm->_lms->AllLevels[static_cast<size_t>(number - 1)];
    for (int slot : s.collected) {
      auto i = static_cast<size_t>(slot);
      if (record.MaterialInfo.size() <= i) record.MaterialInfo.resize(i + 1, false);
      if (!record.MaterialInfo[i]) ++record.ConfirmedPickups;
      record.MaterialInfo[i] = true;
    }
    gm->_lms->SaveLevels();
    return restart();
  }

  LevelManager& lm() { return *tvtest::level_manager(engine()); }

  // The retry button, as a player presses it: the level leaves through the loading screen and is
  // set up again; true once it is back for drawing.
  bool restart() {
    tv::Scene* s = engine().scenes().active_scene();
    if (!s || !gm->_lui) return false;
    const int index = s->build_index();
    auto at = [&](bool here) {
      tv::Scene* now = engine().scenes().active_scene();
      return now && (now->build_index() == index) == here;
    };
    gm->_lui->Restart();
    if (!frames_until([&] { return at(false); })) return false;
    bool back = frames_until([&] { return at(true) && tvtest::level_manager(engine()); });
    frames(2);  // past the end of the level's first frame
    return back && gm->LevelState == "drawing";
  }

  tv::Vec2 screen(tv::Vec2 world) { return tv::Camera::main(engine())->world_to_screen(world); }

  // Each stroke as one drag: down on its first point, one move a frame to each next point, up.
  void draw(const std::vector<std::vector<tv::Vec2>>& strokes) {
    tv::Input& in = engine().input();
    for (const auto& stroke : strokes) {
      in.pointer_down(screen(stroke.front()));
      frames(1);
      for (size_t i = 1; i < stroke.size(); ++i) {
        in.pointer_move(screen(stroke[i]));
        frames(1);
      }
      in.pointer_up(screen(stroke.back()));
      frames(1);
    }
  }

  // Presses Play and rides with the tilts of `s` until the level is completed or `s.frames` have
  // passed; the frame on which it was completed, or -1. `each` sees every frame after it ran.
  int ride(const LevelSolution& s, const std::function<void(int)>& each = {}) {
    tv::Input& in = engine().input();
    frames(30);  // the rider settles on the scooter, as in the moment a player takes to press Play
    in.button_down("Continue");
    frames(1);
    for (int f = 0; f < s.frames; ++f) {
      if (f == 0) in.button_up("Continue");
      for (const TiltSpan& t : s.tilt) {
        if (f == t.first_frame) in.button_down(t.button);
        if (f == t.first_frame + t.frame_count) in.button_up(t.button);
      }
      if (f == s.dismount) in.button_down("Dismount");
      if (f == s.dismount + 1) in.button_up("Dismount");
      frames(1);
      if (each) each(f);
      if (gm->LevelState == "completed") return f;
    }
    return -1;
  }

  // The names of the rider's limbs and scooter wheels that have come off.
  std::vector<std::string> broken_parts() {
    std::vector<std::string> out;
    if (tv::Node* ragdoll = lm().Character)
      for (size_t i = 0; i < ragdoll->child_count(); ++i)
        if (auto* b = ragdoll->child(i).get<JointBreak>(); b && b->Broke)
          out.push_back(ragdoll->child(i).name());
    if (Movement* m = gm->_m.get(); m && m->Scooter)
      for (const char* wheel : {"Sprite/BackWheelJointCollider", "Sprite/FrontWheelJointCollider"})
        if (tv::Node* n = m->Scooter->find(wheel))
          if (auto* b = n->get<WheelBreak>(); b && b->Broke) out.push_back(n->name());
    return out;
  }

  GameManager* gm = nullptr;

 private:
  std::unique_ptr<tvtest::Headless> headless_;
};

}  // namespace tolvane::test
