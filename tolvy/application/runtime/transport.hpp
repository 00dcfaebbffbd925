// The channel over which page script calls the back end, and the optional roles a transport may take in
// the asset chain. application::New starts the transport and hands it the message processor.
#pragma once

#include <memory>
#include <string>

#include "tolvy/base/context.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/http/handler.hpp"

namespace tolvy::application {

class MessageProcessor;

class Transport {
 public:
  virtual ~Transport() = default;
  // Script served as "/tolvy/transport.js"; empty for none.
  virtual std::string JSClient() = 0;
  // Starts carrying calls to processor. ctx is the application's context; it is not kept.
  virtual base::Error Start(const base::Context& ctx, std::shared_ptr<MessageProcessor> processor) = 0;
  virtual base::Error Stop() = 0;
};

// A transport that answers requests of the asset chain: New appends its middleware innermost.
class TransportHTTPHandler {
 public:
  virtual ~TransportHTTPHandler() = default;
  virtual base::http::Middleware Handler() = 0;
};

// A transport that serves the application's assets itself: New hands it the asset server.
class AssetServerTransport : public Transport {
 public:
  virtual base::Error ServeAssets(base::http::HandlerPtr assetHandler) = 0;
};

}  // namespace tolvy::application
