/*
 * Keeps one program-wide table of layer names: set_layer_name checks and writes it, and the
 * lookups scan it, so a non-empty name belongs to one layer at most.
 */
#include "platform/physics/layers.h"

#include <array>
#include <string>

#include "platform/log.h"

namespace tv {

namespace {
bool built_in(int layer) {
  return layer == kLayerDefault || layer == kLayerTransparentFX || layer == kLayerIgnoreRaycast ||
         layer == kLayerWater || layer == kLayerUI;
}

// Like a project setting, the names are one table for every engine in the program.
std::array<std::string, kLayerCount>& names() {
  static std::array<std::string, kLayerCount> table = [] {
    std::array<std::string, kLayerCount> t{};
    t[kLayerDefault] = "Default";
    t[kLayerTransparentFX] = "TransparentFX";
    t[kLayerIgnoreRaycast] = "Ignore Raycast";
    t[kLayerWater] = "Water";
    t[kLayerUI] = "UI";
    return t;
  }();
  return table;
}
}  // namespace

void set_layer_name(int layer, std::string_view name) {
  if (layer < 0 || layer >= kLayerCount || built_in(layer)) {
    warningf("Physics layer {} cannot be named \"{}\"", layer, name);
    return;
  }
  // An empty name finds -1 here and so passes, which is how a layer gets unnamed.
  if (int other = layer_by_name(name); other >= 0 && other != layer) {
    warningf("Physics layer {} cannot be named \"{}\": layer {} has that name", layer, name, other);
    return;
  }
  names()[layer] = name;
}

int layer_by_name(std::string_view name) {
  // Unnamed layers hold empty strings, so without this an empty name would match the first of
  // them, layer 3 at start-up.
  if (name.empty()) return -1;
  const auto& t = names();
  for (int i = 0; i < kLayerCount; ++i)
    if (t[i] == name) return i;
  return -1;
}

std::string_view layer_name(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  // The view points into the table, so it holds only until this layer is renamed.
  return names()[layer];
}

// For example, "Default" and "Water" set bits 0 and 4, giving 17.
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
