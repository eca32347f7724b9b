/*
 * Holds the node names of the interface screens and the lookup paths made from them, all as
 * compile-time constants. A NodeName is one step, used to find a child directly under a known
 * node; a path chains several steps, starting from a child of the canvas. Because the paths are
 * composed from the NodeName constants, a changed name carries over into its paths, but a node
 * moved to another parent needs its paths changed by hand.
 */
#pragma once
// The nodes of the level's interface screens (screens/level_canvases.cpp builds them into the hub)
// that the hub, the in-level interface, the rider and the results find. They live on the floor
// because the hub finds its touch areas among them.
#include <string_view>

#include "game/node_path.h"
#include "game/ui_kit.h"

namespace tolvane {

namespace level_canvas {
using ui::names::TouchDetect;
// DrawingCanvas
inline constexpr NodeName Play{"Play"}, Clear{"Clear"}, Undo{"Undo"}, Redo{"Redo"};
// Drawing::RefreshButtonVisual looks each icon up by name beneath its own button, not through the
// paths below.
inline constexpr NodeName ClearIcon{"ClearIcon"}, UndoIcon{"UndoIcon"}, RedoIcon{"RedoIcon"};
// Drawing::on_create hides Material, Clear, Undo and Redo by the same names written as plain
// strings, so a rename here must be repeated there.
inline constexpr NodeName Material{"Material"}, MaterialText{"MaterialText"};
inline constexpr NodeName LevelNumber{"LevelNumber"}, DrawHint{"DrawHint"}, Label{"Label"}, Menu{"Menu"};
inline constexpr NodeName MenuButton{"MenuButton"};
// GameplayCanvas
inline constexpr NodeName Score{"Score"}, ScoreText{"ScoreText"}, Retry{"Retry"};
inline constexpr NodeName Dismount{"Dismount"}, RotateLeft{"RotateLeft"}, RotateRight{"RotateRight"};
inline constexpr NodeName Overlay{"Overlay"};  // greys a riding button out
// CompletedCanvas
inline constexpr NodeName LeftSide{"LeftSide"}, ScoreBlock{"ScoreBlock"}, StarsHolder{"StarsHolder"};
inline constexpr NodeName Star1{"Star1"}, Star2{"Star2"}, Star3{"Star3"};
inline constexpr NodeName Info{"Info"}, TimeText{"TimeText"}, Best{"Best"};
inline constexpr NodeName AccessoriesDrop{"AccessoriesDrop"}, Drop{"Drop"};
inline constexpr NodeName Collect{"Collect"}, CheckIcon{"CheckIcon"}, AdIcon{"AdIcon"};
inline constexpr NodeName RightSide{"RightSide"}, PlayersList{"PlayersList"}, Content{"Content"};
inline constexpr NodeName Rate{"Rate"}, Continue{"Continue"}, PlayIcon{"PlayIcon"};

// The paths looked up, from their canvas.
inline constexpr std::string_view PlayTouchDetect = NodePath<Play, TouchDetect>;
// The touch areas share the one name TouchDetect, so only the button's name in front tells them
// apart.
inline constexpr std::string_view ClearTouchDetect = NodePath<Clear, TouchDetect>;
inline constexpr std::string_view UndoTouchDetect = NodePath<Undo, TouchDetect>;
inline constexpr std::string_view RedoTouchDetect = NodePath<Redo, TouchDetect>;
inline constexpr std::string_view ClearIconPath = NodePath<Clear, ClearIcon>;
inline constexpr std::string_view UndoIconPath = NodePath<Undo, UndoIcon>;
inline constexpr std::string_view RedoIconPath = NodePath<Redo, RedoIcon>;
inline constexpr std::string_view MaterialTextPath = NodePath<Material, MaterialText>;
inline constexpr std::string_view LevelNumberLabel = NodePath<LevelNumber, Label>;
inline constexpr std::string_view ScoreTextPath = NodePath<Score, ScoreText>;
inline constexpr std::string_view RetryTouchDetect = NodePath<Retry, TouchDetect>;
inline constexpr std::string_view DismountTouchDetect = NodePath<Dismount, TouchDetect>;
inline constexpr std::string_view DismountOverlay = NodePath<Dismount, Overlay>;
inline constexpr std::string_view RotateLeftTouchDetect = NodePath<RotateLeft, TouchDetect>;
inline constexpr std::string_view RotateLeftOverlay = NodePath<RotateLeft, Overlay>;
inline constexpr std::string_view RotateRightTouchDetect = NodePath<RotateRight, TouchDetect>;
inline constexpr std::string_view RotateRightOverlay = NodePath<RotateRight, Overlay>;
inline constexpr std::string_view ResultsScoreBlock = NodePath<LeftSide, ScoreBlock>;
// Info, Best and the stars all sit inside ScoreBlock, so their paths repeat the steps of
// ResultsScoreBlock.
inline constexpr std::string_view ResultsInfo = NodePath<LeftSide, ScoreBlock, Info>;
inline constexpr std::string_view ResultsBest = NodePath<LeftSide, ScoreBlock, Best>;
inline constexpr std::string_view ResultsStar1 = NodePath<LeftSide, ScoreBlock, StarsHolder, Star1>;
inline constexpr std::string_view ResultsStar2 = NodePath<LeftSide, ScoreBlock, StarsHolder, Star2>;
inline constexpr std::string_view ResultsStar3 = NodePath<LeftSide, ScoreBlock, StarsHolder, Star3>;
// The node itself is named AccessoriesDrop. The paths to its drop, touch area and Collect button
// begin with the same two steps, so moving the block means changing all of them.
inline constexpr std::string_view Chest = NodePath<LeftSide, AccessoriesDrop>;
inline constexpr std::string_view ChestDrop = NodePath<LeftSide, AccessoriesDrop, Drop>;
// One of two touch areas in this block: this one is a direct child of AccessoriesDrop, the other
// sits under Collect.
inline constexpr std::string_view ChestTouchDetect = NodePath<LeftSide, AccessoriesDrop, TouchDetect>;
inline constexpr std::string_view CollectTouchDetect =
    NodePath<LeftSide, AccessoriesDrop, Collect, TouchDetect>;
// The name AdIcon serves two places, here under Collect and in ContinueAdIcon under Continue.
inline constexpr std::string_view CollectAdIcon = NodePath<LeftSide, AccessoriesDrop, Collect, AdIcon>;
inline constexpr std::string_view CollectCheckIcon = NodePath<LeftSide, AccessoriesDrop, Collect, CheckIcon>;
inline constexpr std::string_view PlayersListContent = NodePath<RightSide, PlayersList, Content>;
// Ends at the button's own node, as ContinueButton does, not at a TouchDetect child.
inline constexpr std::string_view RateButton = NodePath<RightSide, Rate>;
inline constexpr std::string_view ContinueButton = NodePath<RightSide, Continue>;
inline constexpr std::string_view ContinuePlayIcon = NodePath<RightSide, Continue, PlayIcon>;
inline constexpr std::string_view ContinueAdIcon = NodePath<RightSide, Continue, AdIcon>;
}  // namespace level_canvas

// The hub's screens that others fill: the panel of a simple screen, and the level list in the
// level menu's panel, which the level catalogue fills with its entries.
namespace hub_screens {
// Content is a separate constant from level_canvas::Content with the same text, so code that opens
// both namespaces with using directives has to qualify it.
inline constexpr NodeName Placeholder{"Placeholder"}, LevelsList{"LevelsList"}, Content{"Content"};
inline constexpr std::string_view LevelsListPath = NodePath<Placeholder, LevelsList>;
inline constexpr std::string_view LevelsListContent = NodePath<Placeholder, LevelsList, Content>;
}  // namespace hub_screens

}  // namespace tolvane
