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

// Where a picture sits in the preview box: its centre from the box's centre, size and turn.
struct PreviewPlace {
  tv::Vec2 centre, size;
  float angle = 0;  // degrees, counter-clockwise
};

struct RiderPreview {
  tv::ImageWidget* Head = nullptr;        // named "HeadPreview"
  tv::ImageWidget* Torso = nullptr;       // named "CharacterPreview"
  tv::ImageWidget* Frame = nullptr;       // the scooter's frame, named "ScooterPreview"
  std::vector<tv::ImageWidget*> Body;     // the pictures in the rider's colour (the head aside)
  std::vector<tv::ImageWidget*> Scooter;  // the pictures in the scooter's colour
  // With accessories asked for: where each accessory of the catalogue would sit, by index, as the
  // level puts it on the rider.
  std::vector<PreviewPlace> Accessories;
};

struct RiderPreviewOptions {
  // Leaves room in the box for every accessory and works out their places.
  bool accessories = false;
  // The handle as a child of the frame's picture, named "ScooterHandle" (else a sibling "Handle").
  bool handle_under_frame = false;
};

// Adds the pictures under `box` (an interface node of size `box_size`), fitted into it and drawn
// in the level's order. `graphics` gives the size of pictures sized by their own (may be null).
RiderPreview BuildRiderPreview(tv::Node& box, tv::Vec2 box_size, tv::Graphics* graphics,
                               RiderPreviewOptions options = {});

// Where each accessory of the catalogue sits on the rider's head, by index, as the level puts it,
// for a picture of the head alone whose larger side is `head_side`: centre from the head's centre,
// size and turn (the head upright).
std::vector<PreviewPlace> AccessoriesOnHead(tv::Engine& engine, float head_side, tv::Graphics* graphics);

}  // namespace tolvane
