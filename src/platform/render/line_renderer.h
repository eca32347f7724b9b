#pragma once
// A wide line through points, drawn as one batch of triangles. Its mesh is kept and rebuilt only
// when the points or the look change (or the camera zooms far enough to need other corner steps).
#include <vector>

#include "platform/math.h"
#include "platform/render/image.h"
#include "platform/render/line_mesh.h"
#include "platform/render/world_renderer.h"

namespace tv {

class LineRenderer : public WorldRenderer {
 public:
  // World points, or points in the node's space when false.
  bool use_world_space = true;
  float start_width = 0.1f;
  float end_width = 0.1f;
  Color start_color{1, 1, 1, 1};
  Color end_color{1, 1, 1, 1};
  int corner_vertices = 0;
  int cap_vertices = 0;
  bool loop = false;

  int position_count() const { return static_cast<int>(points_.size()); }
  // Grows with copies of the last point (or the origin), or drops points from the end.
  void set_position_count(int count);
  // Out of range: ignored (a warning) / {0, 0}.
  void set_position(int index, Vec2 point);
  Vec2 position(int index) const;
  void set_positions(std::vector<Vec2> points);
  void add_position(Vec2 point);
  const std::vector<Vec2>& positions() const { return points_; }

  void draw(Graphics& graphics, const Camera& camera) override;

 private:
  std::vector<Vec2> points_;
  unsigned revision_ = 1;
  unsigned built_revision_ = 0;
  LineShape built_shape_;
  LineMesh mesh_;
  std::vector<Vertex> screen_;
};

}  // namespace tv
