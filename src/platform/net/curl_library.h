#pragma once
// libcurl, loaded the first time a request is made rather than with the program: most runs make
// none, and loading it and the libraries it needs would cost every start-up.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace tv {

struct CurlLibrary {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  void (*easy_cleanup)(CURL*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// Loaded and initialised on the first call; nullptr (one warning saying why) when it cannot be:
// the game then goes on without the network.
const CurlLibrary* curl_library();
// Loads the library from `file` (a name the dynamic loader looks up, or a path); nullptr with one
// warning naming it when it cannot be loaded or lacks a function.
std::unique_ptr<CurlLibrary> load_curl_library(const std::string& file);

}  // namespace tv
