// The sprite library: files by name, natural sizes, rasters per size bucket (made again when a
// sprite is drawn much larger, dropped when unused), pixel order, and unreadable files.
#include "platform/render/sprites.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/log.h"
#include "support/temp_folder.h"

namespace {

using tv::PixelOrder;
using tv::SpriteLibrary;

void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file) << text;
}

// Each test gets its own folder with three .svg files, one of them unparseable, and a text file
// that the library must pass over.
class Sprites : public testing::Test {
 protected:
  void SetUp() override {
    // Half opacity makes premultiplied red (128) differ from plain red (255), which the pixel test
    // relies on.
    write(temp.path() / "Red.svg",
          "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20' "
          "fill='#ff0000' fill-opacity='0.5'/></svg>");
    // With no width or height given, the view box is the sole source of its size.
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
  // Broken.svg counts too: a folder's files are taken by extension, and bad content shows only as
  // a null image and a zero size.
  EXPECT_EQ(lib.add_folder(temp.path()), 3);
  EXPECT_TRUE(lib.has("Red"));
  EXPECT_FALSE(lib.has("notes"));
  EXPECT_EQ(lib.natural_size("Red"), (tv::Vec2{40, 20}));
  EXPECT_EQ(lib.natural_size("Boxed"), (tv::Vec2{300, 100})) << "from the view box";
  EXPECT_EQ(lib.natural_size("Nothing"), (tv::Vec2{}));
}

TEST_F(Sprites, UnreadableAndUnknownSpritesWarnOnce) {
  // Capturing starts before the folder is added, so a warning counts whether it comes on loading
  // or on the first draw.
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
  // The next step above 64 is 64 * 2^(1/4) = 76.1, rounded up to 77.
  EXPECT_EQ(SpriteLibrary::bucket(65), 77);
  EXPECT_EQ(SpriteLibrary::bucket(9000), 4096);
  for (float d = 2; d < 4000; d *= 1.07f) {
    const int b = SpriteLibrary::bucket(d);
    EXPECT_GE(b, d);
    // One step is a factor of 2^(1/4), about 1.19; the extra 1 allows for rounding up to a whole
    // pixel.
    EXPECT_LE(b, d * 1.19f + 1) << d;
  }
}

TEST_F(Sprites, RastersFollowTheDrawnSizeAndGoWhenUnused) {
  SpriteLibrary lib(PixelOrder::ARGB);
  lib.add_folder(temp.path());
  const tv::Image* small = lib.image("Red", 62, 31);
  ASSERT_NE(small, nullptr);
  // 62 goes up to bucket 64, and the height keeps the drawn 2:1 aspect.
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
    // 700 frames outlast the limit of 600 passed here, so rasters not drawn in the loop are
    // dropped, while the big one is asked for again after each call.
    lib.end_frame(frame, 600);
    lib.image("Red", 600, 300);
  }
  EXPECT_EQ(lib.raster_count(), 1u);
}

TEST_F(Sprites, PixelsArePremultipliedInTheCanvasOrder) {
  SpriteLibrary argb(PixelOrder::ARGB), abgr(PixelOrder::ABGR);
  argb.add_folder(temp.path());
  abgr.add_folder(temp.path());
  // The rect covers the whole picture, so this inner pixel is plain half-opaque red.
  const std::uint32_t a = argb.image("Red", 40, 20)->pixels[205];
  const std::uint32_t b = abgr.image("Red", 40, 20)->pixels[205];
  // 0.5 * 255 = 127.5, rounded to 128.
  EXPECT_EQ(a >> 24, 128u);
  EXPECT_EQ((a >> 16) & 255, 128u) << "red, premultiplied, in the third byte";
  EXPECT_EQ(a & 0xFFFF, 0u);
  EXPECT_EQ(b & 255, 128u) << "red in the low byte";
  EXPECT_EQ(b & 0x00FFFF00, 0u);
}

}  // namespace
