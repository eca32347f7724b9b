/*
 * Turns the rider's level template into a flat picture made of UI images. BuildRiderPreview builds
 * the template off-line, reduces each sprite to a centre, size and angle in world units while
 * growing common bounds, then scales and centres everything into the given box. Accessories are
 * measured in the same pass and count towards the bounds, but come back as places, not images.
 * AccessoriesOnHead runs that layout in a scratch box and converts the places to the head's own
 * space.
 */
#include "wardrobe/rider_preview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/ui_kit.h"
#include "platform/node.h"
#include "platform/render/graphics.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_transform.h"
#include "rider/player_template.h"
#include "wardrobe/catalogues.h"

namespace tolvane {

namespace {

// The head pictures' own size in SVG units, for runs without the drawing module.
constexpr float kHeadSvgSize = 128;

// One sprite freed from the node tree. Head and torso are set only together with body, and frame
// only without it.
struct Part {
  std::string name, sprite;
  tv::Vec2 centre, size;  // world units, in the template's space
  float angle = 0;        // degrees
  int order = 0;
  bool body = false, head = false, torso = false, frame = false;
};

// Tests ancestors only; a node that itself has the name does not count.
bool Under(const tv::Node& n, std::string_view name) {
  for (const tv::Node* p = n.parent(); p; p = p->parent())
    if (p->name() == name) return true;
  return false;
}

}  // namespace

RiderPreview BuildRiderPreview(tv::Node& box, tv::Vec2 box_size, tv::Graphics* graphics,
                               RiderPreviewOptions options) {
  // The template built off-line: no hooks run, nothing joins the physics, and it goes at the end.
  tv::Node holder(box.engine(), "PlayerHolder");
  // The holder dies with this function, so the results must not point into it; they carry UI
  // images and plain numbers.
  BuildPlayer(holder);
  std::vector<tv::SpriteRenderer*> sprites;
  holder.get_all_in_children(sprites, true);

  std::vector<Part> parts;
  // Starts inside out, so the first corner replaces both limits.
  tv::Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
  // Uses the four turned corners, not the plain size: a 2 by 1 part turned by 90 degrees covers 1
  // by 2.
  auto grow_bounds = [&lo, &hi](tv::Vec2 centre, tv::Vec2 size, float angle) {
    tv::Vec2 half = size * 0.5f;
    float ca = std::cos(angle * tv::kDegToRad), sa = std::sin(angle * tv::kDegToRad);
    for (tv::Vec2 k : {tv::Vec2{-1, -1}, tv::Vec2{1, -1}, tv::Vec2{1, 1}, tv::Vec2{-1, 1}}) {
      tv::Vec2 c =
          centre + tv::Vec2{ca * k.x * half.x - sa * k.y * half.y, sa * k.x * half.x + ca * k.y * half.y};
      lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
      hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
  };
  // Each accessory where the level puts it: on its limb, at its spot, turned and scaled alike.
  std::vector<PreviewPlace> accessories;
  if (options.accessories) {
    for (const AccessoryInfo& a : Accessories::AccessoriesInfo) {
      // A place is added even when the limb is not found, keeping the list in step with the
      // catalogue's indices.
      PreviewPlace place;
      tv::Node* limb = holder.find("Player/" + std::string(a.SpawnOn));
      if (limb) {
        tv::Node& spot = limb->add_child(std::string(a.Name));
        spot.set_local_position({a.GameSpawnPos.x, a.GameSpawnPos.y});
        spot.set_local_rotation(Accessories::LevelRotation(a));
        float scale = Accessories::LevelScale(a);
        spot.set_local_scale({scale, scale});
        AccessoryLook look = AccessoryLookFor(a.Name);
        tv::Vec2 natural = graphics ? graphics->sprite_size(std::string(a.Name)) : tv::Vec2{};
        if (!(natural.x > 0 && natural.y > 0)) natural = {kHeadSvgSize, kHeadSvgSize};
        tv::Vec2 s = natural / look.pixels_per_unit;
        const tv::Affine w = spot.world_transform();
        // Moves from pivot to centre: with the pivot at the bottom, y = 0, and a height of 2, the
        // centre lies (0.5 - 0) * 2 = 1 above the node.
        place.centre = w.apply({(0.5f - look.pivot.x) * s.x, (0.5f - look.pivot.y) * s.y});
        place.size = {s.x * std::hypot(w.a, w.b), s.y * std::hypot(w.c, w.d)};
        place.angle = std::atan2(w.b, w.a) * tv::kRadToDeg;
        grow_bounds(place.centre, place.size, place.angle);
      }
      accessories.push_back(place);
    }
  }
  for (tv::SpriteRenderer* r : sprites) {
    tv::Vec2 s = r->size;
    // Written as a negation so that NaN also counts as no size. The sprite's natural size is used
    // instead: 128 at 100 pixels per unit gives 1.28.
    if (!(s.x > 0 && s.y > 0)) {
      tv::Vec2 natural = graphics ? graphics->sprite_size(r->sprite) : tv::Vec2{kHeadSvgSize, kHeadSvgSize};
      float ppu = r->pixels_per_unit > 0 ? r->pixels_per_unit : 100.0f;
      s = natural / ppu;
    }
    // Skipped before the bounds grow, so a sprite without a size cannot shift the picture.
    if (!(s.x > 0 && s.y > 0)) continue;
    const tv::Node& n = r->node();
    const tv::Affine w = n.world_transform();
    Part p;
    p.sprite = r->sprite;
    p.centre = w.apply({(0.5f - r->pivot.x) * s.x, (0.5f - r->pivot.y) * s.y});
    // The lengths of the matrix columns give the world scale free of rotation, which is kept
    // separately in the angle.
    p.size = {s.x * std::hypot(w.a, w.b), s.y * std::hypot(w.c, w.d)};
    p.angle = std::atan2(w.b, w.a) * tv::kRadToDeg;
    p.order = r->order_in_layer;
    const tv::Node* owner = n.parent();
    p.body = Under(n, player_parts::Player);
    p.head = p.body && owner && owner->name() == player_parts::pHead;
    p.torso = p.body && owner && owner->name() == player_parts::pTORSO;
    p.frame = !p.body && owner && owner->name() == player_parts::Scooter;
    // Limbs by their limb's name (pTopLeg1), scooter parts by their own (Handle, BWheelSprite).
    p.name = p.head            ? preview_parts::HeadPreview
             : p.torso         ? preview_parts::CharacterPreview
             : p.frame         ? preview_parts::ScooterPreview
             : p.body && owner ? owner->name()
                               : n.name();
    grow_bounds(p.centre, p.size, p.angle);
    parts.push_back(std::move(p));
  }

  RiderPreview out;
  // Returns without accessories as well, even if they were measured.
  if (parts.empty()) return out;
  // Nodes are created in this order, which sets what lies on top. Being stable, the sort leaves
  // sprites of equal order as they stood in the template.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const Part& a, const Part& b) { return a.order < b.order; });
  const tv::Vec2 extent = hi - lo;
  // The smaller ratio fits both sides: an extent of 2 by 4 in a box of 600 by 560 gives 300 and
  // 140, so 140 is used. The floor of 0.01 prevents division by zero.
  const float scale =
      std::min(box_size.x / std::max(extent.x, 0.01f), box_size.y / std::max(extent.y, 0.01f));
  const tv::Vec2 mid = (lo + hi) * 0.5f;
  const Part* frame = nullptr;
  tv::Node* frame_node = nullptr;
  for (const Part& p : parts) {
    tv::Node* n_ptr = nullptr;
    // Needs the frame to be placed already, so it depends on the sort order; otherwise the handle
    // goes directly into the box under its usual name.
    if (options.handle_under_frame && frame_node && p.name == "Handle") {
      // Placed in the frame's own turned space.
      tv::Vec2 local = tv::rotate((p.centre - frame->centre) * scale, -frame->angle);
      n_ptr = &ui::Box(*frame_node, "ScooterHandle", {{0.5f, 0.5f}, local, p.size * scale});
      // The parent's turn is added again by the tree, so it is taken off here: a handle at 30
      // degrees on a frame at 10 gets 20.
      n_ptr->set_local_rotation(p.angle - frame->angle);
    } else {
      n_ptr = &ui::Box(box, p.name, {{0.5f, 0.5f}, (p.centre - mid) * scale, p.size * scale});
      n_ptr->set_local_rotation(p.angle);
    }
    tv::Node& n = *n_ptr;
    // The first frame wins. The pointer into parts holds because the vector no longer changes.
    if (p.frame && !frame_node) {
      frame = &p;
      frame_node = &n;
    }
    tv::ImageWidget& image = ui::AddImage(n, p.sprite);
    if (p.head)
      out.Head = &image;
    else if (p.body)
      out.Body.push_back(&image);
    else
      out.Scooter.push_back(&image);
    // The torso is in Body as well, and the frame in Scooter, so code walking those lists meets
    // them too.
    if (p.torso) out.Torso = &image;
    if (p.frame) out.Frame = &image;
  }
  // The same centre and scale as the images, so places and pictures share one coordinate space.
  for (const PreviewPlace& a : accessories)
    out.Accessories.push_back({(a.centre - mid) * scale, a.size * scale, a.angle});
  return out;
}

// Returns one place for each measured accessory, in catalogue order; if the head or its size is
// missing, they keep their default values.
std::vector<PreviewPlace> AccessoriesOnHead(tv::Engine& engine, float head_side, tv::Graphics* graphics) {
  // The whole rider laid out off-line, then each accessory measured from the head.
  tv::Node box(engine, "AvatarLayout");
  box.add<tv::RectTransform>();
  // The box size cancels out, since the result is rescaled by the head's side below.
  RiderPreview preview = BuildRiderPreview(box, {1000, 1000}, graphics, {.accessories = true});
  std::vector<PreviewPlace> out(preview.Accessories.size());
  if (!preview.Head) return out;
  const tv::Node& head = preview.Head->node();
  const auto* rect = head.get<tv::RectTransform>();
  if (!rect) return out;
  const tv::Vec2 size = rect->size_delta();
  const float larger = std::max(size.x, size.y);
  if (!(larger > 0)) return out;
  // A head laid out 250 large for a head_side of 100 gives 0.4, so an offset of 50 becomes 20.
  const float k = head_side / larger;
  const float turn = head.local_rotation();
  for (size_t i = 0; i < out.size(); ++i) {
    const PreviewPlace& a = preview.Accessories[i];
    // The offset is turned back by the head's rotation, making the place relative to an upright
    // head: an accessory at 30 degrees on a head at 10 ends at 20.
    out[i] = {tv::rotate(a.centre - rect->anchored_position(), -turn) * k, a.size * k, a.angle - turn};
  }
  return out;
}

}  // namespace tolvane
