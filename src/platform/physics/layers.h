#pragma once
// The 32 physics layers: one table of names for the whole program. A node's layer is the number
// node.layer(); colliders take the layer of their own node. The engine names its built-in layers;
// the game names its own at start-up.
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tv {

constexpr int kLayerCount = 32;

// The engine's built-in layers.
enum Layer : int {
  kLayerDefault = 0,
  kLayerTransparentFX = 1,
  kLayerIgnoreRaycast = 2,
  kLayerWater = 4,
  kLayerUI = 5,
};

using LayerMask = std::uint32_t;
constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
// What a ray meets when no mask is given: every layer except "Ignore Raycast".
constexpr LayerMask kDefaultRaycastLayers = kAllLayers & ~(1u << kLayerIgnoreRaycast);

// Names a layer that is not built in (an empty name unnames it). Built-in and out-of-range numbers
// are refused with a warning; so is a name another layer already has.
void set_layer_name(int layer, std::string_view name);
// The layer number of a name, or -1 when no layer has that name.
int layer_by_name(std::string_view name);
// The name of a layer number; empty for unnamed or out-of-range numbers.
std::string_view layer_name(int layer);
// A mask with the bits of the named layers; unknown names add nothing (one warning each).
LayerMask layer_mask(std::initializer_list<std::string_view> names);
constexpr LayerMask layer_bit(int layer) {
  return layer >= 0 && layer < kLayerCount ? 1u << layer : 0u;
}

}  // namespace tv
