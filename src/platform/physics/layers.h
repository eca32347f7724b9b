#pragma once
// The 32 physics layers: one table of names, shared by the whole game. A node's layer is the
// number node.layer(); colliders take the layer of their own node.
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tv {

constexpr int kLayerCount = 32;

// Numbers of the layers that the engine and the game name.
enum Layer : int {
  kLayerDefault = 0,
  kLayerTransparentFX = 1,
  kLayerIgnoreRaycast = 2,
  kLayerWater = 4,
  kLayerUI = 5,
  kLayerPlayer = 8,
  kLayerRagdoll = 9,
  kLayerCollidable = 10,
  kLayerSpikesBall = 11,
  kLayerLine = 13,  // drawn lines
};

using LayerMask = std::uint32_t;
constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
// What a ray meets when no mask is given: every layer except "Ignore Raycast".
constexpr LayerMask kDefaultRaycastLayers = kAllLayers & ~(1u << kLayerIgnoreRaycast);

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
