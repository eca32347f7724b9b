/*
 * Fills a table of libcurl function pointers at run time and initialises the library before
 * handing the table out. load_curl_library does the work for a given file; curl_library calls it
 * once and shares the result with every caller.
 */
#include "platform/net/curl_library.h"

#include <string>

#include "platform/log.h"
#include "platform/shared_library.h"

namespace tv {

std::unique_ptr<CurlLibrary> load_curl_library(const std::string& file) {
  SharedLibrary library(file, "HTTP", "the game goes on without the network");
  auto loaded = std::make_unique<CurlLibrary>();
  CurlLibrary& lib = *loaded;
  // Kept out of the table because only this function calls it.
  CURLcode (*global_init)(long) = nullptr;
  library.find(global_init, "curl_global_init");
  library.find(lib.easy_init, "curl_easy_init");
  library.find(lib.easy_setopt, "curl_easy_setopt");
  library.find(lib.easy_getinfo, "curl_easy_getinfo");
  library.find(lib.easy_strerror, "curl_easy_strerror");
  library.find(lib.easy_cleanup, "curl_easy_cleanup");
  library.find(lib.multi_init, "curl_multi_init");
  library.find(lib.multi_add_handle, "curl_multi_add_handle");
  library.find(lib.multi_remove_handle, "curl_multi_remove_handle");
  library.find(lib.multi_perform, "curl_multi_perform");
  library.find(lib.multi_info_read, "curl_multi_info_read");
  library.find(lib.multi_cleanup, "curl_multi_cleanup");
  library.find(lib.slist_append, "curl_slist_append");
  library.find(lib.slist_free_all, "curl_slist_free_all");
  // Checked once after all the lookups and before global_init is called, since a missing function
  // would leave a pointer unusable.
  if (!library.complete()) return nullptr;
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    warningf("HTTP: {} cannot start; the game goes on without the network", file);
    return nullptr;
  }
  return loaded;
}

const CurlLibrary* curl_library() {
  // The static also remembers a failure: nullptr is kept and loading is not tried again.
  static const std::unique_ptr<CurlLibrary> lib = load_curl_library("libcurl.so.4");
  return lib.get();
}

}  // namespace tv
