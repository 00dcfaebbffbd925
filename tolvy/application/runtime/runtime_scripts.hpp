// The built-in scripts of the asset chain: "/tolvy/runtime.js" (the page runtime), "/tolvy/transport.js"
// (the transport's client script) and "/tolvy/custom.js", which is refused.
#pragma once

#include <memory>
#include <string_view>

#include "tolvy/base/http/handler.hpp"

namespace tolvy::application {

class App;
class Transport;

// The page runtime as built (runtime/dist/runtime.js).
std::string_view runtimeJS();

// The middleware serving the built-in scripts by the exact path of the request; other requests go on. A
// reply that cannot be written (a page that navigated away mid-load) is logged.
base::http::Middleware runtimeScriptsMiddleware(App& app, std::shared_ptr<Transport> transport);

}  // namespace tolvy::application
