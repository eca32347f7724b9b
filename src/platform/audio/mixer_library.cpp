/*
 * Looks up the SDL2_mixer functions by name at run time and fills a table of pointers that callers
 * use instead of linked symbols. Each field is paired by hand with its exported name, so a
 * function added to the struct needs its own lookup here.
 */
#include "platform/audio/mixer_library.h"

#include "platform/shared_library.h"

namespace tv {

std::unique_ptr<MixerLibrary> load_mixer_library(const std::string& file) {
  SharedLibrary library(file, "Sound", "the game goes on silent");
  // make_unique value-initialises the struct, so the pointers start out null.
  auto loaded = std::make_unique<MixerLibrary>();
  MixerLibrary& lib = *loaded;
  library.find(lib.init, "Mix_Init");
  library.find(lib.quit, "Mix_Quit");
  library.find(lib.open_audio_device, "Mix_OpenAudioDevice");
  library.find(lib.close_audio, "Mix_CloseAudio");
  library.find(lib.query_spec, "Mix_QuerySpec");
  library.find(lib.allocate_channels, "Mix_AllocateChannels");
  library.find(lib.hook_music, "Mix_HookMusic");
  library.find(lib.quick_load_raw, "Mix_QuickLoad_RAW");
  library.find(lib.load_wav, "Mix_LoadWAV_RW");
  library.find(lib.free_chunk, "Mix_FreeChunk");
  library.find(lib.play_channel, "Mix_PlayChannelTimed");
  library.find(lib.halt_channel, "Mix_HaltChannel");
  library.find(lib.volume, "Mix_Volume");
  library.find(lib.pause, "Mix_Pause");
  library.find(lib.resume, "Mix_Resume");
  library.find(lib.playing, "Mix_Playing");
  library.find(lib.group_available, "Mix_GroupAvailable");
  library.find(lib.group_oldest, "Mix_GroupOldest");
  // Tested once after all the lookups: a partly filled table is never handed out.
  if (!library.complete()) return nullptr;
  return loaded;
}

}  // namespace tv
