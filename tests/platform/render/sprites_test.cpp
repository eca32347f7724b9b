// The sprite library: files by name, natural sizes, rasters per size bucket (made again when a
// sprite is drawn much larger, dropped when unused), pixel order, and unreadable files.
#include "platform/render/sprites.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <fstream>

#include "platform/render/assets.h"

#include "platform/log.h"
#include "support/temp_folder.h"

namespace {

using tv::PixelOrder;
using tv::SpriteLibrary;

void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file) << text;
}

// A raster's stored pixels row after row, however it keeps them.
std::vector<std::uint32_t> stored(const tv::Image& img) {
  std::vector<std::uint32_t> out(size_t(img.width) * size_t(img.height));
  for (int y = 0; y < img.height; ++y)
    img.read_row(y, 0, img.width, out.data() + size_t(y) * size_t(img.width));
  return out;
}

class Sprites : public testing::Test {
 protected:
  void SetUp() override {
    write(temp.path() / "Red.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20' "
          "fill='#ff0000' fill-opacity='0.5'/></svg>");
    // Colours that change along every row: no runs to keep it as.
    write(temp.path() / "Ramp.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><defs><linearGradient id='g'>"
          "<stop offset='0' stop-color='#ff0000'/><stop offset='1' stop-color='#0000ff'/></linearGradient>"
          "</defs><rect width='40' height='20' fill='url(#g)'/></svg>");
    write(temp.path() / "Boxed.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 300 100'><rect width='300' "
          "height='100'/></svg>");
    write(temp.path() / "Broken.svg", "this is not an SVG <svg");
    write(temp.path() / "notes.txt", "not a sprite");
  }
  tvtest::TempFolder temp;
};

TEST_F(Sprites, NamedByFileWithTheirNaturalSize) {
  SpriteLibrary lib(PixelOrder::ARGB);
  EXPECT_EQ(lib.add_folder(temp.path()), 4);
  EXPECT_TRUE(lib.has("Red"));
  EXPECT_FALSE(lib.has("notes"));
  EXPECT_EQ(lib.natural_size("Red"), (tv::Vec2{40, 20}));
  EXPECT_EQ(lib.natural_size("Boxed"), (tv::Vec2{300, 100})) << "from the view box";
  EXPECT_EQ(lib.natural_size("Nothing"), (tv::Vec2{}));
}

TEST_F(Sprites, UnreadableAndUnknownSpritesWarnOnce) {
  tv::LogCapture log;
  SpriteLibrary lib(PixelOrder::ARGB);
  lib.add_folder(temp.path());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lib.image("Broken", 32, 32), nullptr);
    EXPECT_EQ(lib.image("Missing", 32, 32), nullptr);
  }
  EXPECT_EQ(log.count("Broken"), 1);
  EXPECT_EQ(log.count("Missing"), 1);
  EXPECT_EQ(lib.natural_size("Broken"), (tv::Vec2{}));
  EXPECT_FALSE(lib.add_svg("Inline", "<svg"));
}

TEST_F(Sprites, SizeBucketsAreQuarterOctavesFromOneTo4096) {
  EXPECT_EQ(SpriteLibrary::bucket(0), 1);
  EXPECT_EQ(SpriteLibrary::bucket(-5), 1);
  EXPECT_EQ(SpriteLibrary::bucket(64), 64);
  EXPECT_EQ(SpriteLibrary::bucket(65), 77);
  EXPECT_EQ(SpriteLibrary::bucket(9000), 4096);
  for (float d = 2; d < 4000; d *= 1.07f) {
    const int b = SpriteLibrary::bucket(d);
    EXPECT_GE(b, d);
    EXPECT_LE(b, d * 1.19f + 1) << d;
  }
}

TEST_F(Sprites, RastersFollowTheDrawnSizeAndGoWhenUnused) {
  SpriteLibrary lib(PixelOrder::ARGB);
  lib.add_folder(temp.path());
  const tv::Image* small = lib.image("Red", 62, 31);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->width, 64);
  EXPECT_EQ(small->height, 32);
  EXPECT_EQ(lib.image("Red", 60, 30), small) << "a slightly smaller draw reuses it";
  const tv::Image* big = lib.image("Red", 600, 300);  // after a window resize
  ASSERT_NE(big, nullptr);
  EXPECT_GE(big->width, 600);
  EXPECT_EQ(lib.raster_count(), 2u);
  // Drawn stretched: the raster takes the drawn aspect.
  EXPECT_EQ(lib.image("Red", 64, 64)->height, 64);

  // Only the big one stays in use.
  for (long frame = 1; frame <= 700; ++frame) {
    lib.end_frame(frame, 600);
    lib.image("Red", 600, 300);
  }
  EXPECT_EQ(lib.raster_count(), 1u);
}

