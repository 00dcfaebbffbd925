/*
 * Serves the page runtime and the transport's client script from the HTTP middleware chain. The
 * request path must match exactly, and every other request goes to the next handler. A failed
 * write is logged through the application's logger when there is one, and the request ends there
 * either way.
 */
#include "tolvy/application/runtime/runtime_scripts.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/runtime/transport.hpp"
#include "tolvy/embedded/application_runtime_js.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"

namespace tolvy::application {

std::string_view runtimeJS() {
  // Read from the embedded files on the first call only; later calls return the same view.
  static const std::string_view script = *tolvy::embedded::application_runtime_js().ReadFile("runtime.js");
  return script;
}

base::http::Middleware runtimeScriptsMiddleware(App& app, std::shared_ptr<Transport> transport) {
  return [&app, transport = std::move(transport)](base::http::HandlerPtr next) {
    return base::http::HandlerFunc([&app, transport, next](base::http::ResponseWriter& w, base::http::Request& r) {
      const std::string& path = r.URL.Path;
      // Answered with not-found before next is reached, so no later handler can serve this path.
      if (path == "/tolvy/custom.js") return base::http::NotFound(w, r);
      if (path == "/tolvy/runtime.js") {
        if (base::Error err = internal::assetserver::ServeFile(w, "runtime.js", runtimeJS())) {
          if (app.Logger) app.Logger->Error("unable to serve runtime.js", "error", err);
        }
        return;
      }
      if (path == "/tolvy/transport.js") {
        // Without a transport the script is served empty rather than passed on.
        const std::string client = transport ? transport->JSClient() : std::string();
        if (base::Error err = internal::assetserver::ServeFile(w, "transport.js", client)) {
          if (app.Logger) app.Logger->Error("unable to serve transport.js", "error", err);
        }
        return;
      }
      next->ServeHTTP(w, r);
    });
  };
}

}  // namespace tolvy::application
