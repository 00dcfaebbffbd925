// libcurl, loaded the first time a request is to be sent. Only development mode sends requests (the wait for
// the development server and the proxy to it); a program linked against the library loaded it, and the
// twenty-odd libraries it needs, at every start.
#pragma once

#include <curl/curl.h>

#include "tolvy/base/result.hpp"

namespace tolvy::base::curl {

// The functions of libcurl that the program calls.
struct Library {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The library, loaded and initialised on the first call from any thread; every later call gives the same
// one, or the same error when it could not be loaded.
Result<const Library*> Load();

}  // namespace tolvy::base::curl
