/*
 * Builds a window's start URL from one process-wide origin under a mutex. Each call may first move
 * the origin onto the development server's port named in FRONTEND_DEVSERVER_URL, then resolves the
 * window URL against it. The port change persists, so later calls keep it even after the variable
 * is unset.
 */
#include "tolvy/internal/assetserver/start_url.hpp"

#include <cstdlib>
#include <mutex>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/base/url.hpp"

namespace tolvy::internal::assetserver {
namespace {

// The URL is changed in place when a port is adopted, so every read and write happens under the
// mutex.
struct originState {
  std::mutex mu;
  base::URL url{.Scheme = "tolvy", .Host = "localhost"};
};

originState& baseURL() {
  static auto* o = new originState();
  return *o;
}

}  // namespace

base::Result<std::string> GetStartURL(std::string_view windowURL) {
  originState& origin = baseURL();
  std::lock_guard lock(origin.mu);
  std::string start = origin.url.String();

  if (const char* devServer = std::getenv("FRONTEND_DEVSERVER_URL"); devServer != nullptr && *devServer != '\0') {
    base::Result<base::URL> parsed = base::ParseURL(devServer);
    if (!parsed) {
      return base::Errorf(
          "error parsing environment variable `FRONTEND_DEVSERVER_URL`: %w. Please check your `Taskfile.yml` file",
          parsed.Err());
    }
    // Only the port is taken from the development server; the host stays the origin's. An IPv6
    // host would need brackets before a port is appended.
    if (const std::string port = parsed->Port(); !port.empty()) {
      std::string host = origin.url.Hostname();
      if (host.find(':') != std::string::npos) host = "[" + host + "]";
      origin.url.Host = host + ":" + port;
      start = origin.url.String();
    }
  }

  // Resolution follows URL reference rules: "/a/../b/" becomes "/b/", and an absolute URL replaces
  // the origin entirely.
  if (!windowURL.empty()) {
    base::Result<base::URL> resolved = origin.url.Parse(windowURL);
    if (!resolved) return base::Errorf("error parsing URL: %w", resolved.Err());
    start = resolved->String();
  }
  return start;
}

}  // namespace tolvy::internal::assetserver
