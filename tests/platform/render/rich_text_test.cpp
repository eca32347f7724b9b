// Rich-text markup: runs of colour and weight, nesting, and everything else kept as written.
#include "platform/render/rich_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/text.h"

namespace {

using tv::Color;
using tv::TextRun;

constexpr Color kBase{0.1f, 0.2f, 0.3f, 1};
// The same colour as #FAC710 in the cases below: FA is 250, C7 is 199 and 10 is 16.
constexpr Color kGold{250 / 255.0f, 199 / 255.0f, 16 / 255.0f, 1};
constexpr Color kRed{1, 0, 0, 1};

// The markup given and the runs expected from it in text order, with kBase and not bold wherever
// no tag applies.
struct Case {
  const char* name;
  std::string text;
  std::vector<TextRun> runs;
};

// The size must match before the loop indexes both lists. A failed ASSERT leaves only this helper,
// so the caller goes on to its next case.
void expect_runs(const std::vector<TextRun>& got, const std::vector<TextRun>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "run " << i << " \"" << got[i].text << "\"");
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_EQ(got[i].bold, want[i].bold);
    EXPECT_NEAR(got[i].color.r, want[i].color.r, 1e-4f);
    EXPECT_NEAR(got[i].color.g, want[i].color.g, 1e-4f);
    EXPECT_NEAR(got[i].color.b, want[i].color.b, 1e-4f);
    EXPECT_NEAR(got[i].color.a, want[i].color.a, 1e-4f);
  }
}

TEST(RichText, ParsesTagsAndKeepsTheRestAsText) {
  // In "nested", y and z share colour and weight and so form one run, and the inner </b> closes
  // only the inner <b>, leaving w bold. A tag that isn't accepted opens nothing, so the closing
  // tag after it stays as text too.
  const Case cases[] = {
      {"plain", "Score: 1234", {{"Score: 1234", kBase, false}}},
      {"colour",
       "24 - Wheelie(<color=#FAC710>2 sec</color>)",
       {{"24 - Wheelie(", kBase, false}, {"2 sec", kGold, false}, {")", kBase, false}}},
      {"bold", "a <b>b</b> c", {{"a ", kBase, false}, {"b", kBase, true}, {" c", kBase, false}}},
      {"nested",
       "<b>x<color=#FF0000>y<b>z</b></color>w</b>",
       {{"x", kBase, true}, {"yz", kRed, true}, {"w", kBase, true}}},
      {"colours nest",
       "<color=#FF0000>r<color=#FAC710>g</color>r</color>",
       {{"r", kRed, false}, {"g", kGold, false}, {"r", kRed, false}}},
      {"unknown tag", "a <i>b</i> <x>", {{"a <i>b</i> <x>", kBase, false}}},
      {"malformed colour", "<color=#GG0000>x</color>", {{"<color=#GG0000>x</color>", kBase, false}}},
      {"colour without value", "<color>x", {{"<color>x", kBase, false}}},
      {"closing with nothing open", "a</b></color>", {{"a</b></color>", kBase, false}}},
      {"lone angle brackets", "1 < 2 > 0 <", {{"1 < 2 > 0 <", kBase, false}}},
      {"a tag after a lone bracket", "<<b>x</b>", {{"<", kBase, false}, {"x", kBase, true}}},
      {"unclosed tag runs to the end", "<b>bold", {{"bold", kBase, true}}},
      {"tag names in capitals", "<B>x</B>", {{"x", kBase, true}}},
      {"named colour and short hex",
       "<color=red>a</color><color=#fff>b</color>",
       {{"a", kRed, false}, {"b", {1, 1, 1, 1}, false}}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_runs(tv::parse_rich_text(c.text, kBase, false), c.runs);
  }
}

TEST(RichText, TaggedColoursFadeWithTheText) {
  const Color faded{0.1f, 0.2f, 0.3f, 0.5f};
  auto runs = tv::parse_rich_text("<color=#FF000080>a</color>", faded, false);
  ASSERT_EQ(runs.size(), 1u);
  // The tag's alpha multiplies the text's own instead of replacing it: 0x80 is 128, so 128 / 255 *
  // 0.5 is about 0.251.
  EXPECT_NEAR(runs[0].color.a, 0.5f * 128 / 255.0f, 1e-3f);
}

// The last argument is the weight the text starts with. The colour tag still splits the text in
// two, but changes no weight.
TEST(RichText, BoldStyleMakesEveryRunBold) {
  auto runs = tv::parse_rich_text("a<color=#FF0000>b</color>", kBase, true);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].bold && runs[1].bold);
}

TEST(RichText, ColourValues) {
  struct ColorCase {
    const char* text;
    bool ok;
    Color color;
  };
  // A short form doubles each digit, so the 8 in #F008 becomes 0x88, or 136 / 255. Three, four,
  // six or eight digits pass here, while five, none, or a missing # are refused.
  const ColorCase cases[] = {
      {"#FAC710", true, kGold},
      {"#fac710", true, kGold},
      {"#FF000080", true, {1, 0, 0, 128 / 255.0f}},
      {"#F00", true, kRed},
      {"#F008", true, {1, 0, 0, 0x88 / 255.0f}},
      {"\"#F00\"", true, kRed},
      {"Yellow", true, {1, 1, 0, 1}},
      {"#FAC71", false, {}},
      {"FAC710", false, {}},
      {"#", false, {}},
      {"notacolour", false, {}},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.text);
    Color out;
    ASSERT_EQ(tv::parse_color(c.text, out), c.ok);
    // After a refusal only the return value is checked; nothing is expected of the colour left in
    // out.
    if (!c.ok) continue;
    EXPECT_NEAR(out.r, c.color.r, 1e-4f);
    EXPECT_NEAR(out.g, c.color.g, 1e-4f);
    EXPECT_NEAR(out.b, c.color.b, 1e-4f);
    EXPECT_NEAR(out.a, c.color.a, 1e-4f);
  }
}

TEST(RichText, Utf8CodePoints) {
  struct Utf8Case {
    std::string text;
    std::vector<char32_t> codes;
  };
  // The first text holds characters of one, two, three and four bytes; C3 A9, for one, gives 3 *
  // 64 + 0x29 = 0xE9. The overlong pair gives a U+FFFD for each byte but the three-byte surrogate
  // only one, and the letter after a bad sequence is kept. The last literal is split because a hex
  // escape would otherwise take the b as another digit.
  const Utf8Case cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {'a', 0xE9, 0x20AC, 0x1F600}},
      {"\xC3", {0xFFFD}},                // cut short
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},    // overlong
      {"\xED\xA0\x80x", {0xFFFD, 'x'}},  // a surrogate
      {"\xFF"
       "b",
       {0xFFFD, 'b'}},
  };
  for (const Utf8Case& c : cases) {
    std::vector<char32_t> got;
    // The loop has no step of its own: next_code_point moves i on, and must do so even for bad
    // bytes or the loop would not end.
    for (size_t i = 0; i < c.text.size();) got.push_back(tv::next_code_point(c.text, i));
    EXPECT_EQ(got, c.codes);
  }
}

}  // namespace
