// Feeds arbitrary bodies, headers, chunk headers and queries to the HTTP transport's handler, large calls
// (wide objects, whole or in pieces), and arbitrary argument lists to a bound method's call. Nothing a page sends may crash the process: every request must
// end in a reply of the transport's own forms.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tolvy/application/services/bindings.hpp"
#include "tolvy/application/services/service.hpp"
#include "tolvy/application/runtime/transport_http.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/json.hpp"

namespace {

namespace app = tolvy::application;
namespace base = tolvy::base;

// Formats every record, as an enabled log would, and keeps nothing.
class formattingLog final : public base::slog::Handler, public std::enable_shared_from_this<formattingLog> {
 public:
  bool Enabled(base::slog::Level) const override { return true; }
  base::Error Handle(const base::slog::Record& record) const override {
    std::string line = record.Message;
    for (const auto& attr : record.Attrs) line += attr.String();
    return nullptr;
  }
  std::shared_ptr<const base::slog::Handler> WithAttrs(std::vector<base::slog::Attr>) const override {
    return shared_from_this();
  }
  std::shared_ptr<const base::slog::Handler> WithGroup(std::string_view) const override {
    return shared_from_this();
  }
};

class Shapes {
 public:
  std::string Greet(const std::string& name) { return "Hello, " + name + "!"; }
  int Sum(base::Context, int a, std::vector<int64_t> more) { return a + static_cast<int>(more.size()); }
  std::map<std::string, double> Echo(std::map<std::string, double> m, std::optional<bool> flag, uint8_t b) {
    if (flag.value_or(false)) m["b"] = b;
    return m;
  }
};
TOLVY_SERVICE(Shapes, Greet, Sum, Echo);

struct fixture {
  std::shared_ptr<app::HTTPTransport> transport;
  base::http::HandlerPtr chain;
  std::unique_ptr<app::Bindings> bindings;
  std::vector<const app::BoundMethod*> methods;
};

fixture& state() {
  static fixture* f = [] {
    auto* f = new fixture;
    auto logger = std::make_shared<base::slog::Logger>(std::make_shared<formattingLog>());
    f->transport = app::NewHTTPTransport({app::HTTPTransportWithLogger(logger)});
    (void)f->transport->Start(base::Background(), std::make_shared<app::MessageProcessor>(logger));
    f->chain = f->transport->Handler()(base::http::HandlerFunc(
        [](base::http::ResponseWriter& w, base::http::Request&) { w.WriteHeader(404); }));
    f->bindings = std::make_unique<app::Bindings>(app::applicationMarshalError(nullptr), std::map<uint32_t, uint32_t>{});
    if (f->bindings->Add(app::NewService(std::make_shared<Shapes>()))) std::abort();
    for (const char* name : {"main.Shapes.Greet", "main.Shapes.Sum", "main.Shapes.Echo"}) {
      f->methods.push_back(f->bindings->Get(name));
      if (f->methods.back() == nullptr) std::abort();
    }
    return f;
  }();
  return *f;
}

// Every reply is one of the transport's own forms: a result, an acknowledgement that names what is missing,
// a refusal with its text, or the next handler's 404.
void checkReply(const base::http::ResponseRecorder& rec) {
  const int code = rec.Code();
  if (code != 200 && code != 404 && code != 422 && code != 503) std::abort();
  if ((code == 422 || code == 503) && rec.Body().empty()) std::abort();
  if (code == 200 && rec.SentHeader().Has("X-Tolvy-Chunks-Missing") && !rec.Body().empty()) std::abort();
}

void serveRequest(FuzzedDataProvider& in) {
  static const char* kHeaders[] = {"x-tolvy-window-id",   "x-tolvy-window-name", "x-tolvy-client-id",
                                   "x-tolvy-chunk-id",    "x-tolvy-chunk-index", "x-tolvy-chunk-total"};
  const bool exactPath = in.ConsumeBool();
  std::string target = exactPath ? "/tolvy/runtime" : "/tolvy/runtime/";
  if (in.ConsumeBool()) target += "?" + in.ConsumeRandomLengthString(256);
  std::vector<std::pair<std::string, std::string>> headers;
  for (const char* name : kHeaders) {
    if (in.ConsumeBool()) headers.emplace_back(name, in.ConsumeRandomLengthString(32));
  }
  std::string body = in.ConsumeRemainingBytesAsString();

  auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost" + target,
                                    std::make_shared<base::http::StringBody>(std::move(body)));
  if (!req) return;
  for (auto& [name, value] : headers) req->Header.Set(name, value);
  base::http::ResponseRecorder rec;
  state().chain->ServeHTTP(rec, *req);
  checkReply(rec);
}

