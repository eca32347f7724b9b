#pragma once
// A figure of loose limbs standing in a level, held up by its head until a scripted event of the
// last level lets it go (the head's body is frozen in place; TheFinalLevel frees it).
//
// How to place, in a level file's "objects" (world units, degrees):
//   {"type": "ragdoll", "position": [3, 0]}
//   position  where the figure's feet stand
//   name      the node's name, which the last level's events look for (default "Ragdoll")
//   color     tint of the figure's clothes (body, arms, legs), [r, g, b] or [r, g, b, a]
//             (default: untinted); the head keeps its own colours
//   scale     size of the figure, above 0 (default 1: about 1.9 units tall)
//   head      the head's sprite (default "Male")
//   hat       an accessory's sprite worn on the head, e.g. "beanie" (default: none)
//   hat_color tint of the hat (default: untinted)
// The figure's parts are the children rHead, rBody, rArm1, rArm2, rLeg1 and rLeg2, each with its
// own rigid body, on the layer of loose limbs.
#include <string>

namespace tolvane {

// The names of the figure's parts, head first.
inline constexpr const char* kRagdollParts[] = {"rHead", "rBody", "rArm1", "rArm2", "rLeg1", "rLeg2"};

}  // namespace tolvane
