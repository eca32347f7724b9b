#pragma once
// The engine's calls that only its own parts make, for the engine's tests and benchmarks: taking a
// node or component down at once, outside the end-of-frame destroys. Game code never includes it.
#include "platform/engine.h"

#ifdef TOLVANE_GAME_CODE
#error "platform/engine_internal.h is for the engine and its tests; game code uses Engine::destroy"
#endif

namespace tv {

struct EngineInternals {
  static void destroy_now(Engine& engine, Node& node) { engine.destroy_now(node); }
  static void destroy_now(Engine& engine, Component& component) { engine.destroy_now(component); }
};

}  // namespace tv
