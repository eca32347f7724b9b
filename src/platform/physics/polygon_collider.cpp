/*
 * Keeps a collider's outline in three forms: the paths as given, the convex pieces of each path,
 * and one flat list of all those pieces, which build_shapes hands on with the offset added. The
 * first two lists run in parallel, so every edit changes both, then refreshes the flat list and
 * calls shapes_changed last, when all three agree.
 */
#include "platform/physics/polygon_collider.h"

#include "platform/geometry/polygon.h"
#include "platform/log.h"

namespace tv {

// An index out of range gives a shared empty path rather than an error. The reference points into
// the stored paths, so it must not be kept across an edit.
const std::vector<Vec2>& PolygonCollider::path(int index) const {
  static const std::vector<Vec2> kEmpty;
  return index >= 0 && index < path_count() ? paths_[index] : kEmpty;
}

namespace {
bool all_finite(const std::vector<Vec2>& points) {
  for (Vec2 p : points)
    if (!is_finite(p)) return false;
  return true;
}
}  // namespace

// Every check runs before anything is stored, so a refusal leaves the collider untouched. With two
// paths, index 2 appends and index 3 is refused.
bool PolygonCollider::set_path(int index, std::vector<Vec2> points) {
  if (index < 0 || index > path_count()) {
    warningf("PolygonCollider on {}: refused path {} (it has {} paths)", node().name(), index, path_count());
    return false;
  }
  if (!all_finite(points)) {
    warningf("PolygonCollider on {}: refused path {}: a point is not finite", node().name(), index);
    return false;
  }
  auto pieces = decompose_polygon(points);
  if (pieces.empty()) {
    warningf(
        "PolygonCollider on {}: refused path {}: nothing is left once repeated points and "
        "zero-length segments are dropped",
        node().name(), index);
    return false;
  }
  if (index == path_count()) {
    paths_.push_back(std::move(points));
    path_pieces_.push_back(std::move(pieces));
  } else {
    paths_[index] = std::move(points);
    path_pieces_[index] = std::move(pieces);
  }
  rebuild_pieces();
  shapes_changed();
  return true;
}

// The old paths go first, even if every new one is refused. Later paths close the gap left by a
// refused one: if path 1 of three is refused, path 2 is stored at index 1, while the warning gives
// the index in the argument.
bool PolygonCollider::set_paths(std::vector<std::vector<Vec2>> paths) {
  bool all = true;
  paths_.clear();
  path_pieces_.clear();
  for (size_t i = 0; i < paths.size(); ++i) {
    std::vector<std::vector<Vec2>> pieces;
    if (all_finite(paths[i])) pieces = decompose_polygon(paths[i]);
    if (pieces.empty()) {
      warningf(
          "PolygonCollider on {}: refused path {}: a point is not finite or nothing is left once "
          "repeated points and zero-length segments are dropped",
          node().name(), i);
      all = false;
      continue;
    }
    paths_.push_back(std::move(paths[i]));
    path_pieces_.push_back(std::move(pieces));
  }
  rebuild_pieces();
  shapes_changed();
  return all;
}

void PolygonCollider::clear_paths() {
  paths_.clear();
  path_pieces_.clear();
  pieces_.clear();
  shapes_changed();
}

void PolygonCollider::rebuild_pieces() {
  pieces_.clear();
  for (const auto& list : path_pieces_)
    for (const auto& piece : list) pieces_.push_back(piece);
}

void PolygonCollider::build_shapes(ShapeBuilder& builder) const {
  // Fixed room for one piece, so no piece may have more than kMaxPieceVertices corners.
  Vec2 moved[kMaxPieceVertices];
  for (const auto& piece : pieces_) {
    int n = static_cast<int>(piece.size());
    for (int i = 0; i < n; ++i) moved[i] = piece[i] + offset();
    builder.polygon(moved, n);
  }
}

}  // namespace tv
