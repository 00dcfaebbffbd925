// The application's asset server: the middleware chain around the router and the logger it writes to.
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/runtime/runtime_scripts.hpp"
#include "tolvy/application/runtime/transport.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"

namespace tolvy::application {

void App::buildAssetServer() {
  namespace assetserver = internal::assetserver;
  std::vector<base::http::Middleware> chain{
      [middleware = options_.Assets.Middleware](base::http::HandlerPtr next) {
        return middleware ? middleware(std::move(next)) : next;
      },
      // The runtime-script middleware of this application and its transport (runtime_scripts.cpp).
      runtimeScriptsMiddleware(*this, transport_),
      // The transport's own middleware, innermost, when the transport serves HTTP.
      [transport = std::dynamic_pointer_cast<TransportHTTPHandler>(transport_)](base::http::HandlerPtr next) {
        return transport ? transport->Handler()(std::move(next)) : next;
      },
  };
  auto logger = options_.Assets.DisableLogging
                    ? base::slog::DiscardLogger()
                    : Logger;
  base::Result<std::shared_ptr<assetserver::AssetServer>> server = assetserver::NewAssetServer({
      .Handler = options_.Assets.Handler,
      .Middleware = assetserver::ChainMiddleware(std::move(chain)),
      .Logger = std::move(logger),
  });
  if (!server) fatal("application initialisation failed: %w", server.Err());
  assets_ = std::move(*server);
  assets_->LogDetails();

  // A transport that serves the assets itself is handed the server.
  if (auto transport = std::dynamic_pointer_cast<AssetServerTransport>(transport_)) {
    if (base::Error err = transport->ServeAssets(assets_)) {
      fatal("failed to configure transport for serving assets: %w", err);
    }
    debug("Transport configured to serve assets");
  }
}

}  // namespace tolvy::application
