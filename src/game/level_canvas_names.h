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
inline constexpr NodeName Material{"Material"}, MaterialText{"MaterialText"};
inline constexpr NodeName LevelNumber{"LevelNumber"}, DrawHint{"DrawHint"}, Label{"Label"}, Menu{"Menu"};
// GameplayCanvas
inline constexpr NodeName Score{"Score"}, ScoreText{"ScoreText"}, Retry{"Retry"};
inline constexpr NodeName Dismount{"Dismount"}, RotateLeft{"RotateLeft"}, RotateRight{"RotateRight"};
// CompletedCanvas
inline constexpr NodeName LeftSide{"LeftSide"}, ScoreBlock{"ScoreBlock"}, StarsHolder{"StarsHolder"};
inline constexpr NodeName AccessoriesDrop{"AccessoriesDrop"}, Drop{"Drop"};
inline constexpr NodeName RightSide{"RightSide"}, PlayersList{"PlayersList"}, Content{"Content"};
inline constexpr NodeName Continue{"Continue"};

// The paths looked up, from their canvas.
inline constexpr std::string_view PlayTouchDetect = NodePath<Play, TouchDetect>;
inline constexpr std::string_view ClearTouchDetect = NodePath<Clear, TouchDetect>;
inline constexpr std::string_view UndoTouchDetect = NodePath<Undo, TouchDetect>;
inline constexpr std::string_view RedoTouchDetect = NodePath<Redo, TouchDetect>;
inline constexpr std::string_view MaterialTextPath = NodePath<Material, MaterialText>;
inline constexpr std::string_view LevelNumberLabel = NodePath<LevelNumber, Label>;
inline constexpr std::string_view ScoreTextPath = NodePath<Score, ScoreText>;
inline constexpr std::string_view RetryTouchDetect = NodePath<Retry, TouchDetect>;
inline constexpr std::string_view DismountTouchDetect = NodePath<Dismount, TouchDetect>;
inline constexpr std::string_view RotateLeftTouchDetect = NodePath<RotateLeft, TouchDetect>;
inline constexpr std::string_view RotateRightTouchDetect = NodePath<RotateRight, TouchDetect>;
inline constexpr std::string_view ResultsScoreBlock = NodePath<LeftSide, ScoreBlock>;
inline constexpr std::string_view ChestDrop = NodePath<LeftSide, AccessoriesDrop, Drop>;
inline constexpr std::string_view PlayersListContent = NodePath<RightSide, PlayersList, Content>;
inline constexpr std::string_view ContinueButton = NodePath<RightSide, Continue>;
}  // namespace level_canvas

}  // namespace tolvane
