/*
 * Turns pointer movement into solid lines and keeps the history behind undo, redo and clear. While
 * the pointer is held, points go both into pointsList and into the renderer of CurrentLine;
 * SetLine then finishes that line, and RefreshLine records it in the level manager's LevelLines
 * and opens an empty successor. Finished lines wait in activeList, withdrawn ones, switched off,
 * in inactiveList. A line's cost travels in its node's name, so undo and redo can refund or charge
 * it. LevelLines has to stay in step with activeList, since Undo pops the last entry of both.
 */
#include "drawing/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "audio/sound_manager.h"
#include "game/layers.h"
#include "game/level_canvas_names.h"
#include "game/level_state.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/area_bounds.h"
#include "levels/level_manager.h"
#include "levels/levels_manager.h"
#include "platform/engine.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/polygon_collider.h"
#include "platform/render/camera.h"
#include "platform/render/line_renderer.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_widget.h"
#include "screens/level_ui.h"

namespace tolvane {

namespace {
constexpr tv::Color kToolOn{143 / 255.0f, 209 / 255.0f, 79 / 255.0f, 1};
constexpr tv::Color kToolOff{143 / 255.0f, 209 / 255.0f, 79 / 255.0f, 100 / 255.0f};
}  // namespace

void Drawing::on_create() {
  _gm = GameManager::gm;
  find_level_manager();
  if (!ParentObject) ParentObject = &node();
  RefreshLine();
  if (!ENABLE_DRAWING) {
    if (_gm && _gm->DrawingCanvas)
      for (const char* name : {"Material", "Clear", "Undo", "Redo"})
        if (tv::Node* n = _gm->DrawingCanvas->find_child(name)) n->set_active(false);
    return;
  }
  if (tv::Node* start = engine().find_by_tag(tags::Start)) SpawnBounds = start->get<AreaBounds>();
}

void Drawing::on_update() {
  tv::Input& input = engine().input();
  bool drawing_state = !_gm || _gm->LevelState == level_state::Drawing;
  // A release always ends the stroke, even when a new press came in the same frame: the new one
  // starts a line of its own rather than joining the two with a long segment.
  if (input.pointer_went_up() && input.pointer_held() && ENABLE_DRAWING) EndStroke();
  if (input.pointer_held() && drawing_state && ENABLE_DRAWING) {
    // A stroke cannot begin on a button, but one under way goes on over it.
    if (pointsList.empty() && input.over_interface(input.pointer_position_at_down())) return;
    tv::Camera* cam = tv::Camera::main(engine());
    if (!cam || !line) return;
    mousePos = cam->screen_to_world(input.pointer_position());
    bool in_start_zone = SpawnBounds && SpawnBounds->CheckIfInBounds(mousePos);
    bool refused = in_start_zone || TotalDistance >= DistanceLimit;
    if (refused) {
      // With fewer than two points there is no line to keep. The list stays empty, so this branch
      // runs again on each frame the pointer is held in a refused place.
      if (pointsList.size() < 2) {
        blink();
        // Say why, so that a new player is not left guessing.
        if (_gm && _gm->_lui)
          _gm->_lui->ShowDrawingHint(in_start_zone ? LevelUI::kHintStartZone : LevelUI::kHintNoMaterial);
        pointsList.clear();
        line->set_position_count(0);
        return;
      }
      // The stroke ends at its last accepted point. SetLine leaves pointsList empty, so the same
      // press can begin another stroke once it is out of the start zone.
      SetLine();
      refresh_material_text();
      return;
    }
    if (pointsList.empty()) {
      pointsList.push_back(mousePos);
      line->add_position(mousePos);
      return;
    }
    tv::Vec2 last = pointsList.back();
    float d = (mousePos - last).length();
    if (d <= Gap) return;
    tv::Vec2 dir = (mousePos - last) / d;
    // Points lie Gap apart however far the pointer jumped. With Gap 0.2 and a move of 0.5, two
    // points are added, at 0.2 and 0.4; the remaining 0.1 counts next time, as d is measured from
    // the last stored point.
    int steps = static_cast<int>(std::floor(d / Gap));
    for (int i = 0; i < steps; ++i) {
      // Checked at each step, so a fast move cannot overspend: at 48 of 50 units, five steps add
      // only two points.
      if (TotalDistance >= DistanceLimit) break;
      if (pointsList.size() >= kMaxStrokePoints) {
        // The end is copied first because SetLine empties pointsList and replaces line. Repeating
        // it as the new line's first point joins the two without a gap and costs no unit.
        tv::Vec2 end = pointsList.back();
        SetLine();
        pointsList.push_back(end);
        line->add_position(end);
      }
      tv::Vec2 p = pointsList.back() + dir * Gap;
      pointsList.push_back(p);
      line->add_position(p);
      ++TotalDistance;
    }
    refresh_material_text();
  } else if (input.pointer_went_up() && ENABLE_DRAWING) {
    EndStroke();
  }
}

void Drawing::EndStroke() {
  if (line && line->position_count() > 1) {
    SetLine();
  } else {
    // A tap leaves no line.
    pointsList.clear();
    if (line) line->set_position_count(0);
  }
}

LevelManager* Drawing::find_level_manager() {
  // The level controller may come to life after the drawing in the same scene.
  if (!_lm)
    if (tv::Node* n = engine().find_by_tag(tags::LevelManager)) _lm = n->get<LevelManager>();
  return _lm;
}

void Drawing::blink() {
  ++MaterialBlinks;
  if (!_gm || !_gm->DrawingCanvas) return;
  auto* animator = _gm->DrawingCanvas->get<tv::Animator>();
  if (!animator || !animator->has_parameter("MaterialBlink")) return;
  // A pointer held in a refused place asks for a blink each frame, so one already playing is left
  // alone. Layer 2 is queried only when it exists.
  if (animator->layer_count() > 2 && animator->is_in_state("MaterialBlink", 2)) return;
  animator->set_trigger("MaterialBlink");
}

// Reads back the units SetLine wrote after the slash: "Line3/12" gives 12, while "Line3/" or a
// name without a slash gives 0.
int Drawing::material_of(const tv::Node& line) {
  const std::string& name = line.name();
  size_t slash = name.find('/');
  if (slash == std::string::npos) return 0;
  return std::atoi(name.c_str() + slash + 1);
}

std::vector<tv::Vec2> Drawing::SimplifyStroke(const std::vector<tv::Vec2>& points, std::size_t max_points) {
  // At least two, since both ends are kept and the even sampling below divides by max_points - 1.
  max_points = std::max<std::size_t>(max_points, 2);
  if (points.size() <= max_points) return points;
  // Douglas-Peucker with a tolerance well under a line's width, without recursion.
  constexpr float kTolerance = 0.01f;
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
  while (!spans.empty()) {
    auto [a, b] = spans.back();
    spans.pop_back();
    tv::Vec2 ab = points[b] - points[a];
    float len = ab.length();
    float worst = 0;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
      tv::Vec2 ap = points[i] - points[a];
      // Distance from the straight line through a and b, as cross product over length: for (0, 0),
      // (2, 0) and the point (1, 0.5) it is 1 / 2 = 0.5. When both ends coincide, the distance to
      // a is used instead.
      float d = len > 0 ? std::fabs(ab.x * ap.y - ab.y * ap.x) / len : ap.length();
      if (d > worst) worst = d, at = i;
    }
    if (worst <= kTolerance) continue;
    keep[at] = true;
    if (at - a > 1) spans.push_back({a, at});
    if (b - at > 1) spans.push_back({at, b});
  }
  std::vector<tv::Vec2> kept;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (keep[i]) kept.push_back(points[i]);
  if (kept.size() <= max_points) return kept;
  std::vector<tv::Vec2> even;
  even.reserve(max_points);
  // The integer steps hit both ends exactly: 10 points cut to 4 give the indices 0, 3, 6 and 9.
  for (std::size_t i = 0; i < max_points; ++i) even.push_back(kept[i * (kept.size() - 1) / (max_points - 1)]);
  return even;
}

