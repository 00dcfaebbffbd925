/*
 * Loads libcurl at run time with dlopen, resolves the functions the program calls into one static
 * Library, and runs the library's global initialisation. Load keeps the first result, pointer or
 * error, in a function-local static, so loading happens once however many threads ask.
 */
#include "tolvy/base/curl.hpp"

#include <dlfcn.h>

#include <string>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::base::curl {
namespace {

// The name of the library's binary interface, the same since 2006.
constexpr char kSoname[] = "libcurl.so.4";

// Records only the first missing name but still looks up the rest.
template <typename F>
void find(void* handle, const char* name, F*& out, std::string& missing) {
  out = reinterpret_cast<F*>(dlsym(handle, name));
  if (out == nullptr && missing.empty()) missing = name;
}

Result<const Library*> load() {
  // Kept for the life of the process, as a linked library would be: transfers may still run at exit.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves every symbol at load, so an unusable library fails here rather than at its
  // first call.
  if (handle == nullptr) {
    const char* why = dlerror();
    return Errorf("cannot load %s, which sending HTTP requests needs: %s", kSoname, why != nullptr ? why : "");
  }
  static Library lib;
  std::string missing;
  CURLcode (*globalInit)(long) = nullptr;
  find(handle, "curl_global_init", globalInit, missing);
  find(handle, "curl_easy_init", lib.easy_init, missing);
  find(handle, "curl_easy_setopt", lib.easy_setopt, missing);
  find(handle, "curl_easy_perform", lib.easy_perform, missing);
  find(handle, "curl_easy_getinfo", lib.easy_getinfo, missing);
  find(handle, "curl_easy_cleanup", lib.easy_cleanup, missing);
  find(handle, "curl_easy_strerror", lib.easy_strerror, missing);
  find(handle, "curl_slist_append", lib.slist_append, missing);
  find(handle, "curl_slist_free_all", lib.slist_free_all, missing);
  if (!missing.empty()) return Errorf("%s has no function %s", kSoname, missing);
  // Initialised only after every function was found, so easy_strerror is there to describe a
  // failure.
  if (CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return Errorf("%s could not be initialised: %s", kSoname, lib.easy_strerror(code));
  }
  return &lib;
}

}  // namespace

Result<const Library*> Load() {
  static const Result<const Library*> library = load();
  return library;
}

}  // namespace tolvy::base::curl
