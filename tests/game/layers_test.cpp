// The game's layer names reach the engine wherever the game's engine is made: the physics layers by
// name and the order in which the sorting layers are drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenes.h"
#include "game/layers.h"
#include "platform/render/graphics.h"
#include "support/headless.h"

namespace tolvane {
namespace {

TEST(GameLayers, TheGamesEngineKnowsItsPhysicsAndSortingLayers) {
  tvtest::Headless h;
  tv::Engine& e = h.engine();
  add_modules(e);
  for (const GameLayerName& l : kGameLayerNames) {
    EXPECT_EQ(tv::layer_by_name(l.name), l.layer) << l.name;
    EXPECT_EQ(tv::layer_name(l.layer), l.name);
  }
  EXPECT_EQ(tv::layer_by_name("Ignore Raycast"), tv::kLayerIgnoreRaycast) << "the engine's own stay";
  EXPECT_EQ(tv::layer_mask({"Player", "Line"}), tv::layer_bit(kLayerPlayer) | tv::layer_bit(kLayerLine));

  tv::Graphics* g = e.module<tv::Graphics>();
  ASSERT_NE(g, nullptr);
  const std::vector<std::string> order(sorting::kOrder.begin(), sorting::kOrder.end());
  EXPECT_EQ(g->sorting_layers(), order);
  // Drawn lines over the ground, the rider over the lines, effects over everything.
  EXPECT_LT(g->sorting_layer_index(sorting::Background), g->sorting_layer_index(sorting::Ground));
  EXPECT_LT(g->sorting_layer_index(sorting::Ground), g->sorting_layer_index(sorting::Lines));
  EXPECT_LT(g->sorting_layer_index(sorting::Lines), g->sorting_layer_index(sorting::Player));
  EXPECT_LT(g->sorting_layer_index(sorting::Player), g->sorting_layer_index(sorting::Accessories));
  EXPECT_EQ(g->sorting_layer_index(sorting::Effects), static_cast<int>(order.size()) - 1);
}

TEST(GameLayers, AnEngineWithoutTheGameKnowsOnlyItsOwnSortingLayer) {
  tvtest::Headless h;
  auto& g = h.engine().add_module<tv::Graphics>(h.engine());
  EXPECT_EQ(g.sorting_layers(), std::vector<std::string>{"Default"});
  UseGameLayers(h.engine());
  EXPECT_EQ(g.sorting_layer_index(sorting::Lines), 3);
}

}  // namespace
}  // namespace tolvane
