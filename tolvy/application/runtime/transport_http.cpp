#include "tolvy/application/runtime/transport_http.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "tolvy/application/services/binding_call.hpp"
#include "tolvy/application/services/call_error.hpp"
#include "tolvy/application/app/logging.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/runtime/transport_http_chunks.hpp"
#include "tolvy/application/runtime/runtime_objects.hpp"
#include "tolvy/application/app/open_requests.hpp"
#include "tolvy/base/defer.hpp"
#include "tolvy/base/http/status.hpp"
#include "tolvy/base/try_go.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {
namespace {

using base::http::Request;
using base::http::ResponseWriter;

// A decimal integer with an optional sign, as the page writes header and query numbers.
template <typename T>
std::optional<T> parseInt(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The window ID header: digits only, within 32 bits.
base::Result<uint32_t> parseWindowID(std::string_view text) {
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits) return base::Errorf("parsing %s: invalid syntax", base::GoQuote(text));
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return base::Errorf("parsing %s: value out of range", base::GoQuote(text));
  }
  return value;
}

// The window whose share of the body budget a request draws on: the one the intake names (0 for none).
uint32_t bodyWindow(const Request& r) {
  const std::string& text = r.Header.Get("X-Tolvy-Window-Id");
  uint32_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  return ec == std::errc() && end == text.data() + text.size() ? id : 0;
}

// The fields of a request body; other keys are ignored.
struct requestBody {
  std::optional<int> object;
  std::optional<int> method;
  std::shared_ptr<const Args> args = std::make_shared<const Args>();
};

// The call arguments (args.args) are kept as text, for decoding straight into the parameters' types.
constexpr std::string_view kCallArgumentsPath[] = {"args", "args"};

base::Result<requestBody> decodeBody(std::shared_ptr<const void> owner, std::string_view body) {
  base::Result<base::json::Deferred> parsed = base::json::ParseDeferring(std::move(owner), body, kCallArgumentsPath);
  if (!parsed) return parsed.Err();
  base::JSON& value = parsed->Value;
  requestBody out;
  // null decodes as an object without fields.
  if (value.is_null()) return out;
  if (!value.is_object()) return base::json::detail::Mismatch("object", base::json::detail::Found(value));
  for (auto& [key, field] : value.items()) {
    if (key == "object" || key == "method") {
      if (field.is_null()) continue;
      base::Result<int> n = base::json::Decode<int>(field);
      if (!n) return base::Errorf("field %s: %w", key, n.Err());
      (key == "object" ? out.object : out.method) = *n;
    } else if (key == "args") {
      // A repeated key leaves one field; the texts are those of the array that it holds.
      if (!parsed->Texts.empty() && field.is_object()) {
        out.args = std::make_shared<const Args>(std::move(field), std::move(parsed->Texts), parsed->Buffer);
      } else {
        out.args = std::make_shared<const Args>(std::move(field));
      }
    }
  }
  return out;
}

requestBody decodeQuery(const base::URL& url) {
  const base::Values query = url.Query();
  requestBody out;
  out.object = parseInt<int>(query.Get("object"));
  out.method = parseInt<int>(query.Get("method"));
  if (std::string args = query.Get("args"); !args.empty()) {
    // The call arguments (args) are kept as text here too; text that is not JSON counts as no arguments.
    constexpr std::string_view kArgumentsPath[] = {"args"};
    base::Result<base::json::Deferred> parsed = base::json::ParseDeferring(std::move(args), kArgumentsPath);
    if (parsed && !parsed->Texts.empty()) {
      out.args = std::make_shared<const Args>(std::move(parsed->Value), std::move(parsed->Texts), parsed->Buffer);
    } else if (parsed) {
      out.args = std::make_shared<const Args>(std::move(parsed->Value));
    }
  }
  return out;
}

}  // namespace

