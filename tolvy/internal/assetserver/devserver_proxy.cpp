/*
 * Forwards asset requests to a development server through libcurl and streams its reply into the
 * handler's writer. externalAssetsHandler::roundTrip calls send() once per attempt, each with a
 * fresh exchange. The exchange's callbacks gather the status and headers, write the head without
 * hop-by-hop fields once a final header block ends, stream each body chunk out and feed the
 * request body upload. Only a refused connection is retried. A failure before the head answers
 * 502, and a failure after it aborts the reply. devServerHandlerFromEnvironment picks the handler
 * from FRONTEND_DEVSERVER_URL.
 */
#include "tolvy/internal/assetserver/devserver_proxy.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/curl.hpp"
#include "tolvy/base/http/abort.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/assetserver/logging.hpp"

namespace tolvy::internal::assetserver {
namespace {

using base::http::Request;
using base::http::ResponseWriter;

// Headers that belong to one connection, never passed across the proxy.
constexpr std::string_view kHopHeaders[] = {
    "Connection", "Proxy-Connection", "Keep-Alive", "Proxy-Authenticate", "Proxy-Authorization",
    "Te",         "Trailer",          "Transfer-Encoding", "Upgrade",
};

// Matches names without regard to ASCII case, both against the fixed list and against the names
// that a Connection header lists.
bool isHopHeader(std::string_view name, const std::vector<std::string>& connectionNamed) {
  for (std::string_view hop : kHopHeaders) {
    if (base::EqualFoldASCII(name, hop)) return true;
  }
  for (const std::string& named : connectionNamed) {
    if (base::EqualFoldASCII(name, named)) return true;
  }
  return false;
}

// Trims spaces and tabs at the front and also CR and LF at the back, which removes the line ending
// that each header line from libcurl carries.
std::string trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

// The field names that a Connection header lists as hop-by-hop as well.
std::vector<std::string> connectionNamed(const base::http::Header& header) {
  std::vector<std::string> names;
  for (const std::string& value : header.Values("Connection")) {
    size_t start = 0;
    // Using <= lets the last or only element be read; "keep-alive, X-Foo" yields "keep-alive" and
    // then "X-Foo", and empty pieces such as the one between ",," are skipped.
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      std::string name = trimSpace(std::string_view(value).substr(start, comma - start));
      if (!name.empty()) names.push_back(std::move(name));
      start = comma + 1;
    }
  }
  return names;
}

// Joins two paths with exactly one slash between them: "/base/" with "/x" gives "/base/x", "/base"
// with "x" gives "/base/x", and two empty strings give "/".
std::string singleJoiningSlash(const std::string& a, const std::string& b) {
  const bool aslash = !a.empty() && a.back() == '/';
  const bool bslash = !b.empty() && b.front() == '/';
  if (aslash && bslash) return a + b.substr(1);
  if (!aslash && !bslash) return a + "/" + b;
  return a + b;
}

std::string outgoingURL(const base::URL& target, const base::URL& in) {
  std::string url = target.Scheme + "://" + target.Host + singleJoiningSlash(target.EscapedPath(), in.EscapedPath());
  std::string query;
  if (target.RawQuery.empty() || in.RawQuery.empty()) {
    query = target.RawQuery + in.RawQuery;
  } else {
    query = target.RawQuery + "&" + in.RawQuery;
  }
  if (!query.empty()) url += "?" + query;
  return url;
}

std::string clientIP(const std::string& remoteAddr) {
  if (remoteAddr.empty()) return "";
  if (remoteAddr.front() == '[') {
    size_t end = remoteAddr.find(']');
    return end == std::string::npos ? "" : remoteAddr.substr(1, end - 1);
  }
  size_t colon = remoteAddr.rfind(':');
  if (colon == std::string::npos || remoteAddr.find(':') != colon) return remoteAddr;
  return remoteAddr.substr(0, colon);
}

// The text of a failed transfer: libcurl's message, followed by the system's own words for the socket
// error behind it, when there was one.
base::Error transferError(const base::curl::Library& lib, CURLcode code, long osErrno, const char* detail,
                          std::string_view method, std::string_view url) {
  // The text in libcurl's error buffer is used when there is any; otherwise the generic message
  // for the code is used.
  std::string text = detail != nullptr && *detail != '\0' ? detail : lib.easy_strerror(code);
  // The system's cause is appended only when the message does not already contain it, ignoring
  // case, so it is never said twice.
  if (std::string cause = socketCause(osErrno); !cause.empty() && base::FindFoldASCII(text, cause) == std::string::npos) {
    text += ": " + cause;
  }
  return base::Errorf("%s %s: %s", method, base::GoQuote(url), text);
}

// One request on its way through the proxy.
class exchange {
 public:
  exchange(ResponseWriter& w, Request& r) : w_(w), r_(r) {}