// Scenery: a big picture shown at one size gets a raster of exactly that size, its opaque tint
// applied once; a translucent tint is left to the drawing.
TEST_F(Sprites, BigPicturesAtASteadySizeAreRasterisedAtItWithTheirOpaqueTint) {
  SpriteLibrary lib(PixelOrder::ARGB);
  lib.add_folder(temp.path());
  tv::Color tint{0.5f, 1, 1, 1};
  const tv::Image* img = lib.image("Red", 700, 350, &tint);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 700);
  EXPECT_EQ(img->height, 350);
  EXPECT_EQ(tint, (tv::Color{1, 1, 1, 1}));
  const std::uint32_t p = img->pixel(350, 175);
  EXPECT_NEAR(int(p >> 24), 128, 2);
  EXPECT_NEAR(int((p >> 16) & 255), 64, 2) << "half of the half-transparent red";

  tv::Color fading{0.5f, 1, 1, 0.5f};
  lib.end_frame(1);
  const tv::Image* plain = lib.image("Red", 700, 350, &fading);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(fading.a, 0.5f) << "a translucent tint stays the drawing's";
  EXPECT_NEAR(int((plain->pixel(350, 175) >> 16) & 255), 128, 2);
}

TEST_F(Sprites, APreparedRasterIsDrawnOnlyAtExactlyItsSizeAndGoesUnasked) {
  SpriteLibrary fresh(PixelOrder::ARGB), lib(PixelOrder::ARGB);
  fresh.add_folder(temp.path());
  lib.add_folder(temp.path());
  const tv::Color tint{0.5f, 1, 1, 1};
  struct Case {
    float w, h;
  };
  // A big picture (exact size, tint baked in) and a small one (a size bucket).
  for (Case c : {Case{700, 350}, Case{60, 30}}) {
    SCOPED_TRACE(c.w);
    EXPECT_TRUE(lib.prepare("Red", c.w, c.h, tint));
    EXPECT_FALSE(lib.prepare("Red", c.w, c.h, tint)) << "made once";
    const size_t bytes = lib.raster_bytes();
    tv::Color t1 = tint, t2 = tint;
    const tv::Image* made = fresh.image("Red", c.w, c.h, &t1);
    const tv::Image* prepared = lib.image("Red", c.w, c.h, &t2);
    ASSERT_TRUE(made && prepared);
    EXPECT_EQ(stored(*prepared), stored(*made));
    EXPECT_EQ(t2, t1);
    EXPECT_EQ(lib.raster_bytes(), bytes) << "taken, not made again";
  }
  EXPECT_EQ(lib.prepared_count(), 0u);
  EXPECT_FALSE(lib.prepare("Nothing", 10, 10, tint));

  // A guess a pixel off is no stand-in for the size asked: the first frame draws what it always did.
  SpriteLibrary missed(PixelOrder::ARGB);
  missed.add_folder(temp.path());
  ASSERT_TRUE(missed.prepare("Red", 701, 350, tint));
  tv::Color t1 = tint, t2 = tint;
  const tv::Image* made = fresh.image("Red", 700, 350, &t1);
  const tv::Image* drawn = missed.image("Red", 700, 350, &t2);
  ASSERT_TRUE(made && drawn);
  EXPECT_EQ(drawn->width, 700);
  EXPECT_EQ(stored(*drawn), stored(*made));
  EXPECT_EQ(missed.prepared_count(), 1u);
  const size_t with_guess = missed.raster_bytes();
  for (long f = 1; f <= 3; ++f) missed.end_frame(f, 600);
  EXPECT_EQ(missed.prepared_count(), 1u);
  missed.end_frame(121);
  EXPECT_EQ(missed.prepared_count(), 0u) << "unasked, it goes";
  EXPECT_LT(missed.raster_bytes(), with_guess);
  EXPECT_EQ(missed.raster_bytes(), drawn->bytes());
}

