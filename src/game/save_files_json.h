#pragma once
// The save files' content as JSON text, in the layout the save-file peer reads and prints: keys
// in field order (all present), two-space indent, arrays of scalars and {x, y} pairs on one
// line, floats as .NET's round-trip text with -0 kept and "NaN", "Infinity", "-Infinity" as
// strings, PlayerGender as "male" / "female" or else a number.
#include <optional>
#include <string>
#include <string_view>

#include "game/save_files.h"
#include "platform/nrbf/result.h"

namespace tolvane {

enum class SaveKind { levels, colors, accessories, player };

// "levels", "colors", "accessories", "player".
std::optional<SaveKind> save_kind_named(std::string_view name);
std::string_view save_kind_name(SaveKind kind);
// The kind a file name suggests: "LevelsData.qz", "levels_reuse.json", "player.qz" ...
std::optional<SaveKind> save_kind_of_file(std::string_view file_name);

// A save file's content as JSON, or where and why the file cannot be read.
tv::nrbf::Result<std::string> save_file_to_json(SaveKind kind, std::string_view bytes);
// The save file holding a JSON content. A bad JSON text gives an error whose message names the
// line, the column and the place in the record ("line 4, column 17: $[0].BestTime: ...").
tv::nrbf::Result<std::string> save_file_from_json(SaveKind kind, std::string_view json,
                                                  const SaveNames& names = {});

// A float as .NET's "R" format writes it: 7 significant digits, or 9 where 7 would not read
// back as the same float; exponent form ("1E-05") outside the range .NET's "G" keeps fixed.
// Finite values only.
std::string round_trip_text(float f);

}  // namespace tolvane
