#pragma once
// SDL2_image, loaded the first time a picture file is written or read (a screenshot, a downloaded
// picture) rather than with the program: a start-up does not need it, and loading it with the
// libraries of every format it reads would cost every one.
#include <SDL.h>

#include <memory>
#include <string>

namespace tv {

struct ImageLibrary {
  int (*save_png)(SDL_Surface* surface, const char* file);
  // Takes `source` over (closes it) when `close_source` is non-zero, as SDL2_image does.
  SDL_Surface* (*load)(SDL_RWops* source, int close_source);
};

// The library's usual name.
inline constexpr const char* kImageLibraryFile = "libSDL2_image-2.0.so.0";

// Loaded on the first call; nullptr (one warning saying why) when it cannot be: screenshots and
// downloaded pictures are then left out.
const ImageLibrary* image_library();
// Loads the library from `file` (a name the dynamic loader looks up, or a path); nullptr with one
// warning naming it when it cannot be loaded or lacks a function.
std::unique_ptr<ImageLibrary> load_image_library(const std::string& file);

}  // namespace tv
