/*
 * Supports development mode. When FRONTEND_DEVSERVER_URL is set, preRun marks the process and
 * polls the server with getDevServer up to ten times, half a second apart, ending through fatal if
 * no try succeeds. postQuit then tells the user the watcher outlives the app. getDevServer loads
 * curl at run time and makes one GET whose body is discarded.
 */
#include "tolvy/application/dev/dev_mode.hpp"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/curl.hpp"
#include "tolvy/base/quote.hpp"

namespace tolvy::application {
namespace {

// Atomic so devMode can be read from any thread once preRun has set it.
std::atomic<bool>& devModeFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Reports every byte as consumed; returning less would make curl abort with a write error.
size_t discardBody(char*, size_t size, size_t n, void*) { return size * n; }

// What a default client skips in any case: the loopback names never go through a proxy.
std::string noProxyList() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return std::string(value) + "," + list;
  }
  return list;
}

}  // namespace

bool devMode() { return devModeFlag().load(); }

base::Error getDevServer(const std::string& url, std::chrono::milliseconds timeout) {
  base::Result<const base::curl::Library*> loaded = base::curl::Load();
  if (!loaded) return base::Errorf("Get %s: %s", base::GoQuote(url), loaded.Err().Message());
  const base::curl::Library& lib = **loaded;
  CURL* curl = lib.easy_init();
  if (curl == nullptr) return base::NewError("cannot create an HTTP request");
  // curl fills this with a detailed message on failure, and it is preferred over easy_strerror
  // when not empty.
  char detail[CURL_ERROR_SIZE] = {0};
  // Held in a named string so the pointer handed to curl stays valid through easy_perform.
  const std::string noProxy = noProxyList();
  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Stops curl from using signals for its timeout.
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  lib.easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardBody);
  CURLcode code = lib.easy_perform(curl);
  lib.easy_cleanup(curl);
  // Any completed response counts, whatever its status code, since HTTP error statuses are not
  // turned into failures here.
  if (code == CURLE_OK) return nullptr;
  return base::Errorf("Get %s: %s", base::GoQuote(url), *detail != '\0' ? detail : lib.easy_strerror(code));
}

base::Error App::preRun() {
  const char* value = std::getenv("FRONTEND_DEVSERVER_URL");
  if (value == nullptr || *value == '\0') return nullptr;
  const std::string url = value;
  // Set before the first try, so devMode reports true even while waiting.
  devModeFlag().store(true);
  info("Waiting for frontend dev server to start...", "url", url);
  for (int attempt = 1; attempt <= 10; ++attempt) {
    if (!getDevServer(url)) {
      info("Connected to frontend dev server!");
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // "Retrying..." is logged after the 1st, 3rd, 5th, 7th and 9th failed tries. The whole wait is
    // bounded by about 10 × (5 s + 0.5 s).
    if (attempt % 2 == 1) info("Retrying...");
  }
  fatal("unable to connect to frontend server. Please check it is running - FRONTEND_DEVSERVER_URL='%s'", url);
}

void App::postQuit() {
  if (!devMode()) return;
  info("The application has terminated, but the watcher is still running.");
  info("To terminate the watcher, press CTRL+C");
}

}  // namespace tolvy::application