// Finishes CurrentLine, in an order that matters: the name must hold the units before RefreshLine
// reads them, the collider must be added before RefreshLine replaces CurrentLine and line, and
// saving comes last, when LevelLines has the new stroke.
void Drawing::SetLine() {
  // A new stroke gives up the redo of a clear-all. Were the flag left set, a later Redo would
  // bring back all undone lines at once instead of the last.
  if (JustClearedAll) {
    JustClearedAll = false;
    for (tv::Node* n : inactiveList) engine().destroy(*n);
    inactiveList.clear();
  }
  CurrentLine->set_name(CurrentLine->name() + std::to_string(TotalDistance - LastDistance));
  LastDistance = TotalDistance;
  activeList.push_back(CurrentLine);
  for (tv::Node* n : inactiveList) engine().destroy(*n);
  inactiveList.clear();
  AddCollider();
  RefreshLine();
  save();
}

void Drawing::RefreshLine() {
  // Records the outgoing line while pointsList still holds its points. A name with no number after
  // the slash belongs to a line that was not finished, which is not recorded.
  if (CurrentLine && ParentObject->child_count() > 0) {
    const std::string& name = CurrentLine->name();
    size_t slash = name.find('/');
    if (slash != std::string::npos && slash + 1 < name.size() && find_level_manager())
      _lm->LevelLines.push_back(Line{pointsList, std::atoi(name.c_str() + slash + 1)});
  }
  ++LineNr;
  tv::Node& n = ParentObject->add_child("Line" + std::to_string(LineNr) + "/");
  n.set_layer(kLayerLine);
  n.set_tag(tags::Drawing);
  CurrentLine = &n;
  line = &n.add<tv::LineRenderer>();
  line->start_width = line->end_width = Width;
  line->start_color = StartColor;
  line->end_color = EndColor;
  line->corner_vertices = 3;
  line->cap_vertices = 3;
  line->use_world_space = true;
  line->sorting_layer = sorting::Lines;
  line->order_in_layer = LineNr;
  pointsList = {};
  RefreshButtonVisual();
}

