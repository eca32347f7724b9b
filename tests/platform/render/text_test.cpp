// Text: measuring and wrapping for layout, alignment in a box, rich-text colours on screen, and
// the glyph cache that keeps a changing counter cheap.
#include "platform/render/text.h"

#include <gtest/gtest.h>

#include "render_fixture.h"

namespace {

using tv::TextStyle;
using tv::Vec2;
using tvtest::near;
using tvtest::Rgb;
using tvtest::to_rgb;

constexpr tv::Color kInk{0.05f, 0.05f, 0.05f, 1};

TextStyle style(float size = 24) {
  TextStyle s;
  s.size = size;
  s.color = kInk;
  return s;
}

class Text : public tvtest::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to measure or
    // draw without fonts.
    ASSERT_TRUE(graphics().text().available()) << "the DejaVu fonts are needed (fonts-dejavu-core)";
  }
  // Columns and rows of a pixel rectangle that hold ink.
  SDL_Rect ink_bounds(SDL_Rect r) {
    // The minimums start past the far edges and the maximums at -1, so the first ink pixel sets
    // all four. Without ink the result is no real rectangle: {20, 20, 300, 40} would give x 320
    // and width -1 - 320 + 1 = -320.
    int x0 = r.x + r.w, x1 = -1, y0 = r.y + r.h, y1 = -1;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        if (!near(pixel(x, y), to_rgb(kSky), 40)) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
};

TEST_F(Text, MeasuresWidthAndLines) {
  const Vec2 one = graphics().measure_text("Hello", style());
  const Vec2 two = graphics().measure_text("Hello world", style());
  EXPECT_GT(one.x, 30);
  EXPECT_GT(two.x, one.x * 1.8f);
  EXPECT_EQ(one.y, two.y);
  EXPECT_NEAR(one.y, 24 * 1.16f, 3) << "one line is about 1.16 of the size";
  EXPECT_GT(graphics().measure_text("Hello", style(48)).x, one.x * 1.8f);
  TextStyle bold = style();
  bold.bold = true;
  EXPECT_GT(graphics().measure_text("Hello", bold).x, one.x);
  // Exact equality: the tags add no width, and the run between them measures just as the bold
  // style does.
  EXPECT_EQ(graphics().measure_text("<b>Hello</b>", style()).x, graphics().measure_text("Hello", bold).x);
  TextStyle plain = style();
  plain.rich = false;
  // With rich off the tags count as letters, 12 characters against 5.
  EXPECT_GT(graphics().measure_text("<b>Hello</b>", plain).x, one.x * 2) << "markup measured as text";

  EXPECT_GT(graphics().measure_text("Hello ", style()).x, one.x) << "a typed space moves the caret";
  const Vec2 empty = graphics().measure_text("", style());
  EXPECT_EQ(empty.x, 0);
  EXPECT_EQ(empty.y, one.y);
  const Vec2 lines = graphics().measure_text("a\nb\nc", style());
  const float skip = graphics().layout_text("a", style()).line_height;
  // Three lines are two skips from line to line plus the height of one line, not three skips.
  EXPECT_NEAR(lines.y, one.y + 2 * skip, 0.01f);
}

TEST_F(Text, WrapsAtSpacesAndInsideWordsLongerThanALine) {
  const float word = graphics().measure_text("Hello", style()).x;
  // A line has room for one and a half times "Hello", too little for two of these words, so each
  // word gets its own line.
  const tv::TextLayout& l = graphics().layout_text("Hello world again", style(), word * 1.5f);
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_EQ(l.lines[0].count, 5);  // the space where a line breaks is dropped
  EXPECT_EQ(l.lines[1].count, 5);
  EXPECT_EQ(l.lines[2].count, 5);
  for (const tv::TextLine& line : l.lines) EXPECT_LE(line.width, word * 1.5f);

  const tv::TextLayout& long_word = graphics().layout_text("Supercalifragilistic", style(), word);
  EXPECT_GE(long_word.lines.size(), 3u);
  for (const tv::TextLine& line : long_word.lines) {
    EXPECT_LE(line.width, word + 0.01f);
    // A break inside a word must still take at least one character, or wrapping would yield empty
    // lines.
    EXPECT_GT(line.count, 0);
  }
  EXPECT_EQ(graphics().layout_text("Hello world again", style(), 0).lines.size(), 1u) << "0: no wrapping";
}

