/*
 * Draws a polygon's fill and outline from geometry cached in node space. Replacing the points only
 * marks the caches stale; triangles() and draw() rebuild them when they are next needed. Each draw
 * maps the cached vertices to screen pixels and submits the fill before the outline, so that the
 * outline lies on top.
 */
#include "platform/render/polygon_renderer.h"

#include "platform/geometry/polygon.h"
#include "platform/node.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"

namespace tv {

void PolygonRenderer::set_points(std::vector<Vec2> points) {
  points_ = std::move(points);
  triangles_valid_ = false;
  // An outline is drawn only for widths above 0, so -1 never matches one and forces a rebuild.
  outline_built_width_ = -1;
}

const std::vector<int>& PolygonRenderer::triangles() {
  if (!triangles_valid_) {
    triangles_ = triangulate(points_);
    triangles_valid_ = true;
  }
  return triangles_;
}

void PolygonRenderer::draw(Graphics& graphics, const Camera& camera) {
  if (points_.size() < 3) return;
  const Affine m = camera.world_to_screen_transform() * node().world_transform();
  const std::vector<int>& tris = triangles();
  if (fill_color.a > 0 && !tris.empty()) {
    screen_.resize(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) screen_[i] = {m.apply(points_[i]), fill_color, {}};
    graphics.draw_triangles(screen_.data(), static_cast<int>(screen_.size()), tris.data(),
                            static_cast<int>(tris.size()));
  }
  if (outline_width > 0 && outline_color.a > 0) {
    // outline_width is a public field that can change without set_points, so the width last built
    // is compared here.
    if (outline_built_width_ != outline_width) {
      LineShape shape;
      shape.start_width = shape.end_width = outline_width;
      shape.loop = true;
      build_line_mesh(points_, shape, outline_);
      outline_built_width_ = outline_width;
    }
    screen_.resize(outline_.positions.size());
    for (size_t i = 0; i < screen_.size(); ++i)
      screen_[i] = {m.apply(outline_.positions[i]), outline_color, {}};
    graphics.draw_triangles(screen_.data(), static_cast<int>(screen_.size()), outline_.indices.data(),
                            static_cast<int>(outline_.indices.size()));
  }
}

}  // namespace tv
