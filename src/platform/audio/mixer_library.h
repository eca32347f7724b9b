#pragma once
// SDL2_mixer, loaded by the sound output rather than with the program: it brings the libraries of
// every format it can decode (none of which our own synthesised sounds need), and loading them on
// a thread of their own while the first frames are made keeps them off the time to the first
// picture.
#include <SDL_mixer.h>

#include <memory>
#include <string>

namespace tv {

struct MixerLibrary {
  int (*init)(int flags);
  void (*quit)();
  int (*open_audio_device)(int frequency, Uint16 format, int channels, int chunk_size, const char* device,
                           int allowed_changes);
  void (*close_audio)();
  int (*query_spec)(int* frequency, Uint16* format, int* channels);
  int (*allocate_channels)(int count);
  void (*hook_music)(void (*mix)(void* data, Uint8* stream, int len), void* data);
  Mix_Chunk* (*quick_load_raw)(Uint8* memory, Uint32 length);
  Mix_Chunk* (*load_wav)(SDL_RWops* source, int close_source);
  void (*free_chunk)(Mix_Chunk* chunk);
  int (*play_channel)(int channel, Mix_Chunk* chunk, int loops, int ticks);
  int (*halt_channel)(int channel);
  int (*volume)(int channel, int volume);
  void (*pause)(int channel);
  void (*resume)(int channel);
  int (*playing)(int channel);
  int (*group_available)(int tag);
  int (*group_oldest)(int tag);
};

// The library's usual name.
inline constexpr const char* kMixerLibraryFile = "libSDL2_mixer-2.0.so.0";

// Loads the library from `file` (a name the dynamic loader looks up, or a path); nullptr with one
// warning naming it when it cannot be loaded or lacks a function.
std::unique_ptr<MixerLibrary> load_mixer_library(const std::string& file);

}  // namespace tv
