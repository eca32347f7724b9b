#include "platform/physics/layers.h"

#include <array>

#include "platform/log.h"

namespace tv {

namespace {
constexpr std::array<std::string_view, kLayerCount> kLayerNames = [] {
  std::array<std::string_view, kLayerCount> names{};
  names[kLayerDefault] = "Default";
  names[kLayerTransparentFX] = "TransparentFX";
  names[kLayerIgnoreRaycast] = "Ignore Raycast";
  names[kLayerWater] = "Water";
  names[kLayerUI] = "UI";
  names[kLayerPlayer] = "Player";
  names[kLayerRagdoll] = "Ragdoll";
  names[kLayerCollidable] = "Collidable";
  names[kLayerSpikesBall] = "SpikesBall";
  names[kLayerLine] = "Line";
  return names;
}();
}  // namespace

int layer_by_name(std::string_view name) {
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (kLayerNames[i] == name) return i;
  return -1;
}

std::string_view layer_name(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return kLayerNames[layer];
}

LayerMask layer_mask(std::initializer_list<std::string_view> names) {
  LayerMask mask = 0;
  for (std::string_view name : names) {
    int layer = layer_by_name(name);
    if (layer < 0)
      warningf("No physics layer is named \"{}\"", name);
    else
      mask |= 1u << layer;
  }
  return mask;
}

}  // namespace tv