TEST_F(Sprites, BigPicturesKeepOnlyTheirInkWithoutLosingASpeck) {
  SpriteLibrary lib(PixelOrder::ARGB);
  // A disc in the middle and a speck a quarter of a unit wide near the top right corner.
  ASSERT_TRUE(lib.add_svg("Scene",
                          "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                          "<circle cx='100' cy='60' r='10' fill='#00ff00'/>"
                          "<rect x='190' y='5' width='0.25' height='0.25' fill='#0000ff'/></svg>"));
  const tv::Image* img = lib.image("Scene", 800, 400);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->full_width(), 800);
  EXPECT_EQ(img->full_height(), 400);
  EXPECT_LT(size_t(img->width) * size_t(img->height), size_t(800 * 400 / 2)) << "the clear sky is not kept";
  auto at = [&](int x, int y) -> std::uint32_t {
    x -= img->cut_left, y -= img->cut_top;
    return img->pixel(x, y);
  };
  EXPECT_EQ(at(400, 240), 0xFF00FF00u) << "the disc";
  EXPECT_EQ(at(760, 20) >> 24, 255u) << "the speck, one pixel";
  EXPECT_EQ(at(760, 20) & 255, 255u);
  EXPECT_EQ(at(400, 10), 0u);
}

TEST_F(Sprites, RastersStayUnderTheirBudgetLeastRecentlyDrawnFirstOut) {
  SpriteLibrary lib(PixelOrder::ARGB);
  lib.add_folder(temp.path());
  lib.set_raster_budget(size_t(2) << 20);
  long frame = 0;
  for (float width : {600.0f, 800.0f, 1100.0f, 1500.0f, 2000.0f}) {
    SCOPED_TRACE(width);
    const tv::Image* img = lib.image("Ramp", width, 300);
    ASSERT_NE(img, nullptr);
    ASSERT_FALSE(img->has_runs());
    const size_t in_use = img->bytes();
    lib.end_frame(++frame);
    EXPECT_LE(lib.raster_bytes(), std::max(size_t(2) << 20, in_use));
    EXPECT_GE(lib.raster_count(), 1u) << "the one drawn in the frame stays";
  }
  // A new scene: the last one's pictures make room before the new one is rasterised, so the two
  // never add up, while the one drawn in this frame stays whatever the budget.
  lib.end_frame(++frame);
  lib.end_frame(++frame);
  const tv::Image* kept = lib.image("Ramp", 900, 300);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(lib.raster_count(), 1u);
  EXPECT_LE(lib.raster_bytes(), size_t(2) << 20);
  lib.set_raster_budget(0);
  ASSERT_NE(lib.image("Ramp", 1300, 300), nullptr);
  EXPECT_EQ(lib.raster_count(), 2u);
  EXPECT_EQ(kept->width, 900 - kept->cut_left - kept->cut_right) << "still there to be drawn";
}

// Scenes change: the backdrops of the last one go as soon as the next one's are made, well under
// the budget and even when the last frame still showed them, while a scene shown again (a retry)
// finds its own and drops nothing.
TEST_F(Sprites, ANewSceneBackdropReplacesTheOldOnesAndARetryKeepsItsOwn) {
  SpriteLibrary lib(PixelOrder::ARGB);
  lib.add_folder(temp.path());
  long frame = 0;
  const tv::Image* first = lib.image("Ramp", 1200, 300);
  ASSERT_NE(lib.image("Ramp", 40, 40), nullptr);
  lib.end_frame(++frame);
  lib.end_frame(++frame);
  lib.end_frame(++frame);
  EXPECT_EQ(lib.image("Ramp", 1200, 300), first) << "shown again: the same raster";
  EXPECT_EQ(lib.raster_count(), 2u);
  lib.end_frame(++frame);
  ASSERT_NE(lib.image("Ramp", 1500, 300), nullptr);
  EXPECT_EQ(lib.raster_count(), 2u) << "the old backdrop went, the small picture stays";
  EXPECT_LT(lib.raster_bytes(), size_t(1500 + 1200) * 300 * 4);
}

TEST_F(Sprites, PixelsArePremultipliedInTheCanvasOrder) {
  SpriteLibrary argb(PixelOrder::ARGB), abgr(PixelOrder::ABGR);
  argb.add_folder(temp.path());
  abgr.add_folder(temp.path());
  const std::uint32_t a = argb.image("Red", 40, 20)->pixels[205];
  const std::uint32_t b = abgr.image("Red", 40, 20)->pixels[205];
  EXPECT_EQ(a >> 24, 128u);
  EXPECT_EQ((a >> 16) & 255, 128u) << "red, premultiplied, in the third byte";
  EXPECT_EQ(a & 0xFFFF, 0u);
  EXPECT_EQ(b & 255, 128u) << "red in the low byte";
  EXPECT_EQ(b & 0x00FFFF00, 0u);
}

}  // namespace

