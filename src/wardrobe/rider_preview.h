#pragma once
// The rider on the scooter as interface pictures, posed as the rider template stands in a level,
// so that a preview shows the rider the level will: arms, legs and head on the scooter.
#include <vector>

#include "game/node_path.h"
#include "platform/math.h"

namespace tv {
class Graphics;
class ImageWidget;
class Node;
}  // namespace tv

namespace tolvane {

// The pictures the character creator finds by name.
namespace preview_parts {
inline constexpr NodeName HeadPreview{"HeadPreview"}, CharacterPreview{"CharacterPreview"};
inline constexpr NodeName ScooterPreview{"ScooterPreview"};
}  // namespace preview_parts

struct RiderPreview {
  tv::ImageWidget* Head = nullptr;   // named "HeadPreview"
  tv::ImageWidget* Torso = nullptr;  // named "CharacterPreview"
  tv::ImageWidget* Frame = nullptr;  // the scooter's frame, named "ScooterPreview"
  std::vector<tv::ImageWidget*> Body;     // the pictures in the rider's colour (the head aside)
  std::vector<tv::ImageWidget*> Scooter;  // the pictures in the scooter's colour
};

// Adds the pictures under `box` (an interface node of size `box_size`), fitted into it and drawn
// in the level's order. `graphics` gives the size of pictures sized by their own (may be null).
RiderPreview BuildRiderPreview(tv::Node& box, tv::Vec2 box_size, tv::Graphics* graphics);

}  // namespace tolvane
