/*
 * Registers a renderer with the drawing module while it is enabled; without that module both hooks
 * do nothing.
 */
#include "platform/render/world_renderer.h"

#include "platform/engine.h"
#include "platform/render/graphics.h"

namespace tv {

void WorldRenderer::on_enable() {
  if (Graphics* g = engine().module<Graphics>()) g->add_renderer(*this);
}

void WorldRenderer::on_disable() {
  if (Graphics* g = engine().module<Graphics>()) g->remove_renderer(*this);
}

}  // namespace tv
