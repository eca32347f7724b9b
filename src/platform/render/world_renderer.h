#pragma once
// What every world renderer shares: a sorting layer by name and an order in it. The drawing
// module draws the main camera's renderers by layer (in the order of its table), then by order,
// then farther (higher z) first.
#include <string>

#include "platform/component.h"

namespace tv {

class Graphics;
class Camera;

class WorldRenderer : public Component {
 public:
  std::string sorting_layer = "Default";
  int order_in_layer = 0;

  // Draws through the module's primitives; called only while a frame is being drawn.
  virtual void draw(Graphics& graphics, const Camera& camera) = 0;

  // Enabled renderers are known to the drawing module (if the engine has one).
  void on_enable() final;
  void on_disable() final;

 private:
  friend class Graphics;
  int slot_ = -1;
  unsigned serial_ = 0;
};

}  // namespace tv
