/*
 * Looks up two SDL2_image functions by name at run time; the function-local static keeps the first
 * result, even nullptr, so a failed load is neither retried nor warned about again.
 */
#include "platform/image_library.h"

#include "platform/shared_library.h"

namespace tv {

std::unique_ptr<ImageLibrary> load_image_library(const std::string& file) {
  SharedLibrary library(file, "Pictures", "screenshots and downloaded pictures are left out");
  auto loaded = std::make_unique<ImageLibrary>();
  library.find(loaded->save_png, "IMG_SavePNG");
  library.find(loaded->load, "IMG_Load_RW");
  if (!library.complete()) return nullptr;
  return loaded;
}

const ImageLibrary* image_library() {
  static const std::unique_ptr<ImageLibrary> lib = load_image_library(kImageLibraryFile);
  return lib.get();
}

}  // namespace tv