  // libcurl calls this once per header line, status lines included; returning size*n lets the
  // transfer go on.
  static size_t onHeader(char* data, size_t size, size_t n, void* self) {
    auto* x = static_cast<exchange*>(self);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim (1xx) reply's fields do not carry over.
      x->status_ = 0;
      x->headers_.clear();
      size_t sp = line.find(' ');
      // Reads the three characters after the first space, so "HTTP/1.1 404 Not Found" gives 404;
      // text that atoi cannot read gives 0.
      if (sp != std::string_view::npos) x->status_ = std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
      return size * n;
    }
    std::string field = trimSpace(line);
    if (field.empty()) {
      // A blank line ends a header block, and only a block with a final status (200 or above) is
      // written, so the fields of a "100 Continue" block are dropped when the next status line
      // arrives.
      if (x->status_ >= 200 && !x->headWritten_) x->writeHead();
      return size * n;
    }
    size_t colon = field.find(':');
    if (colon != std::string::npos) {
      // A line without a colon is ignored.
      x->headers_.emplace_back(field.substr(0, colon), trimSpace(std::string_view(field).substr(colon + 1)));
    }
    return size * n;
  }

  // Each chunk is written and flushed at once, so a streamed reply reaches the page as it arrives;
  // if the head has not gone out yet, it is written first.
  static size_t onBody(char* data, size_t size, size_t n, void* self) {
    auto* x = static_cast<exchange*>(self);
    if (!x->headWritten_) x->writeHead();
    base::Result<size_t> written = x->w_.Write(std::string_view(data, size * n));
    if (!written) return 0;  // the page went away: end the transfer
    base::http::Flush(x->w_);
    return size * n;
  }

  // Returns the count of bytes read from the request body, and 0 ends the upload; bodySent_
  // records that the body was partly used, so it cannot be sent again.
  static size_t onRead(char* buf, size_t size, size_t n, void* self) {
    auto* x = static_cast<exchange*>(self);
    base::Result<size_t> got = x->r_.Body->Read(buf, size * n);
    if (!got) return CURL_READFUNC_ABORT;
    if (*got > 0) x->bodySent_ = true;
    return *got;
  }

  // A non-zero return makes libcurl abort the transfer once the request's context is done, for
  // example after the page stopped the request.
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<exchange*>(self)->r_.Context().Done() ? 1 : 0;
  }

  // Builds a Header from the gathered pairs only to learn which names Connection lists, then
  // copies every other field to w in its original order before sending the status.
  void writeHead() {
    headWritten_ = true;
    base::http::Header incoming;
    for (const auto& [name, value] : headers_) incoming.Add(name, value);
    const std::vector<std::string> named = connectionNamed(incoming);
    base::http::Header& out = w_.Header();
    for (const auto& [name, value] : headers_) {
      if (!isHopHeader(name, named)) out.Add(name, value);
    }
    w_.WriteHeader(status_);
  }

  bool headWritten() const { return headWritten_; }
  bool bodySent() const { return bodySent_; }
  // Whether the attempt failed because the server refused the connection.
  bool refused = false;

 private:
  ResponseWriter& w_;
  Request& r_;
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool headWritten_ = false;
  bool bodySent_ = false;
};

class externalAssetsHandler final : public base::http::Handler {
 public:
  externalAssetsHandler(base::URL target, retryTransport transport)
      : target_(std::move(target)), transport_(std::move(transport)), ipv4_(dialsIPv4Only(target_)) {}

