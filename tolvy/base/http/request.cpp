/*
 * Builds requests the way a client does. NewRequest checks the method, parses the target, drops an
 * empty port from the host, sizes a StringBody and attaches the context; WithContext either copies
 * the request or moves it.
 */
#include "tolvy/base/http/request.hpp"

#include <algorithm>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::base::http {
namespace {

bool validMethod(std::string_view method) {
  static constexpr std::string_view kPunct = "!#$%&'*+-.^_`|~";
  // A method must be a non-empty token of letters, digits and the listed punctuation, so "GET X"
  // fails on its space.
  return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kPunct.find(c) != std::string_view::npos;
  });
}

// "host:" names the default port; it is the same host as "host".
std::string removeEmptyPort(std::string host) {
  const size_t colon = host.rfind(':');
  // Only a colon that ends the host is removed: "localhost:" becomes "localhost", while
  // "localhost:80" stays as it is.
  if (colon != std::string::npos && colon + 1 == host.size() && host.find(']', colon) == std::string::npos) {
    host.pop_back();
  }
  return host;
}

}  // namespace

Request Request::WithContext(base::Context ctx) const& {
  Request copy = *this;
  copy.ctx_ = std::move(ctx);
  return copy;
}

Request Request::WithContext(base::Context ctx) && {
  ctx_ = std::move(ctx);
  return std::move(*this);
}

Result<Request> NewRequest(base::Context ctx, std::string_view method, std::string_view target,
                           std::shared_ptr<http::Body> body) {
  if (method.empty()) method = "GET";
  if (!validMethod(method)) return Errorf("net/http: invalid method %q", method);
  Result<base::URL> url = ParseURL(target);
  if (!url) return url.Err();
  Request req;
  req.Method = std::string(method);
  req.URL = std::move(*url);
  req.URL.Host = removeEmptyPort(std::move(req.URL.Host));
  req.Host = req.URL.Host;
  if (body) {
    // Only a StringBody knows its length here. Any other body gives -1, and no body leaves 0 with
    // the NoBody default.
    auto* bytes = dynamic_cast<StringBody*>(body.get());
    req.ContentLength = bytes ? static_cast<int64_t>(bytes->Len()) : -1;
    req.Body = std::move(body);
  }
  return std::move(req).WithContext(std::move(ctx));
}

}  // namespace tolvy::base::http
