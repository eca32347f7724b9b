/*
 * Layer names that already match are left alone, so a repeated call rewrites none of them, while
 * the sorting order is handed over each time.
 */
#include "game/layers.h"

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/render/graphics.h"

namespace tolvane {

void UseGameLayers(tv::Engine& engine) {
  for (const GameLayerName& l : kGameLayerNames)
    if (tv::layer_name(l.layer) != l.name) tv::set_layer_name(l.layer, l.name);
  if (auto* graphics = engine.module<tv::Graphics>())
    graphics->set_sorting_layers(std::vector<std::string>(sorting::kOrder.begin(), sorting::kOrder.end()));
}

}  // namespace tolvane