// Large calls from a few bytes of input: an object of up to 2^17 keys as the argument of a bound method,
// sent whole or in pieces of a fuzzed size, in a fuzzed order, with pieces withheld, repeated or sent from
// another window.
void serveWideCall(FuzzedDataProvider& in) {
  const size_t keys = size_t{1} << in.ConsumeIntegralInRange<int>(0, 17);
  const std::string prefix = in.ConsumeRandomLengthString(8);
  std::string body = R"({"object":0,"method":0,"args":{"call-id":"w","methodName":"main.Shapes.Echo","args":[{)";
  for (size_t i = 0; i < keys; ++i) {
    if (i > 0) body += ',';
    body += base::json::Write(base::JSON(prefix + std::to_string(i % (keys / 2 + 1))));
    body += ":1";
  }
  body += "},true,7]}}";
  if (in.ConsumeBool()) {
    body.resize(body.size() - std::min(body.size(), in.ConsumeIntegralInRange<size_t>(0, 3)));
  }
  const bool chunked = in.ConsumeBool();
  if (!chunked) {
    auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime",
                                      std::make_shared<base::http::StringBody>(std::move(body)));
    if (!req) return;
    // A header that promises more or less than the body holds.
    if (in.ConsumeBool()) req->ContentLength = in.ConsumeIntegral<int64_t>();
    base::http::ResponseRecorder rec;
    state().chain->ServeHTTP(rec, *req);
    checkReply(rec);
    return;
  }
  const size_t pieceSize = in.ConsumeIntegralInRange<size_t>(1, size_t{1} << 20);
  const int total = static_cast<int>((body.size() + pieceSize - 1) / pieceSize);
  const std::string id = "c" + std::to_string(in.ConsumeIntegralInRange<int>(0, 3));
  const std::string announced = in.ConsumeBool() ? std::to_string(total) : std::to_string(in.ConsumeIntegral<int>());
  while (in.remaining_bytes() > 0) {
    const int index = in.ConsumeIntegralInRange<int>(0, std::max(0, total - 1));
    const size_t start = static_cast<size_t>(index) * pieceSize;
    std::string piece = body.substr(std::min(start, body.size()), pieceSize);
    auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime",
                                      std::make_shared<base::http::StringBody>(std::move(piece)));
    if (!req) return;
    req->Header.Set("x-tolvy-chunk-id", id);
    req->Header.Set("x-tolvy-chunk-index", std::to_string(index));
    req->Header.Set("x-tolvy-chunk-total", in.ConsumeBool() ? std::to_string(total) : announced);
    if (in.ConsumeBool()) req->Header.Set("x-tolvy-window-id", in.ConsumeBool() ? "1" : "2");
    base::http::ResponseRecorder rec;
    state().chain->ServeHTTP(rec, *req);
    checkReply(rec);
  }
}

void callMethod(FuzzedDataProvider& in) {
  const auto& methods = state().methods;
  const app::BoundMethod* method = methods[in.ConsumeIntegralInRange<size_t>(0, methods.size() - 1)];
  base::Result<base::JSON> args = base::json::Parse<base::JSON>(in.ConsumeRemainingBytesAsString());
  if (!args || !args->is_array()) return;
  std::vector<base::JSON> list(args->begin(), args->end());
  (void)method->Call(base::Background(), list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      callMethod(in);
      break;
    case 1:
      serveWideCall(in);
      break;
    default:
      serveRequest(in);
      break;
  }
  return 0;
}
