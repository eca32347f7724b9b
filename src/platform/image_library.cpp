#include "platform/image_library.h"

#include <dlfcn.h>

#include <type_traits>

#include "platform/log.h"

namespace tv {

std::unique_ptr<ImageLibrary> load_image_library(const std::string& file) {
  const char* name = file.c_str();
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    warningf("Pictures: {} cannot be loaded ({}); screenshots and downloaded pictures are left out", name,
             why ? why : "?");
    return nullptr;
  }
  auto loaded = std::make_unique<ImageLibrary>();
  bool complete = true;
  auto find = [&](auto& fn, const char* symbol) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, symbol));
    if (!fn && complete)
      warningf("Pictures: {} has no {}; screenshots and downloaded pictures are left out", name, symbol);
    complete = complete && fn;
  };
  find(loaded->save_png, "IMG_SavePNG");
  find(loaded->load, "IMG_Load_RW");
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  return loaded;
}

const ImageLibrary* image_library() {
  static const std::unique_ptr<ImageLibrary> lib = load_image_library(kImageLibraryFile);
  return lib.get();
}

}  // namespace tv
