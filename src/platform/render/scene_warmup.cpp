#include "platform/render/scene_warmup.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/node.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/sprites.h"
#include "platform/scene.h"

namespace tv {

namespace {

void collect(const Node& node, std::vector<const Node*>& out) {
  if (!node.active_self()) return;
  out.push_back(&node);
  for (const auto& child : node.children()) collect(*child, out);
}

}  // namespace

std::vector<SpriteToPrepare> sprites_to_prepare(Graphics& graphics, const Scene& scene) {
  std::vector<const Node*> nodes;
  for (const auto& child : scene.root().children()) collect(*child, nodes);
  // The camera the scene will be seen through: its main one, else its first.
  const Camera* camera = nullptr;
  for (const Node* n : nodes) {
    const Camera* c = n->get<Camera>();
    if (!c || !c->enabled()) continue;
    if (n->compare_tag("MainCamera")) {
      camera = c;
      break;
    }
    if (!camera) camera = c;
  }
  std::vector<SpriteToPrepare> out;
  if (!camera) return out;
  const Vec2 screen = camera->output_size();
  const Affine view = camera->world_to_screen_transform();
  for (const Node* n : nodes)
    for (const auto& component : n->components()) {
      const auto* r = dynamic_cast<const SpriteRenderer*>(component.get());
      if (!r || !r->enabled() || r->sprite.empty() || !(r->color.a > 0) || !graphics.sprites().has(r->sprite))
        continue;
      // The corners as SpriteRenderer::draw finds them, so that the sizes come out the same.
      const Vec2 s = r->local_size(graphics);
      if (!(s.x > 0) || !(s.y > 0)) continue;
      const Affine m = view * n->world_transform();
      const float x0 = -r->pivot.x * s.x, x1 = (1 - r->pivot.x) * s.x;
      const float y0 = -r->pivot.y * s.y, y1 = (1 - r->pivot.y) * s.y;
      const Vec2 q[4] = {m.apply({x0, y1}), m.apply({x1, y1}), m.apply({x1, y0}), m.apply({x0, y0})};
      const float xmin = std::min({q[0].x, q[1].x, q[2].x, q[3].x}),
                  xmax = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
      const float ymin = std::min({q[0].y, q[1].y, q[2].y, q[3].y}),
                  ymax = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
      if (!(xmax > 0) || !(xmin < screen.x) || !(ymax > 0) || !(ymin < screen.y)) continue;
      out.push_back({r->sprite, distance(q[0], q[1]), distance(q[0], q[3]), r->color});
    }
  // The big pictures first: they are the ones a first frame would wait for.
  std::stable_sort(out.begin(), out.end(), [](const SpriteToPrepare& a, const SpriteToPrepare& b) {
    return a.width * a.height > b.width * b.height;
  });
  return out;
}

}  // namespace tv