  // An error from roundTrip means no head reached w, so 502 can still be given; a failure after
  // the head panics inside roundTrip instead.
  void ServeHTTP(ResponseWriter& w, Request& r) override {
    base::Error err = roundTrip(w, r);
    if (!err) return;
    logError(r.Context(), "[ExternalAssetHandler] Proxy error", "error", err.Message());
    w.WriteHeader(base::http::kStatusBadGateway);
  }

 private:
  // Sends the request with retries; the reply is streamed to w as it arrives. An error means that nothing
  // of the reply reached w.
  base::Error roundTrip(ResponseWriter& w, Request& r) {
    const std::string url = outgoingURL(target_, r.URL);
    base::Error last;
    for (int attempt = 1; attempt <= transport_.maxRetries; ++attempt) {
      if (transport_.onAttempt) transport_.onAttempt(attempt);
      exchange x(w, r);
      last = send(x, r, url);
      if (!last) return nullptr;
      if (x.headWritten()) {
        // The reply was under way and there is no status left to give: the reply is aborted, so that the
        // page sees a failed load rather than a cut body that looks whole.
        logError(r.Context(), "[ExternalAssetHandler] Proxy error", "error", last.Message());
        // The error is logged here; the catch in processWebViewRequest sees ErrAbortHandler, does
        // not log it again, and aborts the reply.
        base::Panic(base::http::ErrAbortHandler());
      }
      // Only a server that refused the connection may still be starting; any other failure is final.
      if (!x.refused || x.bodySent() || attempt == transport_.maxRetries) return last;
      if (r.Context().Done()) return last;
      std::this_thread::sleep_for(transport_.delay);
    }
    return last;
  }

  base::Error send(exchange& x, Request& r, const std::string& url) {
    base::Result<const base::curl::Library*> loaded = base::curl::Load();
    if (!loaded) return loaded.Err();
    const base::curl::Library& lib = **loaded;
    // libcurl is reached through the table that Load returns; a failed load or init leaves refused
    // false, so the attempt is not retried.
    CURL* curl = lib.easy_init();
    if (curl == nullptr) return base::NewError("proxy: cannot create a transfer");
    // Receives libcurl's specific message for transferError; it is zeroed so that an empty buffer
    // means there is none.
    char detail[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = requestHeaders(lib, r);

    lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    lib.easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so a 3xx reply reaches the page as it is.
    lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The development server is reached directly, whatever proxy the environment names.
    lib.easy_setopt(curl, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals, which matters because transfers run on worker threads.
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    lib.easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    lib.easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 30L);
    lib.easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 30L);
    if (ipv4_) lib.easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &exchange::onHeader);
    lib.easy_setopt(curl, CURLOPT_HEADERDATA, &x);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &exchange::onBody);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &x);
    // Progress callbacks are off unless enabled; turning them on lets onProgress cancel the
    // transfer.
    lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &exchange::onProgress);
    lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &x);

    // A body is uploaded when there is one and its length is not known to be 0; a negative length
    // still uploads, just without INFILESIZE.
    const bool hasBody = r.Body && r.Body != base::http::NoBody() && r.ContentLength != 0;
    if (r.Method == "HEAD") {
      lib.easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (hasBody) {
      lib.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
      lib.easy_setopt(curl, CURLOPT_READFUNCTION, &exchange::onRead);
      lib.easy_setopt(curl, CURLOPT_READDATA, &x);
      if (r.ContentLength > 0) lib.easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r.ContentLength));
      // UPLOAD on its own would send PUT; the custom request keeps the page's method, for example
      // POST.
      lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.Method.c_str());
    } else {
      lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      // HTTPGET sets up a request without a body; any other method without a body, for example
      // DELETE, keeps its name.
      if (r.Method != "GET") lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.Method.c_str());
    }

    CURLcode code = lib.easy_perform(curl);
    base::Error err;
    if (code == CURLE_OK) {
      // A reply whose head has not gone out yet, such as one with no body, gets its head written
      // now.
      if (!x.headWritten()) x.writeHead();
    } else {
      long osErrno = 0;
      lib.easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
      // Only CURLE_COULDNT_CONNECT together with ECONNREFUSED marks the attempt as retryable.
      x.refused = isRefused(code, osErrno);
      err = transferError(lib, code, osErrno, detail, r.Method, url);
    }
    lib.slist_free_all(headers);
    lib.easy_cleanup(curl);
    return err;
  }

  // Passes on the page's headers except hop-by-hop ones, Host and Content-Length, which libcurl
  // sets itself; all X-Forwarded-For values are folded into one line, with the client IP added at
  // the end.
  curl_slist* requestHeaders(const base::curl::Library& lib, const Request& r) const {
    curl_slist* list = nullptr;
    auto add = [&](const std::string& line) { list = lib.slist_append(list, line.c_str()); };
    const std::vector<std::string> named = connectionNamed(r.Header);
    std::string forwardedFor;
    for (const auto& [name, values] : r.Header) {
      if (isHopHeader(name, named) || base::EqualFoldASCII(name, "Host") ||
          base::EqualFoldASCII(name, "Content-Length")) {
        continue;
      }
      if (base::EqualFoldASCII(name, "X-Forwarded-For")) {
        for (const std::string& v : values) forwardedFor += (forwardedFor.empty() ? "" : ", ") + v;
        continue;
      }
      // An empty value goes out as "Name;", which is libcurl's way to send a header without a
      // value, since "Name:" would remove that header instead.
      for (const std::string& v : values) add(v.empty() ? name + ";" : name + ": " + v);
    }
    // The request's own host goes out, as the page asked for it; the target only decides where to connect.
    add("Host: " + (r.Host.empty() ? target_.Host : r.Host));
    if (std::string ip = clientIP(r.RemoteAddr); !ip.empty()) {
      forwardedFor += (forwardedFor.empty() ? "" : ", ") + ip;
    }
    if (!forwardedFor.empty()) add("X-Forwarded-For: " + forwardedFor);
    // libcurl adds these on its own unless told not to; the page did not ask for them.
    if (!r.Header.Has("Accept")) add("Accept:");
    add("Expect:");
    return list;
  }

  base::URL target_;
  retryTransport transport_;
  bool ipv4_;
};