// Gives an offset of length Width at a right angle to AB, towards (-y, x) when Even is true and
// the opposite way when false. AB (3, 4) with Width 0.05 gives (-0.04, 0.03).
tv::Vec2 Drawing::FindPoint(bool Even, float Width, tv::Vec2 AB) {
  tv::Vec2 perp{-AB.y, AB.x};
  return perp / AB.length() * (Even ? Width : -Width);
}

// Walks along one side from the first point to the last and back along the other. Points (0, 0)
// and (1, 0) with width 0.1 give (0, -0.05), (1, -0.05), (1, 0.05), (0, 0.05).
std::vector<tv::Vec2> Drawing::ColliderPath(const std::vector<tv::Vec2>& P, float width) {
  const int N = static_cast<int>(P.size());
  std::vector<tv::Vec2> path(2 * static_cast<size_t>(N));
  if (N < 2) return {};
  float h = width * 0.5f;
  for (int u = 0; u < N; ++u) {
    // An end takes its direction from its single segment, an inner point from the chord between
    // its neighbours. The last point passes false because its difference runs the other way, which
    // keeps it on the same side.
    tv::Vec2 off = u == 0       ? FindPoint(true, h, P[0] - P[1])
                   : u == N - 1 ? FindPoint(false, h, P[N - 1] - P[N - 2])
                                : FindPoint(true, h, P[u - 1] - P[u + 1]);
    path[u] = P[u] + off;
  }
  for (int u = N; u < 2 * N; ++u) {
    int j = 2 * N - 1 - u;
    tv::Vec2 off = j == N - 1 ? FindPoint(true, h, P[N - 1] - P[N - 2])
                   : j == 0   ? FindPoint(false, h, P[0] - P[1])
                              : FindPoint(true, h, P[j + 1] - P[j - 1]);
    path[u] = P[j] + off;
  }
  return path;
}

void Drawing::AddCollider() {
  if (!CurrentLine || !line) return;
  auto& collider = CurrentLine->add<tv::PolygonCollider>();
  const std::vector<tv::Vec2>& points = line->positions();
  collider.set_path(0, ColliderPath(points, Width));
  // Round ends, as the line is drawn: a wheel meeting a line's end rolls up onto it.
  if (points.size() >= 2)
    for (tv::Vec2 end : {points.front(), points.back()}) {
      auto& cap = CurrentLine->add<tv::CircleCollider>(Width / 2);
      cap.set_offset(CurrentLine->inverse_transform_point(end));
    }
}