TEST_F(Text, AlignsInItsBox) {
  const SDL_FRect left{20, 20, 300, 40}, right{20, 80, 300, 40}, centre{20, 140, 300, 40},
      bottom{340, 20, 280, 200};
  // The lambda holds the boxes by reference, so the frames that draw it must run while these
  // locals are alive.
  graphics().add_overlay([&](tv::Graphics& g) {
    TextStyle s = style();
    g.draw_text("Align me", s, left);
    s.align = TextStyle::Align::Right;
    g.draw_text("Align me", s, right);
    s.align = TextStyle::Align::Center;
    g.draw_text("Align me", s, centre);
    // The centre alignment set above still applies; this changes the vertical placement alone.
    s.vertical = TextStyle::VerticalAlign::Bottom;
    g.draw_text("Low", s, bottom);
  });
  frames(2);
  const SDL_Rect a = ink_bounds({20, 20, 300, 40}), b = ink_bounds({20, 80, 300, 40}),
                 c = ink_bounds({20, 140, 300, 40}), d = ink_bounds({340, 20, 280, 200});
  EXPECT_LE(a.x - 20, 3);
  EXPECT_LE(320 - (b.x + b.w), 4);
  // Left margin minus right margin, near 0 when centred: margins of 90 and 93 give -3 and pass.
  EXPECT_NEAR((c.x - 20) - (320 - (c.x + c.w)), 0, 4);
  EXPECT_EQ(a.w, b.w);
  // The box spans y 20 to 220, so the ink has to start within its last 40 rows.
  EXPECT_GT(d.y, 180) << "at the bottom of its box";
  EXPECT_LE(d.y + d.h, 220);
}

TEST_F(Text, RichTextColoursShowOnScreen) {
  graphics().add_overlay([](tv::Graphics& g) {
    TextStyle s = style(40);
    g.draw_text("<color=#FF0000>MMMM</color>MMMM", s, {20, 20, 600, 60});
  });
  frames(2);
  // Both halves hold the same four letters, so the colour should change at 20 + half, provided the
  // tags take up no width.
  const float half = graphics().measure_text("MMMM", style(40)).x;
  int red[2] = {0, 0}, ink[2] = {0, 0};
  for (int y = 20; y < 80; ++y)
    for (int x = 20; x < 20 + int(half * 2); ++x) {
      const Rgb p = pixel(x, y);
      const int side = x < 20 + half ? 0 : 1;
      // Edge pixels blended with the sky may match neither colour, so the counts are held against
      // a threshold, not an exact area.
      if (near(p, {255, 0, 0}, 30)) ++red[side];
      if (near(p, to_rgb(kInk), 30)) ++ink[side];
    }
  EXPECT_GT(red[0], 100);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(ink[0], 0);
  EXPECT_GT(ink[1], 100);
}

TEST_F(Text, ChangingCounterRendersNoNewGlyphs) {
  // Holds all ten digits, so the first frame already needs each glyph that the later scores use.
  // The overlay reads this string by reference, and a new value shows in the next frame.
  std::string shown = "Score: 1234567890";
  graphics().add_overlay([&](tv::Graphics& g) { g.draw_text(shown, style(), {10, 10, 400, 40}); });
  frames(1);
  const size_t glyphs = graphics().text().glyph_count();
  const size_t atlases = graphics().text().atlas_count();
  for (int i = 0; i < 50; ++i) {
    shown = "Score: " + std::to_string(i * 7919);
    frames(1);
  }
  EXPECT_EQ(graphics().text().glyph_count(), glyphs);
  EXPECT_EQ(graphics().text().atlas_count(), atlases);
  EXPECT_EQ(atlases, 1u);
}

TEST_F(Text, SizesUsedInTurnLayOutAsEachOnItsOwn) {
  // One font serves every size: glyphs first met after another size was used still come out at
  // their own size, in their own place and with their own ink.
  tv::TextEngine mixed(tv::PixelOrder::ARGB);
  tv::TextLayout out;
  // Leaves the engine last used at 13 and with the glyphs of "Hello" met at each size; of these
  // the text below shares just the "e".
  for (float size : {24.0f, 48.0f, 13.0f}) mixed.layout("Hello", style(size), 0, out);
  // This order makes each size follow a different one: 48 after 13, 24 after 48, 13 after 24.
  for (float size : {48.0f, 24.0f, 13.0f}) {
    tv::TextEngine alone(tv::PixelOrder::ARGB);
    tv::TextLayout a, b;
    alone.layout("AVa Wq ginger", style(size), 0, a);
    mixed.layout("AVa Wq ginger", style(size), 0, b);
    EXPECT_EQ(a.size.x, b.size.x) << size;
    EXPECT_EQ(a.size.y, b.size.y) << size;
    // Must be fatal, since the loop indexes both lists by the length of the first.
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << size;
    for (size_t i = 0; i < a.glyphs.size(); ++i) {
      EXPECT_EQ(a.glyphs[i].dest.x, b.glyphs[i].dest.x) << size << " glyph " << i;
      EXPECT_EQ(a.glyphs[i].dest.y, b.glyphs[i].dest.y) << size << " glyph " << i;
      EXPECT_EQ(a.glyphs[i].dest.w, b.glyphs[i].dest.w) << size << " glyph " << i;
      EXPECT_EQ(a.glyphs[i].dest.h, b.glyphs[i].dest.h) << size << " glyph " << i;
    }
  }
}

}  // namespace