class invalidDevServerHandler final : public base::http::Handler {
 public:
  explicit invalidDevServerHandler(base::Error err) : err_(std::move(err)) {}
  void ServeHTTP(ResponseWriter& w, Request& r) override {
    logError(r.Context(), "[ExternalAssetHandler] Invalid FRONTEND_DEVSERVER_URL. Should be valid URL", "error",
             err_.Message());
    base::http::Error(w, err_.Message(), base::http::kStatusInternalServerError);
  }

 private:
  base::Error err_;
};

}  // namespace

// Returns strerror's text with its first letter in lower case, to fit after a colon in
// transferError; an errno of 0 or below gives "".
std::string socketCause(long osErrno) {
  if (osErrno <= 0) return "";
  std::string text = std::strerror(static_cast<int>(osErrno));
  if (!text.empty()) text[0] = base::LowerASCII(text[0]);
  return text;
}

bool isRefused(int curlCode, long osErrno) { return curlCode == CURLE_COULDNT_CONNECT && osErrno == ECONNREFUSED; }

// Hostname leaves out the port, so "localhost:5173" matches as well.
bool dialsIPv4Only(const base::URL& target) {
  const std::string host = target.Hostname();
  return host == "localhost" || host == "127.0.0.1";
}

base::http::HandlerPtr newExternalAssetsHandler(base::URL target, retryTransport transport) {
  return std::make_shared<externalAssetsHandler>(std::move(target), std::move(transport));
}

base::http::HandlerPtr newInvalidDevServerHandler(base::Error err) {
  return std::make_shared<invalidDevServerHandler>(std::move(err));
}

// An unset or empty variable gives null, meaning no dev server; a value that does not parse gives
// a handler that answers every request with 500 and the parse error.
base::http::HandlerPtr devServerHandlerFromEnvironment() {
  const char* value = std::getenv("FRONTEND_DEVSERVER_URL");
  if (value == nullptr || *value == '\0') return nullptr;
  base::Result<base::URL> target = base::ParseURL(value);
  if (!target) return newInvalidDevServerHandler(target.Err());
  return newExternalAssetsHandler(std::move(*target));
}

}  // namespace tolvy::internal::assetserver
