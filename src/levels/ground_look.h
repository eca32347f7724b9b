#pragma once
// The drawn look of a level's ground pieces: the fill and outline, a lit lip along the surfaces
// the rider meets, and a texture in the piece's own material (pebbles in earth, stones and cracks
// in rock). Only the look: the collider keeps the piece's own outline.
#include <cstddef>
#include <vector>

#include "levels/level_file.h"
#include "platform/math.h"

namespace tv {
class Node;
}

namespace tolvane {

// The outline drawn for a piece. A piece that reaches the play area's lower edge is ground that
// goes on down: its lowest points are taken down to `floor`, so that a camera following a fall
// never sees the sky beneath it. Other pieces (ledges, rocks) keep their outline.
std::vector<tv::Vec2> GroundDrawnOutline(const std::vector<tv::Vec2>& points, float play_area_bottom,
                                         float floor);

// Grey pieces are rock; any other colour is earth.
bool GroundIsRock(const tv::Color& fill);

// Adds the renderers of piece `index` to `node` (the piece's own node, in world space). Pieces
// later in the file are drawn over earlier ones, texture and all.
void DressGroundPiece(tv::Node& node, const GroundPiece& piece, std::size_t index,
                      const LevelRect& play_area);

}  // namespace tolvane
