#include "platform/net/curl_library.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "platform/log.h"

namespace tv {

std::unique_ptr<CurlLibrary> load_curl_library(const std::string& file) {
  const char* name = file.c_str();
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    warningf("HTTP: {} cannot be loaded ({}); the game goes on without the network", name, why ? why : "?");
    return nullptr;
  }
  auto loaded = std::make_unique<CurlLibrary>();
  CurlLibrary& lib = *loaded;
  bool complete = true;
  auto find = [&](auto& fn, const char* symbol) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, symbol));
    if (!fn && complete) warningf("HTTP: {} has no {}; the game goes on without the network", name, symbol);
    complete = complete && fn;
  };
  CURLcode (*global_init)(long) = nullptr;
  find(global_init, "curl_global_init");
  find(lib.easy_init, "curl_easy_init");
  find(lib.easy_setopt, "curl_easy_setopt");
  find(lib.easy_getinfo, "curl_easy_getinfo");
  find(lib.easy_strerror, "curl_easy_strerror");
  find(lib.easy_cleanup, "curl_easy_cleanup");
  find(lib.multi_init, "curl_multi_init");
  find(lib.multi_add_handle, "curl_multi_add_handle");
  find(lib.multi_remove_handle, "curl_multi_remove_handle");
  find(lib.multi_perform, "curl_multi_perform");
  find(lib.multi_info_read, "curl_multi_info_read");
  find(lib.multi_cleanup, "curl_multi_cleanup");
  find(lib.slist_append, "curl_slist_append");
  find(lib.slist_free_all, "curl_slist_free_all");
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    warningf("HTTP: {} cannot start; the game goes on without the network", name);
    return nullptr;
  }
  return loaded;
}

const CurlLibrary* curl_library() {
  static const std::unique_ptr<CurlLibrary> lib = load_curl_library("libcurl.so.4");
  return lib.get();
}

}  // namespace tv
