#pragma once
// What a scene built ahead (not yet live) will draw in its first frame, so that its pictures can be
// rasterised while something else is on screen.
#include <string>
#include <vector>

#include "platform/math.h"

namespace tv {

class Graphics;
class Node;
class Scene;

struct SpriteToPrepare {
  std::string name;
  float width = 0, height = 0;  // pixels, as the first frame will ask for them
  Color tint;
};

// The sprites of the scene's world that its camera shows from where the scene was built, biggest
// first. The scene's own start-up logic may still move or zoom the camera: a guess that turns out
// wrong only costs the work, as a raster is only ever used for exactly the size it was made for.
std::vector<SpriteToPrepare> sprites_to_prepare(Graphics& graphics, const Scene& scene);

// The images of an interface screen that is hidden now and about to be shown (laid out in its
// screen group as the interface module will lay it out), biggest first. Its parts that stay hidden
// are left out.
std::vector<SpriteToPrepare> screen_sprites_to_prepare(Graphics& graphics, const Node& screen);

}  // namespace tv
