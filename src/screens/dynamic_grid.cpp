/*
 * Fits a grid's cells to its visible area, then scrolls the content by rewriting its top and
 * bottom offsets. on_start looks up the components and starts Setup, which computes the cells at
 * the end of the frame and then calls StartCentring; later showings get there through on_enable.
 * The routine started there turns the game manager's data and the current pitch into edges, and
 * HoldWhileOpening applies them until the screen's opening animation has run.
 */
#include "screens/dynamic_grid.h"

#include <algorithm>
#include <cmath>

#include "hub/game_manager.h"
#include "levels/levels_manager.h"
#include "online/leaderboard.h"
#include "platform/node.h"
#include "platform/ui/animator.h"
#include "platform/ui/grid_layout.h"
#include "platform/ui/rect_transform.h"

namespace tolvane {

namespace {

// How far a block of `lines` lines, one every `pitch` units with `spacing` between them and
// `padding` around them, can scroll in a view `view` units tall; never less than nothing.
float ScrollRange(float lines, float pitch, float spacing, float padding, float view) {
  return std::max(0.0f, lines * pitch - spacing + padding - view);
}

// The offsets stay `range` apart, so scrolling never changes the content's height. With a range of
// 600, a top of 150 gives {150, -450}, and a top of 700 is cut to {600, 0}.
DynamicGrid::Edges Scrolled(float top, float range) {
  top = std::clamp(top, 0.0f, range);
  return {top, top - range};
}

}  // namespace

DynamicGrid::Edges DynamicGrid::LevelListEdges(int current_level, int levels, float columns,
                                               float view_height, float pitch, float spacing, float padding) {
  // The negated tests turn away NaN as well as zero and negative values.
  if (!(columns > 0) || !(pitch > 0)) return {};
  // Levels count from 0 and rows from 1: in 4 columns, level 9 is in row ceil(10 / 4) = 3. At a
  // pitch of 100 it scrolls by 150, which leaves half of row 2 showing above it.
  const float row = std::ceil((static_cast<float>(current_level) + 1) / columns);
  const float last_row = std::ceil(static_cast<float>(levels) / columns);
  const float range = ScrollRange(last_row, pitch, spacing, padding, view_height);
  // Tested before the end of the list, so that in a list of three rows or fewer the first row
  // still shows the top.
  if (row <= 1) return Scrolled(0, range);
  if (row > last_row - 3) return Scrolled(range, range);
  return Scrolled(pitch * (row - 1.5f), range);
}

DynamicGrid::Edges DynamicGrid::LeaderboardEdges(int position, int count, float view_height, float pitch,
                                                 float spacing, float padding) {
  if (!(pitch > 0)) return {};
  const float range = ScrollRange(static_cast<float>(count), pitch, spacing, padding, view_height);
  // No player row (-1) counts as the first and shows the top. Further down, three rows stay above
  // the player's: position 7 at a pitch of 110 scrolls by 440.
  const int p = std::max(position, 0);
  if (p <= 3) return Scrolled(0, range);
  if (p == count - 1) return Scrolled(range, range);
  return Scrolled(pitch * static_cast<float>(p - 3), range);
}

void DynamicGrid::on_start() {
  if (SetupDone) return;
  SetupDone = true;
  _gm = node().get_in_parent<GameManager>();
  if (!_gm) _gm = GameManager::gm;
  rect = node().get<tv::RectTransform>();
  grid = node().get<tv::GridLayout>();
  start_routine(Setup());
}

void DynamicGrid::on_enable() {
  // Before on_start there is no grid to measure; Setup does the first centring itself.
  if (SetupDone) StartCentring();
}

float DynamicGrid::pitch() const {
  // Without a grid the pitch is 0, which the edge functions answer with zero offsets.
  return grid ? (Vertical ? grid->cell_size.y + grid->spacing.y : grid->cell_size.x + grid->spacing.x) : 0;
}

tv::Routine DynamicGrid::Setup() {
  co_await tv::end_of_frame();
  if (!rect || !grid) co_return;
  const tv::Vec2 size = rect->size();
  tv::Vec2 cell{size.x / cols - static_cast<float>(spacecol), size.y / rows - static_cast<float>(spacerow)};
  grid->spacing = {static_cast<float>(spacecol), static_cast<float>(spacerow)};
  int n = 0;
  // Children already being destroyed would otherwise add empty lines to the block.
  for (const auto& child : node().children()) n += !child->destroying();
  if (ChangeSize) {
    // Sized to hold every entry exactly, the spacing included, so that the last line can be
    // scrolled wholly into view; it grows from its top (or left) edge, whatever its pivot.
    if (Vertical) {
      // Shares two spacings among the visible rows: 560 units, 5.3 rows and a spacing of 10 give
      // 95.7 + 3.8, about 99.4 per cell.
      cell.y += 2.0f * static_cast<float>(spacerow) / rows;
      const float lines = std::ceil(static_cast<float>(n) / cols);
      const float block =
          (lines > 0 ? lines * (cell.y + static_cast<float>(spacerow)) - static_cast<float>(spacerow) : 0) +
          grid->padding.top + grid->padding.bottom;
      const tv::Vec2 low = rect->offset_min();
      rect->set_offset_min({low.x, low.y - (block - size.y)});
    } else {
      cell.x += 2.0f * static_cast<float>(spacecol) / cols;
      const float lines = std::ceil(static_cast<float>(n) / rows);
      const float block =
          (lines > 0 ? lines * (cell.x + static_cast<float>(spacecol)) - static_cast<float>(spacecol) : 0) +
          grid->padding.left + grid->padding.right;
      const tv::Vec2 high = rect->offset_max();
      rect->set_offset_max({high.x + (block - size.x), high.y});
    }
  }
  // Must precede StartCentring, whose routines read the pitch from the grid.
  grid->cell_size = cell;
  StartCentring();
}

void DynamicGrid::StartCentring() {
  // If the list was hidden before Setup finished, the next on_enable does the centring.
  if (!node().active_in_hierarchy()) return;
  if (Center == "levels")
    start_routine(CenterLevels());
  else if (Center == "leaderboard")
    start_routine(CenterLeaderboard());
}

void DynamicGrid::SetEdges(Edges edges) {
  if (!rect) return;
  rect->set_offset_max({0, edges.top});
  rect->set_offset_min({0, edges.bottom});
}

namespace {

float ViewHeight(const tv::Node& content) {
  const tv::Node* view = content.parent();
  auto* r = view ? view->get<tv::RectTransform>() : nullptr;
  return r ? r->size().y : 0;
}

tv::Animator* AnimatorOf(tv::Node* screen) {
  return screen ? screen->get<tv::Animator>() : nullptr;
}

}  // namespace

tv::Routine DynamicGrid::CenterLevels() {
  if (!_gm || !grid) co_return;
  const int levels = _gm->_lms ? static_cast<int>(_gm->_lms->AllLevels.size()) : _gm->LevelCount();
  Edges edges = LevelListEdges(_gm->CurrentLevel, levels, cols, ViewHeight(node()), pitch(), grid->spacing.y,
                               grid->padding.top + grid->padding.bottom);
  co_await HoldWhileOpening(AnimatorOf(_gm->LevelMenuCanvas), "OpenLevelsMenu", edges);
}

tv::Routine DynamicGrid::CenterLeaderboard() {
  // The leaderboard makes its rows in the frame in which the results open.
  co_await tv::end_of_frame();
  if (!_gm || !grid) co_return;
  int position = -1, count = 0;
  if (_gm->_lb) {
    const auto& players = _gm->_lb->AllPlayers;
    count = static_cast<int>(players.size());
    // Stays at -1 when no row is the local player's.
    for (int i = 0; i < count; ++i)
      if (players[static_cast<size_t>(i)].LocalPlayer) position = i;
  }
  Edges edges = LeaderboardEdges(position, count, ViewHeight(node()), pitch(), grid->spacing.y,
                                 grid->padding.top + grid->padding.bottom);
  co_await HoldWhileOpening(AnimatorOf(_gm->CompletedCanvas), "OpenFinish", edges);
}

tv::Routine DynamicGrid::HoldWhileOpening(tv::Animator* screen, std::string state, Edges edges) {
  // Looked up first because waiting for a state the front layer lacks would not end while the
  // screen exists.
  const tv::AnimatorController* controller = screen ? screen->controller() : nullptr;
  // A screen without that opening shows the list placed at once.
  if (!controller || controller->layers.empty() || controller->layers.front().state_index(state) < 0) {
    SetEdges(edges);
    co_return;
  }
  // The screen can be destroyed between frames; the weak reference then ends both the wait and the
  // loop.
  tv::Weak<tv::Animator> watched(screen);
  const std::string* name = &state;
  auto in_state = [&watched, name] { return !watched || watched->current_state_name() == *name; };
  // The flag may not have taken effect yet, and the time of the state before the opening could end
  // the loop below at once.
  co_await tv::wait_until(in_state);
  while (watched && watched->normalized_time() <= 1) {
    SetEdges(edges);
    co_await tv::next_frame();
  }
  SetEdges(edges);
}

}  // namespace tolvane
