#pragma once
// The look of a marked area of a level (the slow-motion zones, the start where no line may be
// drawn): a soft tinted area with rounded corners whose edge fades out, a light rim and a badge
// that says what the area does.
#include <string_view>

#include "platform/math.h"

namespace tv {
class Node;
}

namespace tolvane {

struct ZoneLook {
  tv::Color tint;             // of the area, at its fullest (the middle)
  tv::Color rim;              // the thin line round it; alpha 0 for none
  std::string_view badge;     // sprite shown in the area's top corner or middle; empty for none
  float badge_side = 1.1f;    // world units
  bool badge_centred = true;  // top middle, else top left
  std::string_view sorting_layer;
  int order = 0;  // the area takes this order and the next nine, the badge the one after
};

// Adds the look as children of `zone`, around its origin: the area spans `size` in world units.
void AddZoneLook(tv::Node& zone, tv::Vec2 centre, tv::Vec2 size, const ZoneLook& look);

}  // namespace tolvane
