// The front end served by a separate development server: a reverse proxy to it, with retries while it is
// still starting.
#pragma once

#include <chrono>
#include <functional>

#include "tolvy/base/error.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/url.hpp"

namespace tolvy::internal::assetserver {

// How the proxy sends a request: up to maxRetries attempts, delay apart, while the server refuses the
// connection (it may still be starting). Any other failure is answered 502 at once. A request is only sent
// again while none of its body has gone out.
struct retryTransport {
  int maxRetries = 50;
  std::chrono::nanoseconds delay = std::chrono::milliseconds(50);
  // Called before each attempt with its number (from 1); lets tests count them.
  std::function<void(int attempt)> onAttempt;
};

// The system's words for a socket error number, as a cause ("connection refused", "network is
// unreachable"); "" for none.
std::string socketCause(long osErrno);
// Whether a transfer failed with libcurl's code curlCode because the server refused the connection: the
// one failure that is tried again.
bool isRefused(int curlCode, long osErrno);

// Whether connections to target's host are made over IPv4 only: for "localhost" and "127.0.0.1" exactly.
bool dialsIPv4Only(const base::URL& target);

// The reverse proxy to target: a request keeps its path and query, joined to target's; failures are logged
// through the request's context and answered 502. A reply cut off after its status went out is aborted
// with base::Panic(base::http::ErrAbortHandler()).
base::http::HandlerPtr newExternalAssetsHandler(base::URL target, retryTransport transport = {});

// A handler that answers every request 500 with the text of err, after logging it.
base::http::HandlerPtr newInvalidDevServerHandler(base::Error err);

// The handler for the variable FRONTEND_DEVSERVER_URL: none when it is unset or empty.
base::http::HandlerPtr devServerHandlerFromEnvironment();

}  // namespace tolvy::internal::assetserver