HTTPTransport::HTTPTransport()
    : logger_(DefaultLogger(base::slog::Level::Info)),
      chunkStore_(std::make_shared<chunkStore>()),
      budget_(bodyBudget::process()) {}

HTTPTransport::~HTTPTransport() { Stop(); }

std::shared_ptr<HTTPTransport> NewHTTPTransport(std::vector<HTTPTransportOption> options) {
  auto transport = std::make_shared<HTTPTransport>();
  for (const auto& option : options) {
    if (option) option(*transport);
  }
  return transport;
}

HTTPTransportOption HTTPTransportWithLogger(std::shared_ptr<base::slog::Logger> logger) {
  return [logger = std::move(logger)](HTTPTransport& t) { t.logger_ = logger; };
}

HTTPTransportOption httpTransportWithBudget(std::shared_ptr<bodyBudget> budget) {
  return [budget = std::move(budget)](HTTPTransport& t) { t.budget_ = budget; };
}

base::Error HTTPTransport::Start(const base::Context&, std::shared_ptr<MessageProcessor> processor) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  {
    std::lock_guard lock(stopLock_);
    messageProcessor_.store(processor.get(), std::memory_order_release);
    processors_.push_back(std::move(processor));
    if (stopCleanup_) stopCleanup_();
    stopCleanup_ = cancel;
  }
  // A thread of its own rather than a pool task: it sleeps for the transport's whole life.
  std::thread([ctx = ctx, store = chunkStore_] {
    while (!ctx.WaitFor(kChunkCleanupInterval)) store->expire(std::chrono::steady_clock::now(), kChunkExpiry);
  }).detach();
  return nullptr;
}

base::Error HTTPTransport::Stop() {
  base::CancelFunc stop;
  {
    std::lock_guard lock(stopLock_);
    stop = std::exchange(stopCleanup_, nullptr);
  }
  if (stop) stop();
  return nullptr;
}

void HTTPTransport::cleanupChunks(std::chrono::steady_clock::time_point now) { chunkStore_->expire(now, kChunkExpiry); }

size_t HTTPTransport::pendingChunkedCalls() const { return chunkStore_->unfinished(); }

base::http::Middleware HTTPTransport::Handler() {
  return [this](base::http::HandlerPtr next) -> base::http::HandlerPtr {
    return base::http::HandlerFunc([this, next = std::move(next)](ResponseWriter& w, Request& r) {
      if (r.URL.Path != kRuntimeEndpoint) {
        if (next) next->ServeHTTP(w, r);
        return;
      }
      handleRuntimeRequest(w, r);
    });
  };
}

void HTTPTransport::handleRuntimeRequest(ResponseWriter& w, Request& r) {
  if (const std::string& chunkID = r.Header.Get("X-Tolvy-Chunk-Id"); !chunkID.empty()) {
    handleChunkedRequest(w, r, chunkID);
    return;
  }
  bodyBytes body;
  budgetShare held(budget_, bodyWindow(r));
  if (base::Error err = readCallBody(*r.Body, body, kMaxAssembledSize, held)) {
    if (base::Is(err, ErrBodyBudgetSpent())) {
      busy(w);
      return;
    }
    httpError(w, errs::WrapInvalidRuntimeCallErrorf(err, "Unable to read request body"));
    return;
  }
  processBody(w, r, std::move(body.owner), body.text, &held);
}

