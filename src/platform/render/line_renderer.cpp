/*
 * Draws a wide line from a mesh cached in the space of its points. Changing the points raises a
 * revision, while the public look fields are compared with the shape last built; either kind of
 * change, or a large enough zoom, rebuilds the mesh in the next draw. The cached positions are
 * then moved to the screen on each visible draw, so camera or node movement alone needs no
 * rebuild.
 */
#include "platform/render/line_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/node.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"

namespace tv {

void LineRenderer::set_position_count(int count) {
  count = std::max(0, count);
  points_.resize(size_t(count), points_.empty() ? Vec2{} : points_.back());
  ++revision_;
}

void LineRenderer::set_position(int index, Vec2 point) {
  if (index < 0 || index >= position_count()) {
    warningf("Line {}: position {} is out of range (it has {})", node().name(), index, position_count());
    return;
  }
  points_[size_t(index)] = point;
  ++revision_;
}

Vec2 LineRenderer::position(int index) const {
  return index >= 0 && index < position_count() ? points_[size_t(index)] : Vec2{};
}

void LineRenderer::set_positions(std::vector<Vec2> points) {
  points_ = std::move(points);
  ++revision_;
}

void LineRenderer::add_position(Vec2 point) {
  points_.push_back(point);
  ++revision_;
}

void LineRenderer::draw(Graphics& graphics, const Camera& camera) {
  if (points_.size() < 2) return;
  const Affine to_screen = use_world_space ? camera.world_to_screen_transform()
                                           : camera.world_to_screen_transform() * node().world_transform();
  // Corner steps under about a pixel are left out; that depends on the zoom.
  const float scale = std::sqrt(std::fabs(to_screen.a * to_screen.d - to_screen.b * to_screen.c));
  LineShape shape{start_width,     end_width,    start_color, end_color,
                  corner_vertices, cap_vertices, loop,        scale > 0 ? 1.0f / scale : 0.0f};
  // Compared with the zoom of the last build, not of the last frame, so a slow zoom still adds up.
  // A mesh built at 0.01 lasts while min_arc stays between 0.0075 and 0.0125.
  const bool zoom_changed =
      built_shape_.min_arc > 0 && std::fabs(shape.min_arc / built_shape_.min_arc - 1) > 0.25f;
  const bool look_changed =
      shape.start_width != built_shape_.start_width || shape.end_width != built_shape_.end_width ||
      !(shape.start_color == built_shape_.start_color) || !(shape.end_color == built_shape_.end_color) ||
      shape.corner_vertices != built_shape_.corner_vertices ||
      shape.cap_vertices != built_shape_.cap_vertices || shape.loop != built_shape_.loop;
  // built_revision_ starts at 0 and revision_ at 1, so the first draw with enough points builds.
  if (built_revision_ != revision_ || look_changed || zoom_changed) {
    build_line_mesh(points_, shape, mesh_);
    built_shape_ = shape;
    built_revision_ = revision_;
  }
  // Two or more points can still leave no mesh, for example when they all coincide.
  if (mesh_.indices.empty()) return;

  // Off screen: nothing to do.
  const Vec2 c[4] = {to_screen.apply(mesh_.min), to_screen.apply({mesh_.max.x, mesh_.min.y}),
                     to_screen.apply(mesh_.max), to_screen.apply({mesh_.min.x, mesh_.max.y})};
  const SDL_Rect out = graphics.output_rect();
  // A rotated box can have its extremes at any of its corners, so all four are compared.
  const float xmin = std::min({c[0].x, c[1].x, c[2].x, c[3].x}),
              xmax = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
  const float ymin = std::min({c[0].y, c[1].y, c[2].y, c[3].y}),
              ymax = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
  if (xmax < float(out.x) || xmin > float(out.x + out.w) || ymax < float(out.y) ||
      ymin > float(out.y + out.h))
    return;

  // The vector is a member so that its memory is reused from draw to draw. The indices need no
  // change, since the vertices keep their order.
  screen_.resize(mesh_.positions.size());
  for (size_t i = 0; i < screen_.size(); ++i)
    screen_[i] = {to_screen.apply(mesh_.positions[i]), mesh_.colors[i], {}};
  graphics.draw_triangles(screen_.data(), static_cast<int>(screen_.size()), mesh_.indices.data(),
                          static_cast<int>(mesh_.indices.size()));
}

}  // namespace tv
