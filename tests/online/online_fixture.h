#pragma once
// Shared by the online tests: stepping frames while a loopback server answers, and small pictures.
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "platform/engine.h"
#include "support/temp_folder.h"

namespace tvtest {

// Replies come in real time while frames take none: step frames with short pauses until `done`
// holds. The bound only keeps a broken test from hanging.
inline bool frames_until_answered(tv::Engine& engine, const std::function<bool()>& done) {
  for (int i = 0; i < 4000 && !done(); ++i) {
    engine.step_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// A PNG file's bytes: `w` x `h` pixels of one colour.
inline std::string png_bytes(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
  TempFolder dir;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
  const std::string file = (dir.path() / "p.png").string();
  IMG_SavePNG(s, file.c_str());
  SDL_FreeSurface(s);
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tvtest