void HTTPTransport::handleChunkedRequest(ResponseWriter& w, Request& r, const std::string& chunkID) {
  const std::string& totalText = r.Header.Get("X-Tolvy-Chunk-Total");
  const std::optional<int> total = parseInt<int>(totalText);
  if (!total || *total < 1 || *total > kMaxChunks) {
    httpError(w, errs::NewInvalidRuntimeCallErrorf("invalid chunk total: %s", totalText));
    return;
  }
  const std::string& indexText = r.Header.Get("X-Tolvy-Chunk-Index");
  const std::optional<int> index = parseInt<int>(indexText);
  if (!index || *index < 0 || *index >= *total) {
    httpError(w, errs::NewInvalidRuntimeCallErrorf("invalid chunk index: %s", indexText));
    return;
  }
  // A chunk ID belongs to the window that sent it: a piece from another window starts a call of its own.
  const std::string& windowID = r.Header.Get("X-Tolvy-Window-Id");
  const std::string key = std::to_string(windowID.size()) + ":" + windowID + chunkID;
  const auto now = std::chrono::steady_clock::now();
  const uint32_t window = bodyWindow(r);
  const std::shared_ptr<pendingChunks> entry = chunkStore_->loadOrCreate(key, [&]() -> std::shared_ptr<pendingChunks> {
    budgetShare overhead(budget_, window);
    if (!overhead.grow(chunkEntryCost(key))) return nullptr;
    return std::make_shared<pendingChunks>(*total, now, std::move(overhead));
  });
  if (!entry) {
    busy(w);
    return;
  }
  pendingChunks::Result added =
      entry->add(*index, *total, *r.Body, budgetShare(budget_, window), kMaxAssembledSize, now);
  switch (added.outcome) {
    case pendingChunks::Outcome::ReadFailed:
      if (base::Is(added.err, ErrBodyBudgetSpent())) {
        busy(w);
        return;
      }
      httpError(w, errs::WrapInvalidRuntimeCallErrorf(added.err, "unable to read chunk body"));
      return;
    case pendingChunks::Outcome::InconsistentTotal:
      chunkStore_->erase(key, entry);
      httpError(w, errs::NewInvalidRuntimeCallErrorf("inconsistent chunk total"));
      return;
    case pendingChunks::Outcome::TooLarge:
      chunkStore_->erase(key, entry);
      httpError(w, errs::NewInvalidRuntimeCallErrorf("assembled body too large"));
      return;
    case pendingChunks::Outcome::Repeat:
      httpError(w, errs::NewInvalidRuntimeCallErrorf("chunked call %s has already run", base::GoQuote(chunkID)));
      return;
    case pendingChunks::Outcome::OverBudget:
      busy(w);
      return;
    case pendingChunks::Outcome::Stored:
      // Still an acknowledgement, but one that says what is missing: the reply to a call's last piece must not
      // read as the call's result when the call has not run.
      w.Header().Set("X-Tolvy-Chunks-Missing", std::to_string(added.missing));
      w.WriteHeader(base::http::kStatusOK);
      return;
    case pendingChunks::Outcome::Complete:
      // The completed entry stays until it expires, so that a repeated piece is known as one.
      processBody(w, r, std::move(added.body.owner), added.body.text, nullptr);
      return;
  }
}

void HTTPTransport::refuse(ResponseWriter& w, const base::Error& reason) {
  w.Header().Set("Content-Type", "text/plain; charset=utf-8");
  w.WriteHeader(base::http::kStatusServiceUnavailable);
  if (base::Result<size_t> n = w.Write(reason.Message()); !n) {
    logger_->Error("Unable to write error response:", "error", n.Err());
  }
}

void HTTPTransport::busy(ResponseWriter& w) {
  const base::Error err = errs::WrapInvalidRuntimeCallErrorf(ErrBodyBudgetSpent(), "request refused");
  logger_->Error(err.Message());
  w.Header().Set("Content-Type", "text/plain");
  w.WriteHeader(base::http::kStatusServiceUnavailable);
  if (base::Result<size_t> n = w.Write(err.Message()); !n) {
    logger_->Error("Unable to write error response:", "error", n.Err());
  }
}

