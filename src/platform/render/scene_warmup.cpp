/*
 * Works out which sprites a first frame will ask for, and at what pixel sizes, without drawing.
 * For a scene it gathers the active nodes, picks a camera and projects each sprite's corners; for
 * an interface screen it climbs to the enclosing screen group, then comes back down combining
 * placement, scale and opacity. Both lists end sorted by area. The arithmetic mirrors the drawing
 * code's, so the two have to change together.
 */
#include "platform/render/scene_warmup.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/node.h"
#include "platform/render/camera.h"
#include "platform/render/graphics.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/sprites.h"
#include "platform/scene.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/screen_group.h"

namespace tv {

namespace {

// An inactive node ends the descent, which hides its whole subtree. The list holds plain pointers,
// valid only while the nodes live.
void collect(const Node& node, std::vector<const Node*>& out) {
  if (!node.active_self()) return;
  out.push_back(&node);
  for (const auto& child : node.children()) collect(*child, out);
}

// Stable, so sprites of equal area keep the order in which they were found.
void biggest_first(std::vector<SpriteToPrepare>& list) {
  std::stable_sort(list.begin(), list.end(), [](const SpriteToPrepare& a, const SpriteToPrepare& b) {
    return a.width * a.height > b.width * b.height;
  });
}

template <class T>
const T* enabled(const Node& node) {
  const T* c = node.get<T>();
  return c && c->enabled() ? c : nullptr;
}

// The sizes ImageWidget::draw asks the sprite library for, from the box the interface gives it.
void add_image(Graphics& graphics, const ImageWidget& image, const Affine& t, const Rectangle& rect,
               float alpha, std::vector<SpriteToPrepare>& out) {
  // The lengths of the transformed axes give the scale whatever the rotation: an axis of (0, 2)
  // counts as 2.
  const float sx = std::hypot(t.a, t.b), sy = std::hypot(t.c, t.d);
  float w = rect.width() * sx, h = rect.height() * sy;
  const Color c = image.drawn_color(alpha);
  // The negated tests also reject NaN.
  if (!(w > 0) || !(h > 0) || image.sprite.empty() || !(c.a > 0) || !graphics.sprites().has(image.sprite))
    return;
  const Vec2 natural = graphics.sprite_size(image.sprite);
  if (image.preserve_aspect && natural.x > 0 && natural.y > 0) {
    // The largest size that fits the box: a 100x50 picture in a 200x200 box gets k = min(2, 4) =
    // 2, so 200x100.
    const float k = std::min(w / natural.x, h / natural.y);
    w = natural.x * k, h = natural.y * k;
  }
  const float amount = std::isfinite(image.fill_amount) ? std::clamp(image.fill_amount, 0.0f, 1.0f) : 0.0f;
  if (image.type == ImageWidget::Type::Sliced) {
    // Without a slice scale of its own the picture is scaled to the box's height: 50 high in a box
    // of 100 gives 2.
    const float scale = image.slice_scale > 0 ? sy * image.slice_scale : (natural.y > 0 ? h / natural.y : 1);
    out.push_back({image.sprite, natural.x * scale, natural.y * scale, {1, 1, 1, 1}});
  } else if (image.type == ImageWidget::Type::Filled && amount < 1) {
    // A partial fill asks for the full-size picture in white and an empty one for nothing; a
    // complete fill takes the branch below, with its own colour.
    if (amount > 0) out.push_back({image.sprite, w, h, {1, 1, 1, 1}});
  } else {
    out.push_back({image.sprite, w, h, c});
  }
}

// `to_pixels` and `rect` are already this node's own, while `alpha` covers only its ancestors. The
// node's own active flag is not tested, so a screen that is still hidden can be visited.
void visit_screen(Graphics& graphics, const Node& node, const Affine& to_pixels, const Rectangle& rect,
                  float alpha, std::vector<SpriteToPrepare>& out) {
  if (const auto* group = enabled<CanvasGroup>(node))
    alpha *= std::isfinite(group->alpha) ? std::clamp(group->alpha, 0.0f, 1.0f) : 1.0f;
  for (const auto& component : node.components())
    if (const auto* image = dynamic_cast<const ImageWidget*>(component.get()); image && image->enabled())
      add_image(graphics, *image, to_pixels, rect, alpha, out);
  for (const auto& child : node.children()) {
    if (!child->active_self()) continue;
    const Placement p = place_node(*child, rect);
    visit_screen(graphics, *child,
                 to_pixels * Affine::make(p.pivot_position, child->local_rotation(), child->local_scale()),
                 p.rect, alpha, out);
  }
}

}  // namespace

std::vector<SpriteToPrepare> screen_sprites_to_prepare(Graphics& graphics, const Node& screen) {
  std::vector<SpriteToPrepare> out;
  // From the screen group down to the screen, as the interface places each node.
  std::vector<const Node*> path;
  const ScreenGroup* group = nullptr;
  for (const Node* n = &screen; n; n = n->parent()) {
    // The nearest enabled group ends the climb and stays out of `path`; without one the result is
    // empty.
    if ((group = enabled<ScreenGroup>(*n))) break;
    path.push_back(n);
  }
  if (!group) return out;
  Affine to_pixels = group->to_pixels();
  Rectangle rect = group->rect();
  const auto* outer = enabled<CanvasGroup>(group->node());
  // The group's node is not in `path`, so its own opacity is taken here.
  float alpha = outer && std::isfinite(outer->alpha) ? std::clamp(outer->alpha, 0.0f, 1.0f) : 1.0f;
  // `path` was filled upwards, so it is walked in reverse: each placement needs its parent's
  // rectangle.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const Node& n = **it;
    const Placement p = place_node(n, rect);
    to_pixels = to_pixels * Affine::make(p.pivot_position, n.local_rotation(), n.local_scale());
    rect = p.rect;
    // visit_screen applies the screen's own CanvasGroup; applied here as well, an alpha of 0.5
    // would count as 0.25.
    if (&n == &screen) break;
    if (const auto* cg = enabled<CanvasGroup>(n))
      alpha *= std::isfinite(cg->alpha) ? std::clamp(cg->alpha, 0.0f, 1.0f) : 1.0f;
  }
  visit_screen(graphics, screen, to_pixels, rect, alpha, out);
  biggest_first(out);
  return out;
}

