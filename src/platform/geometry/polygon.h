#pragma once
// Simple polygons: their area, cleaning, ear clipping into triangles (the filled polygons that are
// drawn) and the convex pieces that Box2D can collide with (the physics). One ear clipper serves
// both. A collider's path itself stays what the game computes with; the pieces only exist for the
// physics.
#include <span>
#include <vector>

#include "platform/math.h"

namespace tv {

// Box2D's limit on the vertices of one convex polygon (b2_maxPolygonVertices).
constexpr int kMaxPieceVertices = 8;

// Twice the signed area; positive for counter-clockwise paths.
float signed_area2(std::span<const Vec2> path);
// Every corner turns left (or goes straight).
bool is_convex_ccw(std::span<const Vec2> path);

// Triangles as index triples into `points`, counter-clockwise. Repeated and collinear points are
// fine; a self-crossing outline still gives triangles (not a faithful fill) rather than none.
std::vector<int> triangulate(const std::vector<Vec2>& points);

// The path without repeated points, zero-length segments, straight-through and spike corners,
// turned counter-clockwise. Empty when fewer than three corners or no area are left.
std::vector<Vec2> clean_path(std::span<const Vec2> path);

// Convex counter-clockwise pieces of at most kMaxPieceVertices corners that together cover the
// path. The outline of a drawn line (2N corners, corner i across the line from corner 2N-1-i at the
// line's width) is cut along those rungs and merged along its length, in linear time;
// around turns sharper than the line is wide, where such an outline crosses itself, the hull of
// that segment's quadrilateral covers it, so a line never has a gap. Any other path: ear clipping
// into triangles (a spatial grid keeps the ear tests local), then triangles merged across their
// shared diagonals while the result stays convex (Hertel-Mehlhorn); a path that crosses itself still
// gives pieces, forced where no proper ear is left. Empty when the cleaned path is empty.
std::vector<std::vector<Vec2>> decompose_polygon(std::span<const Vec2> path);

}  // namespace tv