void Drawing::ClearAll() {
  play_click();
  JustClearedAll = true;
  LineNr = 0;
  TotalDistance = 0;
  LastDistance = 0;
  // Lines undone earlier are destroyed first, so inactiveList then holds just the lines cleared
  // now, in drawing order, and one Redo can restore them together.
  for (tv::Node* n : inactiveList) engine().destroy(*n);
  inactiveList.clear();
  for (tv::Node* n : activeList) {
    n->set_active(false);
    inactiveList.push_back(n);
  }
  activeList.clear();
  refresh_material_text();
  RefreshButtonVisual();
  if (find_level_manager()) _lm->LevelLines.clear();
  save();
}

void Drawing::Undo() {
  play_click();
  if (activeList.empty()) return;
  tv::Node* n = activeList.back();
  TotalDistance -= material_of(*n);
  // Must follow TotalDistance, because the next stroke's cost is the difference between the two.
  LastDistance = TotalDistance;
  n->set_active(false);
  inactiveList.push_back(n);
  activeList.pop_back();
  refresh_material_text();
  RefreshButtonVisual();
  if (_lm && !_lm->LevelLines.empty()) _lm->LevelLines.pop_back();
  save();
}

void Drawing::Redo() {
  play_click();
  int a = 0;
  // RedoLinePos finds the line by its index in inactiveList, so entries are removed only after
  // they are brought back.
  auto bring_back = [&](size_t index) {
    tv::Node* n = inactiveList[index];
    int m = material_of(*n);
    a += m;
    n->set_active(true);
    if (find_level_manager()) _lm->LevelLines.push_back(Line{RedoLinePos(static_cast<int>(index)), m});
    activeList.push_back(n);
  };
  if (JustClearedAll) {
    JustClearedAll = false;
    for (size_t i = 0; i < inactiveList.size(); ++i) bring_back(i);
    inactiveList.clear();
  } else if (!inactiveList.empty()) {
    bring_back(inactiveList.size() - 1);
    inactiveList.pop_back();
  }
  TotalDistance += a;
  LastDistance = TotalDistance;
  refresh_material_text();
  RefreshButtonVisual();
  save();
}

std::vector<tv::Vec2> Drawing::RedoLinePos(int index) const {
  if (index < 0 || index >= static_cast<int>(inactiveList.size())) return {};
  auto* r = inactiveList[static_cast<size_t>(index)]->get<tv::LineRenderer>();
  return r ? r->positions() : std::vector<tv::Vec2>{};
}

void Drawing::RefreshButtonVisual() {
  if (!_gm || !_gm->DrawingCanvas) return;
  // Tint and clickability go together, and a button, icon or widget that is not found is skipped.
  auto set = [&](NodeName button, NodeName icon, bool possible) {
    tv::Node* b = _gm->DrawingCanvas->find_child(button);
    if (!b) return;
    if (tv::Node* i = b->find_child(icon))
      if (auto* img = i->get<tv::ImageWidget>()) img->color = possible ? kToolOn : kToolOff;
    if (tv::Node* t = b->find_child(level_canvas::TouchDetect))
      if (auto* btn = t->get<tv::Button>()) btn->interactable = possible;
  };
  set(level_canvas::Clear, level_canvas::ClearIcon, !activeList.empty());
  set(level_canvas::Undo, level_canvas::UndoIcon, !activeList.empty());
  set(level_canvas::Redo, level_canvas::RedoIcon, !inactiveList.empty());
}

void Drawing::refresh_material_text() {
  if (find_level_manager()) _lm->RefreshMaterialText();
}

void Drawing::save() {
  if (_gm && _gm->_lms) _gm->_lms->SaveLevels();
}

void Drawing::play_click() {
  if (_gm && _gm->_som) _gm->_som->PlayUISfx();
}

}  // namespace tolvane