std::vector<SpriteToPrepare> sprites_to_prepare(Graphics& graphics, const Scene& scene) {
  std::vector<const Node*> nodes;
  for (const auto& child : scene.root().children()) collect(*child, nodes);
  // The camera the scene will be seen through: its main one, else its first.
  const Camera* camera = nullptr;
  for (const Node* n : nodes) {
    const Camera* c = n->get<Camera>();
    if (!c || !c->enabled()) continue;
    // The first enabled camera with the tag wins at once; until then the first enabled one is
    // remembered as the fallback.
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
      // The pivot is a fraction of the size: 0.5 with a width of 2 spans -1 to 1.
      const float x0 = -r->pivot.x * s.x, x1 = (1 - r->pivot.x) * s.x;
      const float y0 = -r->pivot.y * s.y, y1 = (1 - r->pivot.y) * s.y;
      const Vec2 q[4] = {m.apply({x0, y1}), m.apply({x1, y1}), m.apply({x1, y0}), m.apply({x0, y0})};
      const float xmin = std::min({q[0].x, q[1].x, q[2].x, q[3].x}),
                  xmax = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
      const float ymin = std::min({q[0].y, q[1].y, q[2].y, q[3].y}),
                  ymax = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
      // Tests the bounding box, so a turned sprite whose corners miss the screen may still be
      // listed.
      if (!(xmax > 0) || !(xmin < screen.x) || !(ymax > 0) || !(ymin < screen.y)) continue;
      // Edge lengths, not the bounding box, which would grow as the sprite turns.
      out.push_back({r->sprite, distance(q[0], q[1]), distance(q[0], q[3]), r->color});
    }
  // The big pictures first: they are the ones a first frame would wait for.
  biggest_first(out);
  return out;
}

}  // namespace tv
