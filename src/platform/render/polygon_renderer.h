#pragma once
// A filled polygon with an outline (level ground), in its node's space. The fill's triangles and
// the outline's mesh are kept until the points change.
#include <vector>

#include "platform/math.h"
#include "platform/render/image.h"
#include "platform/render/line_mesh.h"
#include "platform/render/world_renderer.h"

namespace tv {

class PolygonRenderer : public WorldRenderer {
 public:
  Color fill_color{1, 1, 1, 1};
  Color outline_color{0, 0, 0, 1};
  // World units (in the node's space); 0 draws no outline.
  float outline_width = 0;

  void set_points(std::vector<Vec2> points);
  const std::vector<Vec2>& points() const { return points_; }
  // The fill's triangles (index triples into points()).
  const std::vector<int>& triangles();

  void draw(Graphics& graphics, const Camera& camera) override;

 private:
  std::vector<Vec2> points_;
  std::vector<int> triangles_;
  bool triangles_valid_ = false;
  LineMesh outline_;
  float outline_built_width_ = -1;
  std::vector<Vertex> screen_;
};

}  // namespace tv
