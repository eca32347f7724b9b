#pragma once
// A screen group (canvas): the root of an interface tree, laid out in interface units of a
// reference resolution and scaled to the output. Groups are drawn over the world in sort order;
// groups with equal order keep the order in which they were enabled.
#include "platform/component.h"
#include "platform/math.h"
#include "platform/node.h"
#include "platform/ui/rect_transform.h"

namespace tv {

class ScreenGroup : public Component {
 public:
  Vec2 reference_resolution{1920, 1080};
  // How the reference is scaled to the output. Match: by `match`, 0 with the output width, 1 with
  // its height, between blends the two (logarithmically). Expand: as large as the whole reference
  // still fits, so the group is at least the reference in both directions and a layout made for it
  // fits any window shape (the extra room goes to the edges' anchors).
  enum class ScaleMode { Match, Expand };
  ScaleMode scale_mode = ScaleMode::Match;
  float match = 0.0f;
  int sort_order = 0;
  // Whether presses can land on this group's elements.
  bool receives_input = true;

  // Output pixels per interface unit.
  float scale() const;
  // The group's size in interface units: the output size divided by the scale.
  Vec2 size() const;
  Rectangle rect() const { return {{0, 0}, size()}; }
  // Group units (origin lower-left, y up) to output pixels (origin top-left, y down).
  Affine to_pixels() const;
  Vec2 output_size() const;

  // Real time at which the group was last shown.
  double shown_at() const { return shown_at_; }

  void on_enable() override;
  void on_disable() override;

 private:
  double shown_at_ = -1;
};

}  // namespace tv
