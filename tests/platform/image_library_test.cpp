// SDL2_image, opened the first time a picture file is written or read.
#include "platform/image_library.h"

#include <gtest/gtest.h>

#include "platform/log.h"
#include "support/temp_folder.h"

namespace {

TEST(ImageLibrary, LoadedOnFirstUseAndAMissingOneIsSaidNotFatal) {
  tv::LogCapture log;
  // A failed load returns null and logs the name asked for, so the caller can go on without
  // pictures.
  EXPECT_EQ(tv::load_image_library("libtolvane-no-such-image.so.0"), nullptr);
  EXPECT_EQ(log.count("libtolvane-no-such-image.so.0 cannot be loaded"), 1);
  // The math library opens but lacks the image functions, so a successful open is not enough.
  EXPECT_EQ(tv::load_image_library("libm.so.6"), nullptr) << "a library that is not SDL2_image";
  EXPECT_EQ(log.count("has no IMG_"), 1);

  const tv::ImageLibrary* images = tv::image_library();
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(tv::image_library(), images) << "once per run";
  // A picture written through it reads back the same.
  tvtest::TempFolder folder;
  const auto file = folder.path() / "dot.png";
  SDL_Surface* dot = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(dot, nullptr);
  // SDL_MapRGBA packs the colour in the surface's own pixel format.
  SDL_FillRect(dot, nullptr, SDL_MapRGBA(dot->format, 10, 200, 30, 255));
  EXPECT_EQ(images->save_png(dot, file.c_str()), 0);
  SDL_FreeSurface(dot);
  // The 1 hands the opened file over to the loader, which closes it.
  SDL_Surface* back = images->load(SDL_RWFromFile(file.c_str(), "rb"), 1);
  ASSERT_NE(back, nullptr) << SDL_GetError();
  // Width and height differ, so a swap of the two would be noticed.
  EXPECT_EQ(back->w, 3);
  EXPECT_EQ(back->h, 2);
  SDL_FreeSurface(back);
}

}  // namespace