void HTTPTransport::processBody(ResponseWriter& w, Request& r, std::shared_ptr<const void> owner,
                                std::string_view body, budgetShare* held) {
  requestBody call;
  if (body.empty()) {
    call = decodeQuery(r.URL);
  } else {
    base::Result<requestBody> decoded = decodeBody(std::move(owner), body);
    if (!decoded) {
      httpError(w, errs::WrapInvalidRuntimeCallErrorf(decoded.Err(), "Unable to parse request body as JSON"));
      return;
    }
    call = std::move(decoded).Value();
  }
  if (!call.object) {
    httpError(w, errs::NewInvalidRuntimeCallErrorf("missing object value"));
    return;
  }
  if (!call.method) {
    httpError(w, errs::NewInvalidRuntimeCallErrorf("missing method value"));
    return;
  }
  RuntimeRequest req{.Object = *call.object, .Method = *call.method, .Args = std::move(call.args)};
  if (const std::string& id = r.Header.Get("X-Tolvy-Window-Id"); !id.empty()) {
    base::Result<uint32_t> parsed = parseWindowID(id);
    if (!parsed) {
      httpError(w, errs::WrapInvalidRuntimeCallErrorf(parsed.Err(), "error decoding windowId value"));
      return;
    }
    req.WebviewWindowID = *parsed;
  }
  req.WebviewWindowName = r.Header.Get("X-Tolvy-Window-Name");
  req.ClientID = r.Header.Get("X-Tolvy-Client-Id");

  // A call holds a place in its window's share while it runs (and until the page stops its request); a
  // cancel holds none, so that it is never refused for the calls it would end.
  if (req.Object == cancelCallRequest || req.WebviewWindowID == 0) {
    runCall(w, r.Context(), req);
    return;
  }
  callShare share(openRequests::process(), req.WebviewWindowID);
  if (!share.tryTake(r.Context().Token())) {
    waitForTurn(w, r, std::move(req), body.size(), held);
    return;
  }
  runCall(w, r.Context(), req);
}

// A call that waits for its place: its request's reply is taken out of the handler's return, and the
// handler's thread goes back to the pool until the call's turn comes.
struct HTTPTransport::waitingCall {
  RuntimeRequest req;
  base::Context ctx;
  budgetShare body;  // the budget of the body the call's arguments hold
  std::shared_ptr<internal::assetserver::LateReply> reply;
  std::shared_ptr<callShare> share;
};

void HTTPTransport::waitForTurn(ResponseWriter& w, const Request& r, RuntimeRequest req, size_t bytes,
                                budgetShare* held) {
  std::shared_ptr<internal::assetserver::LateReply> reply = internal::assetserver::AnswerLater();
  if (!reply) {
    // A request served on its own (not by the web view) cannot be answered later.
    refuse(w, base::Errorf("request refused: window %d has %d requests open, the most one window may hold",
                           req.WebviewWindowID, kMaxWindowRequests));
    return;
  }
  auto call = std::make_shared<waitingCall>();
  call->ctx = r.Context();
  if (held != nullptr) call->body = std::move(*held);
  call->reply = reply;
  call->share = std::make_shared<callShare>(openRequests::process(), req.WebviewWindowID);
  call->req = std::move(req);
  std::shared_ptr<callShare> share = call->share;
  // A waiting call is charged with its body, or its address when its arguments came in the query.
  const size_t cost = std::max(bytes, r.RequestURI.size()) + sizeof(waitingCall);
  base::Result<openRequests::Turn> turn = share->take(
      reply->Stopped(), cost, [this, call] { startWaiting(call); },
      [call] {
        // The page went away: its waiting call ends unanswered, off the thread that stopped it.
        base::Go([call] {
          call->reply->Done();
          call->share.reset();
        });
      });
  if (!turn) {
    logger_->Error(turn.Err().Message());
    refuse(reply->Writer(), turn.Err());
    call->share.reset();
    reply->Done();
    return;
  }
  if (*turn == openRequests::Turn::Now) {
    // A place freed meanwhile.
    runCall(reply->Writer(), call->ctx, call->req);
    call->share.reset();
    reply->Done();
  }
}