// Scenery of few colours is kept as runs, drawn strip by strip: the very pixels librsvg draws in
// one go, in a small part of their memory.
TEST_F(Sprites, FewColouredSceneryIsKeptAsRunsOfTheSamePixels) {
  SpriteLibrary lib(PixelOrder::ARGB);
  const std::filesystem::path folder = tv::assets_folder() / "sprites";
  lib.add_folder(folder);
  const int w = 2897, h = 1449;
  const tv::Image* img = lib.image("Hill", float(w), float(h));
  ASSERT_TRUE(img && img->has_runs());
  EXPECT_EQ(img->full_width(), w);
  EXPECT_EQ(img->full_height(), h);
  EXPECT_LT(img->bytes() * 20, size_t(w) * size_t(h) * 4);

  RsvgHandle* handle = rsvg_handle_new_from_file((folder / "Hill.svg").c_str(), nullptr);
  ASSERT_NE(handle, nullptr);
  const tv::Vec2 natural = lib.natural_size("Hill");
  std::vector<std::uint32_t> whole(size_t(w) * size_t(h), 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(whole.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, w / double(natural.x), h / double(natural.y));
  const RsvgRectangle viewport{0, 0, natural.x, natural.y};
  EXPECT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, nullptr));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  tv::to_pixel_order(whole.data(), whole.size(), PixelOrder::ARGB, false);
  size_t unlike = 0, shown = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t want = whole[size_t(y) * size_t(w) + size_t(x)];
      shown += want != 0;
      unlike += img->pixel(x - img->cut_left, y - img->cut_top) != want;
    }
  EXPECT_GT(shown, size_t(w) * size_t(h) / 3) << "the hill is drawn";
  EXPECT_EQ(unlike, 0u);
}

// Runs read back as the rows they were made of, whole or in part, and know the same spans.
TEST(ImageRuns, ReadBackAsTheirRowsWithTheSameSpans) {
  const int w = 64;
  tv::Image plain(w, 5);
  auto put = [&](int y, int x0, int x1, std::uint32_t p) {
    for (int x = x0; x < x1; ++x) plain.pixels[size_t(y) * w + size_t(x)] = p;
  };
  put(1, 3, 60, 0xFF336699u);   // one long opaque repeat
  put(2, 0, 64, 0x80402010u);   // translucent, edge to edge
  put(3, 10, 50, 0xFF00FF00u);  // opaque with a clear gap and specks
  put(3, 20, 30, 0u);
  for (int x = 40; x < 46; ++x) put(3, x, x + 1, 0xFF000000u | std::uint32_t(x));
  put(4, 62, 63, 0xFFFFFFFFu);  // a speck at the end
  auto runs = tv::Image::empty_runs(w);
  for (int y = 0; y < plain.height; ++y) runs->append_run_row(plain.pixels.data() + size_t(y) * w);
  ASSERT_EQ(runs->height, plain.height);
  EXPECT_LT(runs->bytes(), plain.bytes() / 2);
  plain.find_opaque_runs();
  runs->find_opaque_runs();
  for (int y = 0; y < plain.height; ++y) {
    SCOPED_TRACE(y);
    const tv::Image::RowSpans &a = plain.opaque_runs[size_t(y)], &b = runs->opaque_runs[size_t(y)];
    if (a.shown_end > a.shown_first) {
      EXPECT_EQ(std::tie(a.shown_first, a.shown_end, a.opaque_first, a.opaque_end),
                std::tie(b.shown_first, b.shown_end, b.opaque_first, b.opaque_end));
    } else {
      EXPECT_LE(b.shown_end, b.shown_first);
    }
    for (auto [x0, x1] : {std::pair{0, w}, std::pair{5, 25}, std::pair{41, 43}, std::pair{63, 64}}) {
      std::vector<std::uint32_t> got(size_t(x1 - x0), 1u);
      runs->read_row(y, x0, x1, got.data());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.pixels.begin() + y * w + x0)) << x0;
    }
    for (int x = 0; x < w; ++x) EXPECT_EQ(runs->pixel(x, y), plain.pixels[size_t(y) * w + size_t(x)]) << x;
  }
  runs->cut_clear_margins();
  EXPECT_EQ(runs->cut_top, 1) << "the clear first row goes";
  EXPECT_EQ(runs->height, 4);
  EXPECT_EQ(runs->pixel(62, 3), 0xFFFFFFFFu);
}
