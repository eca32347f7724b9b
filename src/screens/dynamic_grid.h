#pragma once
// Sizes the cells of a scrolling list to its visible area and, each time the list's screen opens,
// scrolls it so that the entry that matters is in view: the current level's row in the level list,
// the player's own row in the results' leaderboard. It sits on the list's content node (the parent
// of the entries, laid out by a grid layout), which fills the scroll view's viewport.
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/routine.h"

namespace tv {
class Animator;
class GridLayout;
class RectTransform;
}  // namespace tv

namespace tolvane {

class GameManager;

class DynamicGrid : public tv::Component {
 public:
  GameManager* _gm = nullptr;
  // Columns and rows visible across and down the list's area.
  float cols = 1;
  float rows = 1;
  // Space between columns and between rows, in interface units.
  int spacecol = 0;
  int spacerow = 0;
  // Also resize the content to hold all entries.
  bool ChangeSize = true;
  bool Vertical = true;
  bool SetupDone = false;
  tv::RectTransform* rect = nullptr;
  tv::GridLayout* grid = nullptr;
  // What to bring into view: "levels", "leaderboard", or anything else for nothing.
  std::string Center;

  // Edge offsets of the content (upper-right y, lower-left y) that scroll the list.
  struct Edges {
    float top = 0;
    float bottom = 0;
  };
  // The level list with `levels` entries in `columns`, in a view `view_height` units tall, a row
  // every `pitch` units (cell height and row spacing), `spacing` after every row but the last and
  // `padding` above and below the rows together.
  static Edges LevelListEdges(int current_level, int levels, float columns, float view_height, float pitch,
                              float spacing = 0, float padding = 0);
  // The leaderboard of `count` rows with the player's row at `position` (-1: none).
  static Edges LeaderboardEdges(int position, int count, float view_height, float pitch, float spacing = 0,
                                float padding = 0);

  void on_start() override;
  void on_enable() override;

 private:
  tv::Routine Setup();
  tv::Routine CenterLevels();
  tv::Routine CenterLeaderboard();
  // Holds the content at `edges` while the screen's opening state plays, and once after.
  tv::Routine HoldWhileOpening(tv::Animator* screen, std::string state, Edges edges);
  void StartCentring();
  void SetEdges(Edges edges);
  float pitch() const;
};

}  // namespace tolvane