void HTTPTransport::startWaiting(std::shared_ptr<waitingCall> call) {
  // Its turn comes on the thread of the call that ended, or of the page's stop: it runs on a task of its own,
  // in the place that call gave back.
  openRequests& limits = openRequests::process();
  limits.hold();
  base::Task run = [this, call, &limits] {
    base::Defer done([&] {
      call->reply->Done();
      call->share.reset();  // the place goes on to the next waiting call
      limits.give();
    });
    // A page that goes away stops its requests on the main thread, one after the other: the place of the
    // first may pass to a call of the same page that the engine has yet to stop. A turn of the main thread
    // lets those stops arrive; a call whose page went away runs nothing.
    InvokeSync([] {});
    if (call->reply->Stopped().stop_requested()) return;
    runCall(call->reply->Writer(), call->ctx, call->req);
  };
  if (base::Error err = base::TryGoGuarded(run)) {
    refuse(call->reply->Writer(), base::Errorf("request refused: %w", err));
    call->share.reset();
    call->reply->Done();
    limits.give();
  }
}

void HTTPTransport::runCall(ResponseWriter& w, const base::Context& ctx, const RuntimeRequest& req) {
  MessageProcessor* processor = messageProcessor_.load(std::memory_order_acquire);
  if (processor == nullptr) {
    // Requests are served only once the application has started the transport.
    httpError(w, errs::NewInvalidRuntimeCallErrorf("transport not started"));
    return;
  }
  base::Result<RuntimeResult> result = processor->HandleRuntimeCallWithIDs(ctx, req);
  if (!result) {
    httpError(w, result.Err());
    return;
  }
  if (result->has_value() && (*result)->is_string()) {
    text(w, (*result)->get_ref<const std::string&>());
    return;
  }
  json(w, *result);
}

void HTTPTransport::text(ResponseWriter& w, const std::string& value) {
  w.Header().Set("Content-Type", "text/plain");
  w.WriteHeader(base::http::kStatusOK);
  if (base::Result<size_t> n = w.Write(value); !n) {
    logger_->Error("Unable to write json payload. Please report this to the Tolvy team!", "error", n.Err());
  }
}

void HTTPTransport::json(ResponseWriter& w, const RuntimeResult& value) {
  std::string body;
  std::string_view bytes = "{}";
  if (value) {
    if (const std::optional<std::string_view> encoded = EncodedJSONText(*value)) {
      bytes = *encoded;
    } else {
      // What JSON cannot carry as it is (NaN, the infinities, nesting past the page's own limit) fails the
      // call rather than reaching the page changed.
      if (base::Error err = base::json::AppendStrict(body, *value)) {
        httpError(w, errs::WrapInvalidRuntimeCallErrorf(err, "Unable to convert data to JSON"));
        return;
      }
      bytes = body;
    }
  }
  w.Header().Set("Content-Type", "application/json");
  w.WriteHeader(base::http::kStatusOK);
  if (base::Result<size_t> n = w.Write(bytes); !n) {
    logger_->Error("Unable to write json payload. Please report this to the Tolvy team!", "error", n.Err());
  }
}

void HTTPTransport::httpError(ResponseWriter& w, const base::Error& err) {
  const std::string text = err.Message();
  logger_->Error(text);
  // A call error anywhere in the chain is what the page sees; if it cannot be encoded, the text is.
  std::optional<std::string> callErrorJSON;
  if (const auto* callError = base::As<CallError>(err)) {
    if (base::Result<std::string> encoded = callError->MarshalJSON()) callErrorJSON = std::move(encoded).Value();
  }
  w.Header().Set("Content-Type", callErrorJSON ? "application/json" : "text/plain");
  w.WriteHeader(base::http::kStatusUnprocessableEntity);
  if (base::Result<size_t> n = w.Write(callErrorJSON ? *callErrorJSON : text); !n) {
    logger_->Error("Unable to write error response:", "error", n.Err());
  }
}

}  // namespace tolvy::application
