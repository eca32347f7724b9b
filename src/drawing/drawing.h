#pragma once
// The player's drawing: strokes sampled into points at a fixed spacing, one material unit per
// step, each finished stroke a solid line with a collider of the same width, with undo, redo and
// clear-all. Every change is saved at once.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace tv {
class LineRenderer;
class Node;
}  // namespace tv

namespace tolvane {

class AreaBounds;
class GameManager;
class LevelManager;

class Drawing : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  LevelManager* _lm = nullptr;
  bool ENABLE_DRAWING = true;
  AreaBounds* SpawnBounds = nullptr;
  std::string MaterialPath = "Sprites/Default";
  tv::Color StartColor{0, 0, 0, 1};
  tv::Color EndColor{0, 0, 0, 1};
  float Width = 0.1f;
  float Gap = 0.2f;
  tv::Node* ParentObject = nullptr;
  int TotalDistance = 0;
  int DistanceLimit = 0;
  int LastDistance = 0;
  bool JustClearedAll = false;
  tv::Node* CurrentLine = nullptr;
  std::vector<tv::Vec2> pointsList;
  tv::LineRenderer* line = nullptr;
  tv::Vec2 mousePos;
  int LineNr = 0;
  std::vector<tv::Node*> activeList;
  std::vector<tv::Node*> inactiveList;
  // How often the material counter was asked to blink (its animation may be absent).
  int MaterialBlinks = 0;

  // A stroke holds at most this many points: a longer one goes on as a new stroke from its end,
  // so no single line grows too big to ride smoothly.
  static constexpr std::size_t kMaxStrokePoints = 1000;
  // A stroke cut down to at most `max_points` (≥ 2) points, its ends kept: first the points that
  // hardly change its shape go, then, if still too many, it is sampled evenly.
  static std::vector<tv::Vec2> SimplifyStroke(const std::vector<tv::Vec2>& points, std::size_t max_points);

  void on_create() override;
  void on_update() override;

  void SetLine();
  void RefreshLine();
  void AddCollider();
  static tv::Vec2 FindPoint(bool Even, float Width, tv::Vec2 VectorAB);
  // The 2N-vertex outline of a line of N points (N ≥ 2), half `width` to each side.
  static std::vector<tv::Vec2> ColliderPath(const std::vector<tv::Vec2>& points, float width);
  void ClearAll();
  void Undo();
  void Redo();
  std::vector<tv::Vec2> RedoLinePos(int index) const;
  void RefreshButtonVisual();

 private:
  LevelManager* find_level_manager();
  // The release of the pointer: finishes the stroke, or drops it when it is a single point.
  void EndStroke();
  void blink();
  void refresh_material_text();
  void save();
  void play_click();
  static int material_of(const tv::Node& line);
};

}  // namespace tolvane
