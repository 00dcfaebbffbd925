#include "tolvy/application/dev/dev_mode.hpp"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/quote.hpp"

namespace tolvy::application {
namespace {

std::atomic<bool>& devModeFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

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
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return base::NewError("cannot create an HTTP request");
  char detail[CURL_ERROR_SIZE] = {0};
  const std::string noProxy = noProxyList();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardBody);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (code == CURLE_OK) return nullptr;
  return base::Errorf("Get %s: %s", base::GoQuote(url), *detail != '\0' ? detail : curl_easy_strerror(code));
}

base::Error App::preRun() {
  const char* value = std::getenv("FRONTEND_DEVSERVER_URL");
  if (value == nullptr || *value == '\0') return nullptr;
  const std::string url = value;
  devModeFlag().store(true);
  info("Waiting for frontend dev server to start...", "url", url);
  for (int attempt = 1; attempt <= 10; ++attempt) {
    if (!getDevServer(url)) {
      info("Connected to frontend dev server!");
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
