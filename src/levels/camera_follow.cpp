#include "levels/camera_follow.h"

#include <algorithm>
#include <cmath>

#include "game/level_canvas_names.h"
#include "game/tags.h"
#include "hub/game_manager.h"
#include "levels/area_bounds.h"
#include "levels/level_manager.h"
#include "platform/engine.h"

namespace tolvane {

namespace {

// The zone keeps this share of the output's height clear of the edges and of the buttons.
constexpr float kStartMargin = 0.015f;
// Zooming out stops here; beyond it the level would look like another one.
constexpr float kMostZoom = 1.6f;
// How far round its point a pickup or the chest is seen, in world units, and how far above it (a
// drop's award stands over it).
constexpr float kThingRadius = 0.45f;
constexpr float kThingTop = 1.2f;
// The chest's picture about its point (as the level scene sizes it).
constexpr float kChestHalfWidth = 0.7f, kChestHalfHeight = 0.6f;

bool Overlap(const tv::Rectangle& a, const tv::Rectangle& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

bool ClearView(const tv::Rectangle& z, tv::Vec2 output, const std::vector<tv::Rectangle>& obstacles) {
  const float m = kStartMargin * output.y;
  if (z.min.x < m || z.min.y < m || z.max.x > output.x - m || z.max.y > output.y - m) return false;
  const tv::Rectangle grown{{z.min.x - m, z.min.y - m}, {z.max.x + m, z.max.y + m}};
  for (const tv::Rectangle& o : obstacles)
    if (Overlap(grown, o)) return false;
  return true;
}

}  // namespace

tv::Rectangle CameraFollow::ZoneOnScreen(View v, tv::Vec2 output, tv::Rectangle zone) {
  const float ppu = output.y / (2 * v.size);
  auto to_screen = [&](tv::Vec2 w) {
    return tv::Vec2{(w.x - v.position.x) * ppu + output.x / 2, output.y / 2 - (w.y - v.position.y) * ppu};
  };
  tv::Vec2 a = to_screen(zone.min), b = to_screen(zone.max);
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

CameraFollow::View CameraFollow::FrameStart(View designed, tv::Vec2 output, tv::Rectangle zone,
                                            const std::vector<tv::Rectangle>& obstacles,
                                            const std::vector<tv::Vec2>& keep_in_view,
                                            const std::vector<tv::Vec2>& keep_clear) {
  if (designed.size <= 0 || output.x <= 0 || output.y <= 0) return designed;
  auto to_screen = [&](View v, tv::Vec2 w) {
    const float ppu = output.y / (2 * v.size);
    return tv::Vec2{(w.x - v.position.x) * ppu + output.x / 2, output.y / 2 - (w.y - v.position.y) * ppu};
  };
  const auto is_chest = [&](tv::Vec2 w) {
    return std::find(keep_in_view.begin(), keep_in_view.end(), w) != keep_in_view.end();
  };
  // What a thing covers about its point, in world units: left, right, below, above.
  struct Extent {
    float left, right, below, above;
  };
  const auto extent_of = [&](tv::Vec2 w) {
    return is_chest(w) ? Extent{kChestHalfWidth, kChestHalfWidth, kChestHalfHeight, kChestHalfHeight}
                       : Extent{kThingRadius, kThingRadius, kThingRadius, kThingTop};
  };
  const auto box_of = [&](View v, tv::Vec2 w) {
    const Extent e = extent_of(w);
    const tv::Vec2 a = to_screen(v, w + tv::Vec2{-e.left, e.above}),
                   b = to_screen(v, w + tv::Vec2{e.right, -e.below});
    return tv::Rectangle{a, b};
  };
  // Seen at all in the designed view: one cut by the screen's edge (the chest at a corner) is
  // brought wholly in.
  auto seen_in = [&](View v, tv::Vec2 w) {
    const tv::Rectangle r = box_of(v, w);
    return r.max.x >= 0 && r.max.y >= 0 && r.min.x <= output.x && r.min.y <= output.y;
  };
  auto shown = [&](tv::Vec2 w) { return seen_in(designed, w); };
  const float half_h = designed.size, half_w = designed.size * output.x / output.y;
  const float m = kStartMargin * output.y;
  auto on_screen = [&](View v, tv::Vec2 w) {
    const tv::Rectangle r = box_of(v, w);
    return r.min.x >= m && r.min.y >= m && r.max.x <= output.x - m && r.max.y <= output.y - m;
  };
  auto fits = [&](View v, const std::vector<tv::Vec2>* things) {
    if (!ClearView(ZoneOnScreen(v, output, zone), output, obstacles)) return false;
    // Only what the designed view showed has to stay.
    // And the chest is never cut by the screen's edge: wholly in view or out of it.
    for (tv::Vec2 w : keep_in_view)
      if ((shown(w) || seen_in(v, w)) && !on_screen(v, w)) return false;
    if (!things) return true;
    for (tv::Vec2 w : *things) {
      if (!shown(w)) continue;
      if (!on_screen(v, w)) return false;
      // The chest keeps the margin from the buttons too: it is what the player looks for.
      const tv::Rectangle b = box_of(v, w);
      const float g = is_chest(w) ? m : 0;
      const tv::Rectangle thing{{b.min.x - g, b.min.y - g}, {b.max.x + g, b.max.y + g}};
      for (const tv::Rectangle& o : obstacles)
        if (Overlap(thing, o)) return false;
    }
    return true;
  };
  // Zoom out, about the view's centre or one of its edges or corners (so that the designed view
  // stays wholly on screen: what the player is meant to see, and where the level's known lines are
  // drawn), by the least that frees the zone; of equal zooms the one that moves the zone least.
  const tv::Vec2 anchors[] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const tv::Vec2 zone_was = ZoneOnScreen(designed, output, zone).center();
  auto search = [&](const std::vector<tv::Vec2>* things, View& out) {
    if (fits(designed, things)) {
      out = designed;
      return true;
    }
    for (int step = 1; step <= 60; ++step) {
      const float k = 1 + 0.01f * static_cast<float>(step);
      if (k > kMostZoom) break;
      bool found = false;
      View best;
      float least = 0;
      for (tv::Vec2 a : anchors) {
        // The anchor's world point stays where it was on screen.
        const tv::Vec2 held = designed.position + tv::Vec2{a.x * half_w, a.y * half_h};
        View v{held + (designed.position - held) * k, designed.size * k};
        if (!fits(v, things)) continue;
        const float moved = distance(ZoneOnScreen(v, output, zone).center(), zone_was);
        if (found && moved >= least - 0.5f) continue;
        found = true;
        best = v;
        least = moved;
      }
      if (found) {
        out = best;
        return true;
      }
    }
    return false;
  };
  // The chest and the pickups off the buttons too where a view does that; else the points to keep
  // in view (the chest: where the road has to lead); else the start alone.
  View view;
  if (!keep_clear.empty() && search(&keep_clear, view)) return view;
  if (!keep_in_view.empty() && search(&keep_in_view, view)) return view;
  if (search(nullptr, view)) return view;
  return designed;
}

bool CameraFollow::StartZone(tv::Rectangle& zone) const {
  tv::Node* start = engine().find_by_tag(tags::Start);
  AreaBounds* bounds = start ? start->get<AreaBounds>() : nullptr;
  if (!bounds) return false;
  zone = {bounds->X1Y1_world, bounds->X2Y2_world};
  if (tv::Node* spawn = engine().find_by_name("SpawnPoint")) {
    tv::Vec2 p = spawn->position();
    zone.min = {std::min(zone.min.x, p.x), std::min(zone.min.y, p.y)};
    zone.max = {std::max(zone.max.x, p.x), std::max(zone.max.y, p.y)};
  }
  return zone.width() > 0 && zone.height() > 0;
}

std::vector<tv::Rectangle> CameraFollow::StartObstacles() const {
  std::vector<tv::Rectangle> out;
  GameManager* gm = GameManager::gm;
  if (!gm || !gm->DrawingCanvas) return out;
  using namespace level_canvas;
  for (NodeName name : {MenuButton, Material, LevelNumber, Clear, Undo, Redo, Play}) {
    tv::Node* n = gm->DrawingCanvas->find_child(name);
    auto* rect = n && n->active_self() ? n->get<tv::RectTransform>() : nullptr;
    if (!rect) continue;
    tv::Rectangle r = rect->pixel_rect();
    if (r.width() > 0 && r.height() > 0) out.push_back(r);
  }
  return out;
}

float CameraFollow::WidenTo16by9(float size, float width, float height) {
  float s169 = size * 1920.0f / 1080.0f;
  if (height > 0 && s169 > size * width / height) return s169 * height / width;
  return size;
}

float CameraFollow::SmoothDamp(float current, float goal, float& velocity, float smooth_time, float dt) {
  return tv::smooth_damp(current, goal, velocity, smooth_time, dt);
}

void CameraFollow::on_start() {
  if (tv::Node* n = engine().find_by_tag(tags::LevelManager)) {
    _lm = n->get<LevelManager>();
    _ab = n->get<AreaBounds>();
  }
  if (!cam) cam = get<tv::Camera>();
  if (target) m_LastTargetPosition = tv::Vec3(target->position(), target->z());
  if (cam) designed_size_ = cam->orthographic_size;
  designed_position_ = node().position();
  Refit();
}

void CameraFollow::Refit() {
  if (!cam) return;
  tv::Vec2 out = cam->output_size();
  if (out == fitted_for_) return;
  fitted_for_ = out;
  const float widened = WidenTo16by9(designed_size_, out.x, out.y);
  // Once the rider is followed the camera stays where it is and keeps the start's zoom.
  if (framed_ && _lm && _lm->CameraFollow) {
    cam->orthographic_size = widened * zoom_;
    return;
  }
  View view{designed_position_, widened};
  tv::Rectangle zone;
  const SDL_FRect area = cam->pixel_rect();
  if (StartZone(zone)) {
    // The chest stays in view where the level shows it from the start, and it, the pickups and the
    // cannons stay clear of the buttons where a view does that.
    std::vector<tv::Vec2> keep, clear;
    if (tv::Node* finish = engine().find_by_tag(tags::Finish)) {
      keep.push_back(finish->position());
      clear.push_back(finish->position());
    }
    for (NodeName tag : {tags::MaterialPickup, tags::ColorPickup, tags::BallShooter})
      for (tv::Node* n : engine().find_all_by_tag(tag)) clear.push_back(n->position());
    view = FrameStart(view, {area.w, area.h}, zone, StartObstacles(), keep, clear);
  }
  framed_ = true;
  zoom_ = widened > 0 ? view.size / widened : 1;
  cam->orthographic_size = view.size;
  node().set_position(view.position);
}

void CameraFollow::on_update() {
  // A window can change size at any time; the width rule holds for the size it has now.
  Refit();
  if (!target || !_lm || !_lm->CameraFollow) return;
  tv::Node& me = node();
  if (_ab && !_ab->CheckIfInBounds(me.position())) return;
  float dt = engine().clock().delta();
  tv::Vec2 t = target->position();
  float dx = t.x - m_LastTargetPosition.x;
  if (std::fabs(dx) > lookAheadMoveThreshold) {
    m_LookAheadPos = {lookAheadFactorOriginal * (dx > 0 ? 1.0f : -1.0f), 0, 0};
  } else {
    float len = std::fabs(m_LookAheadPos.x);
    float step = dt * lookAheadReturnSpeed;
    m_LookAheadPos.x = len <= step ? 0 : m_LookAheadPos.x - step * (m_LookAheadPos.x > 0 ? 1 : -1);
  }
  tv::Vec2 goal;
  if (lookAheadFactorOriginal > 0) {
    goal = {t.x + m_LookAheadPos.x, t.y + m_LookAheadPos.y};
  } else {
    float gx = _lm->FinalLevel ? me.position().x : t.x + lookAheadFactor;
    goal = {gx + Offset.x, t.y + Offset.y};
  }
  tv::Vec2 p = me.position();
  p.x = SmoothDamp(p.x, goal.x, m_CurrentVelocity.x, damping, dt);
  p.y = SmoothDamp(p.y, goal.y, m_CurrentVelocity.y, damping, dt);
  if (_lm->FinalLevel && lookAheadFactorOriginal <= 0) p.x = me.position().x;
  me.set_position(p);
  m_LastTargetPosition = tv::Vec3(t, target->z());
}

}  // namespace tolvane
