/*
 * Splits marked-up text into styled runs in one pass from left to right. Characters gather in a
 * pending string; a recognised tag first closes that string into a run under the style in force,
 * then changes the style. Colours nest as a stack and bold as a depth count, independent of each
 * other, so the two kinds of tag may overlap.
 */
#include "platform/render/rich_text.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tv {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct NamedColor {
  const char* name;
  unsigned rgb;
};

constexpr NamedColor kNamedColors[] = {
    {"aqua", 0x00FFFF},    {"black", 0x000000},    {"blue", 0x0000FF},      {"brown", 0xA52A2A},
    {"cyan", 0x00FFFF},    {"darkblue", 0x0000A0}, {"fuchsia", 0xFF00FF},   {"green", 0x008000},
    {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xADD8E6}, {"lime", 0x00FF00},
    {"magenta", 0xFF00FF}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xFFA500},  {"purple", 0x800080},   {"red", 0xFF0000},       {"silver", 0xC0C0C0},
    {"teal", 0x008080},    {"white", 0xFFFFFF},    {"yellow", 0xFFFF00},
};

}  // namespace

// Strips one pair of matching quotes, then reads hex digits or looks up a name without regard to
// case. On failure `out` is left untouched.
bool parse_color(std::string_view text, Color& out) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  if (text.empty()) return false;
  if (text[0] == '#') {
    std::string_view hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return false;
    int v[8];
    for (size_t i = 0; i < hex.size(); ++i)
      if ((v[i] = hex_digit(hex[i])) < 0) return false;
    // Alpha starts at 1, so the forms without alpha digits come out opaque.
    float c[4] = {1, 1, 1, 1};
    if (hex.size() <= 4) {
      // Times 17 repeats the digit: 8 becomes 136, the same as 88 in the long form, and f becomes
      // 255.
      for (size_t i = 0; i < hex.size(); ++i) c[i] = float(v[i] * 17) / 255.0f;
    } else {
      for (size_t i = 0; i < hex.size() / 2; ++i) c[i] = float(v[2 * i] * 16 + v[2 * i + 1]) / 255.0f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  const std::string name = lower(text);
  for (const NamedColor& n : kNamedColors)
    if (name == n.name) {
      out = {float((n.rgb >> 16) & 255) / 255.0f, float((n.rgb >> 8) & 255) / 255.0f,
             float(n.rgb & 255) / 255.0f, 1.0f};
      return true;
    }
  return false;
}

// A tag still open at the end of the text styles everything up to there.
std::vector<TextRun> parse_rich_text(std::string_view text, Color color, bool bold) {
  std::vector<TextRun> runs;
  std::vector<Color> colors;
  int bold_depth = 0;
  std::string pending;
  auto style_color = [&] { return colors.empty() ? color : colors.back(); };
  auto style_bold = [&] { return bold || bold_depth > 0; };
  auto flush = [&] {
    if (pending.empty()) return;
    Color c = style_color();
    bool b = style_bold();
    // A tag pair around nothing leaves no split: "a<b></b>c" gives the single run "ac".
    if (!runs.empty() && runs.back().color == c && runs.back().bold == b)
      runs.back().text += pending;
    else
      runs.push_back({std::move(pending), c, b});
    // After the move the string's content is unspecified, so it is cleared explicitly.
    pending.clear();
  };

  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      pending += text[i++];
      continue;
    }
    const size_t close = text.find('>', i + 1);
    const size_t next_open = text.find('<', i + 1);
    // A tag must close before the next '<', so in "1 < 2 <b>x</b>" the first '<' is text and the
    // bold tag still works.
    if (close == std::string_view::npos || (next_open != std::string_view::npos && next_open < close)) {
      pending += text[i++];  // no tag here: a lone '<'
      continue;
    }
    const std::string_view body = text.substr(i + 1, close - i - 1);
    const size_t equals = body.find('=');
    const std::string name = lower(body.substr(0, equals));
    bool known = false;
    if (equals == std::string_view::npos) {
      if (name == "b") {
        flush();
        ++bold_depth;
        known = true;
      } else if (name == "/b" && bold_depth > 0) {
        flush();
        --bold_depth;
        known = true;
      } else if (name == "/color" && !colors.empty()) {
        flush();
        colors.pop_back();
        known = true;
      }
    } else if (name == "color") {
      Color c;
      if (parse_color(body.substr(equals + 1), c)) {
        // The factor is the base colour's alpha, not the enclosing tag's, so nested colours are
        // not faded twice.
        c.a *= color.a;  // a fading text fades its coloured words too
        // The pending text belongs to the old colour, and flush() reads the top of the stack, so
        // it runs before the push.
        flush();
        colors.push_back(c);
        known = true;
      }
    }
    if (known) {
      i = close + 1;
    } else {
      // Only the '<' is taken here; the rest of the tag follows as ordinary characters.
      pending += text[i++];  // shown as it was written
    }
  }
  flush();
  return runs;
}

}  // namespace tv
