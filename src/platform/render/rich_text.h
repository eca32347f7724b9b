#pragma once
// Rich text: <color=#RRGGBB>..</color> and <b>..</b>, nested. Anything else that looks like a tag
// (an unknown tag, a malformed colour, a closing tag with nothing open) is kept as literal text.
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace tv {

struct TextRun {
  std::string text;
  Color color;
  bool bold = false;
  bool operator==(const TextRun&) const = default;
};

// Runs of one colour and weight, in order; neighbours with the same look are merged. A tag's
// colour takes the base colour's opacity on top of its own.
std::vector<TextRun> parse_rich_text(std::string_view text, Color color, bool bold);

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name ("red", "white", ...); false when none.
bool parse_color(std::string_view text, Color& out);

}  // namespace tv
