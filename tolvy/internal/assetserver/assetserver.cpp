/*
 * ServeHTTP wraps the writer in a content-type sniffer, puts the logger into the request's
 * context, runs the chain built at construction (the optional middleware around a router lambda),
 * restores the caller's context and completes the sniffer. The router, serveHTTP, refuses
 * websocket upgrades, sends root document requests to the user handler through a fallback writer
 * that can substitute the built-in index page, then tries the attached service routes under a
 * shared lock and finally the user handler. ServeFile and writeBlob send a complete in-memory
 * body.
 */
#include "tolvy/internal/assetserver/assetserver.hpp"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/internal/assetserver/content_type_sniffer.hpp"
#include "tolvy/internal/assetserver/default_index.hpp"
#include "tolvy/internal/assetserver/fallback_response_writer.hpp"
#include "tolvy/internal/assetserver/logging.hpp"
#include "tolvy/internal/assetserver/mime.hpp"

namespace tolvy::internal::assetserver {
namespace {

using base::http::Handler;
using base::http::HandlerPtr;
using base::http::Request;
using base::http::ResponseWriter;

// Empty, "/" and "/index.html" count as the root document; "/index.htm" or "/Index.html" do not.
bool isRootDocument(std::string_view path) { return path.empty() || path == "/" || path == "/index.html"; }

}  // namespace

// Only one of the two fields must be set; the logger is not checked.
base::Error Options::Validate() const {
  if (!Handler && !Middleware) {
    return base::NewError("AssetServer options invalid: either Handler or Middleware must be set");
  }
  return nullptr;
}

// Applies the list from the back, so the first element wraps last and ends up outermost: {a, b}
// gives a(b(next)). Unset elements are skipped.
base::http::Middleware ChainMiddleware(std::vector<base::http::Middleware> middleware) {
  return [middleware = std::move(middleware)](HandlerPtr next) {
    for (auto it = middleware.rbegin(); it != middleware.rend(); ++it) {
      if (*it) next = (*it)(std::move(next));
    }
    return next;
  };
}

AssetServer::AssetServer(Options options) : options_(std::move(options)) {
  if (!options_.Logger) {
    options_.Logger = base::slog::DiscardLogger();
  }
  // The not-found handler is stored in place of an unset one, so the router never tests for null
  // per request.
  userHandler_ = options_.Handler ? options_.Handler : base::http::NotFoundHandler();
  // The server outlives its chain: the chain is only reached through handler_.
  HandlerPtr router = base::http::HandlerFunc(
      [this](ResponseWriter& w, Request& r) { serveHTTP(w, r, *userHandler_); });
  // A middleware that returns null would leave no handler, which the next line replaces with the
  // bare router.
  handler_ = options_.Middleware ? options_.Middleware(router) : router;
  if (!handler_) handler_ = router;
}

base::Result<std::shared_ptr<AssetServer>> NewAssetServer(Options options) {
  return std::shared_ptr<AssetServer>(new AssetServer(std::move(options)));
}

void AssetServer::ServeHTTP(ResponseWriter& w, Request& r) {
  const auto start = std::chrono::steady_clock::now();
  // Every handler writes through the sniffer rather than w, so the status it records is the one
  // logged below.
  contentTypeSniffer sniffer(w);
  const base::slog::Logger& logger = *options_.Logger;
  // Checked once up front, so the path is escaped only when the debug record will be written.
  const bool logRequest = logger.Enabled(base::slog::Level::Debug);
  // Routing may cut the path; the record names the path as requested.
  const std::string path = logRequest ? r.URL.EscapedPath() : std::string();

  // Completing the sniffer flushes what it held back; a failed write is logged at error level with
  // the request URI.
  auto finish = [&] {
    if (base::Result<size_t> sent = sniffer.complete(); !sent) {
      logger.Error("Error writing response data.", "uri", r.RequestURI, "error", sent.Err());
    }
  };
  // The handlers see the request with the logger in its context; the caller gets its own context back.
  const base::Context callerContext = r.Context();
  // The logger is stored under kAssetServerLogger, which is how handlers reach it from the
  // request's context.
  r = std::move(r).WithContext(base::WithValue(callerContext, std::string(kAssetServerLogger), options_.Logger));
  // If the chain throws, the context is restored and the reply completed before rethrowing, so the
  // caller gets its own request and a finished writer either way.
  try {
    handler_->ServeHTTP(sniffer, r);
  } catch (...) {
    r = std::move(r).WithContext(callerContext);
    finish();
    throw;
  }
  r = std::move(r).WithContext(callerContext);

  if (logRequest) {
    logger.Debug("Asset Request:", "windowName", r.Header.Get("x-tolvy-window-name"), "windowID",
                 r.Header.Get("x-tolvy-window-id"), "code", sniffer.status(), "method", r.Method, "path", path,
                 "duration", std::chrono::steady_clock::now() - start);
  }
  finish();
}

void AssetServer::serveHTTP(ResponseWriter& rw, Request& req, Handler& userHandler) {
  // Checked first, so no service or handler sees an upgrade request; the value compare ignores
  // letter case.
  if (base::EqualFoldASCII(req.Header.Get("Upgrade"), "websocket")) {
    rw.WriteHeader(base::http::kStatusNotImplemented);
    return;
  }
  const std::string& path = req.URL.Path;

  if (isRootDocument(path)) {
    // A copy: the asset handler may change the request's header before the fallback runs.
    const std::string language = req.Header.Get("accept-language");
    // language is captured by reference; the fallback runs only within the userHandler call below,
    // while language is still in scope.
    auto fallback = base::http::HandlerFunc([this, &language](ResponseWriter& w, Request&) {
      w.Header().Set("Content-Type", "text/html; charset=utf-8");
      writeBlob(w, "index.html", defaultIndexHTML(language));
    });
    fallbackResponseWriter writer(rw, req, *fallback);
    userHandler.ServeHTTP(writer, req);
    return;
  }

  HandlerPtr serviceHandler;
  size_t routeLength = 0;
  {
    // A shared lock lets concurrent requests read the routes together while AttachServiceHandler
    // takes it exclusively; the handler is copied out so the lock is released before serving.
    std::shared_lock lock(servicesLock_);
    for (const service& s : services_) {
      // Plain prefix match in attachment order: with /api attached before /api/v2, both /api/v2/y
      // and /apix go to /api.
      if (path.starts_with(s.Route)) {
        serviceHandler = s.Handler;
        routeLength = s.Route.size();
        break;
      }
    }
  }
  if (serviceHandler) {
    // Cutting "/api" from "/api/x" leaves "/x"; a path equal to the route leaves an empty path.
    req.URL.Path.erase(0, routeLength);
    serviceHandler->ServeHTTP(rw, req);
    return;
  }
  userHandler.ServeHTTP(rw, req);
}

void AssetServer::AttachServiceHandler(std::string route, HandlerPtr handler) {
  std::unique_lock lock(servicesLock_);
  services_.push_back(service{std::move(route), std::move(handler)});
}

void AssetServer::LogDetails() const {
  std::vector<base::slog::Attr> attrs{
      {"middleware", base::slog::BoolValue(static_cast<bool>(options_.Middleware))},
      {"handler", base::slog::BoolValue(static_cast<bool>(options_.Handler))},
  };
  // An unset or empty variable adds no attribute.
  if (const char* devServer = std::getenv("FRONTEND_DEVSERVER_URL"); devServer != nullptr && *devServer != '\0') {
    attrs.push_back({"devServerURL", base::slog::StringValue(devServer)});
  }
  options_.Logger->LogAttrs(base::slog::Level::Info, "AssetServer Info:", std::move(attrs));
}

void AssetServer::writeBlob(ResponseWriter& w, std::string_view name, std::string_view blob) const {
  if (base::Error err = ServeFile(w, name, blob)) serveError(w, err, "Error writing file content.", "filename", name);
}

base::Error ServeFile(ResponseWriter& w, std::string_view filename, std::string_view blob) {
  base::http::Header& header = w.Header();
  header.Set("Content-Length", std::to_string(blob.size()));
  // A Content-Type already set by the caller, such as the fallback's HTML type, is kept; otherwise
  // it is derived from the file name and content.
  if (header.Get("Content-Type").empty()) header.Set("Content-Type", GetMimetype(filename, blob));
  w.WriteHeader(base::http::kStatusOK);
  base::Result<size_t> written = w.Write(blob);
  // The 200 is already written, so a failed body write can only be returned, not changed into
  // another status.
  return written ? base::Error() : written.Err();
}

}  // namespace tolvy::internal::assetserver
