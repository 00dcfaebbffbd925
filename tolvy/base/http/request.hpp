// An HTTP request as a handler sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tolvy/base/context.hpp"
#include "tolvy/base/http/body.hpp"
#include "tolvy/base/http/header.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/base/url.hpp"

namespace tolvy::base::http {

class Request {
 public:
  std::string Method = "GET";
  base::URL URL;
  std::string Proto = "HTTP/1.1";
  int ProtoMajor = 1;
  int ProtoMinor = 1;
  http::Header Header;
  // Never null: a request without a body has NoBody(). Shared by the copies WithContext makes.
  std::shared_ptr<http::Body> Body = NoBody();
  // Length of the body in bytes; -1 when unknown.
  int64_t ContentLength = 0;
  std::string Host;
  std::string RemoteAddr;
  // The target as received, e.g. "/path?q=1".
  std::string RequestURI;

  // The context of the request; the background context unless one was given.
  const base::Context& Context() const noexcept { return ctx_; }
  // A copy of the request carrying ctx. Move from a request you own to avoid copying its fields:
  // `req = std::move(req).WithContext(ctx);`
  Request WithContext(base::Context ctx) const&;
  Request WithContext(base::Context ctx) &&;

 private:
  base::Context ctx_;
};

// A request for method and target (an absolute URL or a reference), as a client builds one: Host from the
// URL, ContentLength from a StringBody (0 without body, -1 for any other body), Proto HTTP/1.1. An empty
// method means GET. Fails on an invalid method or URL.
Result<Request> NewRequest(base::Context ctx, std::string_view method, std::string_view target,
                           std::shared_ptr<http::Body> body = nullptr);

}  // namespace tolvy::base::http
