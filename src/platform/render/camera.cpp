/*
 * Converts points between world, viewport (0 to 1 across the camera's rectangle) and screen pixels
 * for an orthographic camera. Each call works from the current size, rectangle and node pose, so
 * nothing needs refreshing after a change. World and viewport have y up and the screen has y down;
 * the flip happens where pixels come in. While enabled, the camera is registered with Graphics if
 * that module exists.
 */
#include "platform/render/camera.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render/graphics.h"

namespace tv {

// Half the visible height in world units; the fallback keeps later divisions by it finite.
float Camera::size() const {
  if (orthographic_size > 0 && std::isfinite(orthographic_size)) return orthographic_size;
  if (!warned_) {
    warned_ = true;
    warningf("Camera on {}: orthographic size {} is not above 0; 5 is used", node().name(),
             orthographic_size);
  }
  return 5.0f;
}

Vec2 Camera::output_size() const {
  const Display& d = engine().display();
  if (d.width() > 0 && d.height() > 0) return {float(d.width()), float(d.height())};
  return {float(engine().config().width), float(engine().config().height)};
}

// The rectangle's y counts from the bottom: on an 800 x 600 output, y 0 and height 0.5 give a top
// edge at pixel 300.
SDL_FRect Camera::pixel_rect() const {
  const Vec2 out = output_size();
  return {rect.x * out.x, (1.0f - rect.y - rect.h) * out.y, rect.w * out.x, rect.h * out.y};
}

float Camera::aspect() const {
  const SDL_FRect r = pixel_rect();
  return r.h > 0 ? r.w / r.h : 1.0f;
}

Vec2 Camera::view_size() const {
  return {2.0f * size() * aspect(), 2.0f * size()};
}

float Camera::pixels_per_unit() const {
  const SDL_FRect r = pixel_rect();
  return r.h > 0 ? r.h / (2.0f * size()) : 1.0f;
}

float Camera::depth() const {
  return node().z();
}

// With a 20 x 10 view, a point 5 right of and 2.5 below the camera's centre gives (0.75, 0.25); z
// becomes relative to the camera's depth.
Vec3 Camera::world_to_viewport(Vec3 w) const {
  const Vec2 local = rotate(w.xy() - node().position(), -node().rotation());
  const Vec2 view = view_size();
  return {local.x / view.x + 0.5f, local.y / view.y + 0.5f, w.z - depth()};
}

Vec3 Camera::viewport_to_world(Vec3 v) const {
  const Vec2 view = view_size();
  const Vec2 local{(v.x - 0.5f) * view.x, (v.y - 0.5f) * view.y};
  return {node().position() + rotate(local, node().rotation()), v.z + depth()};
}

Vec3 Camera::viewport_to_screen(Vec3 v) const {
  const SDL_FRect r = pixel_rect();
  return {r.x + v.x * r.w, r.y + (1.0f - v.y) * r.h, v.z};
}

Vec3 Camera::screen_to_viewport(Vec3 s) const {
  const SDL_FRect r = pixel_rect();
  return {r.w > 0 ? (s.x - r.x) / r.w : 0.0f, r.h > 0 ? 1.0f - (s.y - r.y) / r.h : 0.0f, s.z};
}

Vec3 Camera::world_to_screen(Vec3 w) const {
  return viewport_to_screen(world_to_viewport(w));
}
Vec3 Camera::screen_to_world(Vec3 s) const {
  return viewport_to_world(screen_to_viewport(s));
}

// Same mapping as world_to_screen in one matrix. One scale serves both axes because the view's
// width follows the rectangle's aspect.
Affine Camera::world_to_screen_transform() const {
  const SDL_FRect r = pixel_rect();
  const float ppu = pixels_per_unit();
  // Centre of the rectangle, y flipped, then the camera's own turn and position undone.
  const Affine to_pixels{ppu, 0, 0, -ppu, r.x + r.w * 0.5f, r.y + r.h * 0.5f};
  const Affine view = Affine::make(node().position(), node().rotation(), {1, 1}).inverse();
  return to_pixels * view;
}

// Without Graphics, the tagged node's camera counts only while active and enabled, so callers must
// expect null.
Camera* Camera::main(Engine& engine) {
  if (Graphics* g = engine.module<Graphics>()) return g->main_camera();
  Node* n = engine.find_by_tag("MainCamera");
  Camera* c = n ? n->get<Camera>() : nullptr;
  return c && c->active_and_enabled() ? c : nullptr;
}

void Camera::on_enable() {
  if (Graphics* g = engine().module<Graphics>()) g->add_camera(*this);
}

void Camera::on_disable() {
  if (Graphics* g = engine().module<Graphics>()) g->remove_camera(*this);
}

}  // namespace tv
