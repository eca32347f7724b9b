#include "platform/audio/mixer_library.h"

#include <dlfcn.h>

#include <type_traits>

#include "platform/log.h"

namespace tv {

std::unique_ptr<MixerLibrary> load_mixer_library(const std::string& file) {
  const char* name = file.c_str();
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    warningf("Sound: {} cannot be loaded ({}); the game goes on silent", name, why ? why : "?");
    return nullptr;
  }
  auto loaded = std::make_unique<MixerLibrary>();
  MixerLibrary& lib = *loaded;
  bool complete = true;
  auto find = [&](auto& fn, const char* symbol) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, symbol));
    if (!fn && complete) warningf("Sound: {} has no {}; the game goes on silent", name, symbol);
    complete = complete && fn;
  };
  find(lib.init, "Mix_Init");
  find(lib.quit, "Mix_Quit");
  find(lib.open_audio_device, "Mix_OpenAudioDevice");
  find(lib.close_audio, "Mix_CloseAudio");
  find(lib.query_spec, "Mix_QuerySpec");
  find(lib.allocate_channels, "Mix_AllocateChannels");
  find(lib.hook_music, "Mix_HookMusic");
  find(lib.quick_load_raw, "Mix_QuickLoad_RAW");
  find(lib.load_wav, "Mix_LoadWAV_RW");
  find(lib.free_chunk, "Mix_FreeChunk");
  find(lib.play_channel, "Mix_PlayChannelTimed");
  find(lib.halt_channel, "Mix_HaltChannel");
  find(lib.volume, "Mix_Volume");
  find(lib.pause, "Mix_Pause");
  find(lib.resume, "Mix_Resume");
  find(lib.playing, "Mix_Playing");
  find(lib.group_available, "Mix_GroupAvailable");
  find(lib.group_oldest, "Mix_GroupOldest");
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  return loaded;
}

}  // namespace tv
