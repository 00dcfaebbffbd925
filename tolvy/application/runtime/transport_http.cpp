#include "tolvy/application/runtime/transport_http.hpp"

#include <algorithm>
#include <cstring>
#include <charconv>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "tolvy/application/services/binding_call.hpp"
#include "tolvy/application/services/call_error.hpp"
#include "tolvy/application/app/logging.hpp"
#include "tolvy/application/runtime/transport_http_chunks.hpp"
#include "tolvy/base/http/status.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/large_pages.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {
namespace {

using base::http::Request;
using base::http::ResponseWriter;

// A body is read into pieces and joined once, into a buffer of exactly its size: a buffer that grew with the
// bytes would copy them again at every step and clear each new step first. The first piece is the
// thread's own, so ordinary calls allocate nothing while reading; requests run on pool threads, one at a
// time per thread. It is held for the thread's life whatever pages send, so it is not drawn from the
// budget; the pieces after it are, and grow with what has arrived (never with what a header announces).
constexpr size_t kFirstPiece = 64 * 1024;
constexpr size_t kMaxPiece = 4 << 20;

char* firstPiece() {
  thread_local const std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kFirstPiece);
  return piece.get();
}

struct bodyPiece {
  base::LargeBuffer owned;
  char* data;
  size_t cap;
  size_t len = 0;
};

// How much room the next step takes, with filled bytes in: it grows with what has arrived, between the
// first piece's size and kMaxPiece, and never past one byte over limit.
size_t nextStep(size_t filled, size_t limit) {
  return std::min(std::clamp(filled, kFirstPiece, kMaxPiece), limit + 1 - filled);
}

// Adds an empty piece of cap bytes, drawn from the budget.
base::Error addPiece(std::vector<bodyPiece>& pieces, size_t cap, budgetShare& share) {
  if (!share.grow(cap)) return ErrBodyBudgetSpent();
  base::LargeBuffer owned = base::NewLargeBuffer(cap);
  if (!owned) throw std::bad_alloc();
  bodyPiece& piece = pieces.emplace_back(bodyPiece{std::move(owned), nullptr, cap});
  piece.data = piece.owned.get();
  return nullptr;
}

// Frees a piece whose bytes were copied out, giving its budget back.
void releasePiece(bodyPiece& piece, budgetShare& share) {
  if (!piece.owned) return;
  piece.owned.reset();
  share.shrink(piece.cap);
}

// Joins pieces into one buffer of their bytes plus padding, each piece freed (and its budget given back)
// once copied; the share then holds the buffer.
std::string joinPieces(std::vector<bodyPiece>& pieces, size_t size, size_t padding, budgetShare& share) {
  std::string out;
  out.reserve(size + padding);
  base::PreferLargePages(out.data(), out.capacity());
  for (bodyPiece& piece : pieces) {
    out.append(piece.data, piece.len);
    releasePiece(piece, share);
  }
  pieces.clear();
  return out;
}

// Reads the rest of body into out, followed by room for padding bytes; more than limit bytes fail with
// ErrBodyTooLarge, and pieces the budget cannot hold with ErrBodyBudgetSpent.
base::Error readBody(base::http::Body& body, std::string& out, size_t limit, size_t padding, budgetShare& share) {
  std::vector<bodyPiece> pieces;
  pieces.push_back({base::LargeBuffer(), firstPiece(), std::min(kFirstPiece, limit + 1)});
  size_t filled = 0;
  for (;;) {
    if (pieces.back().len == pieces.back().cap) {
      if (base::Error err = addPiece(pieces, nextStep(filled, limit), share)) return err;
    }
    bodyPiece& piece = pieces.back();
    base::Result<size_t> n = body.Read(piece.data + piece.len, piece.cap - piece.len);
    if (!n) return n.Err();
    if (*n == 0) break;
    piece.len += *n;
    filled += *n;
    if (filled > limit) return base::http::ErrBodyTooLarge();
  }
  if (!share.grow(filled + padding)) return ErrBodyBudgetSpent();
  out = joinPieces(pieces, filled, padding, share);
  share.resize(out.capacity());
  return nullptr;
}

// A call's body: its bytes, followed by kReadPadding blanks, and what holds them.
struct bodyBytes {
  std::shared_ptr<const void> owner;
  std::string_view text;
};

// Reads a call's body as readBody does, except that a body that reaches a large piece is read on straight
// into one buffer instead, so that it is neither joined (one copy less) nor faulted in twice. That buffer
// is mapped for the largest body allowed, but memory (and budget) is taken only as bytes arrive, in the
// same steps as the pieces'.
base::Error readCallBody(base::http::Body& body, bodyBytes& out, size_t limit, budgetShare& share) {
  constexpr size_t padding = base::json::kReadPadding;
  std::vector<bodyPiece> pieces;
  pieces.push_back({base::LargeBuffer(), firstPiece(), std::min(kFirstPiece, limit + 1)});
  size_t filled = 0;
  base::LargeBuffer whole;
  size_t granted = 0;
  for (;;) {
    char* at = nullptr;
    size_t room = 0;
    if (whole) {
      if (filled == granted) {
        const size_t step = nextStep(filled, limit);
        if (!share.grow(step)) return ErrBodyBudgetSpent();
        granted += step;
      }
      at = whole.get() + filled;
      room = granted - filled;
    } else {
      if (pieces.back().len == pieces.back().cap) {
        const size_t cap = nextStep(filled, limit);
        if (cap >= base::kLargePagesFrom) {
          whole = base::NewLargeBuffer(limit + 1 + padding);
          if (!whole) throw std::bad_alloc();
          if (!share.grow(filled + cap)) return ErrBodyBudgetSpent();
          size_t offset = 0;
          for (bodyPiece& piece : pieces) {
            std::memcpy(whole.get() + offset, piece.data, piece.len);
            offset += piece.len;
            releasePiece(piece, share);
          }
          pieces.clear();
          granted = filled + cap;
          continue;
        }
        if (base::Error err = addPiece(pieces, cap, share)) return err;
      }
      at = pieces.back().data + pieces.back().len;
      room = pieces.back().cap - pieces.back().len;
    }
    base::Result<size_t> n = body.Read(at, room);
    if (!n) return n.Err();
    if (*n == 0) break;
    if (!whole) pieces.back().len += *n;
    filled += *n;
    if (filled > limit) return base::http::ErrBodyTooLarge();
  }
  if (whole) {
    if (!share.resize(filled + padding)) return ErrBodyBudgetSpent();
    std::memset(whole.get() + filled, ' ', padding);
    const char* data = whole.get();
    out.owner = std::shared_ptr<const void>(whole.release(), whole.get_deleter());
    out.text = std::string_view(data, filled);
    return nullptr;
  }
  if (!share.grow(filled + padding)) return ErrBodyBudgetSpent();
  auto joined = std::make_shared<std::string>(joinPieces(pieces, filled, padding, share));
  share.resize(joined->capacity());
  joined->append(padding, ' ');
  out.text = std::string_view(joined->data(), filled);
  out.owner = std::move(joined);
  return nullptr;
}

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
  budgetShare held(budget_);
  if (base::Error err = readCallBody(*r.Body, body, kMaxAssembledSize, held)) {
    if (base::Is(err, ErrBodyBudgetSpent())) {
      busy(w);
      return;
    }
    httpError(w, errs::WrapInvalidRuntimeCallErrorf(err, "Unable to read request body"));
    return;
  }
  processBody(w, r, std::move(body.owner), body.text);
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
  std::string piece;
  budgetShare pieceShare(budget_);
  if (base::Error err = readBody(*r.Body, piece, kMaxChunkSize, 0, pieceShare)) {
    if (base::Is(err, ErrBodyBudgetSpent())) {
      busy(w);
      return;
    }
    httpError(w, errs::WrapInvalidRuntimeCallErrorf(err, "unable to read chunk body"));
    return;
  }

  // A chunk ID belongs to the window that sent it: a piece from another window starts a call of its own.
  const std::string& windowID = r.Header.Get("X-Tolvy-Window-Id");
  const std::string key = std::to_string(windowID.size()) + ":" + windowID + chunkID;
  const auto now = std::chrono::steady_clock::now();
  const std::shared_ptr<pendingChunks> entry = chunkStore_->loadOrCreate(key, [&]() -> std::shared_ptr<pendingChunks> {
    budgetShare overhead(budget_);
    if (!overhead.grow(kChunkEntryOverhead + key.size())) return nullptr;
    return std::make_shared<pendingChunks>(*total, now, std::move(overhead));
  });
  if (!entry) {
    busy(w);
    return;
  }
  pendingChunks::Result added =
      entry->add(*index, *total, std::move(piece), std::move(pieceShare), kMaxAssembledSize, now);
  switch (added.outcome) {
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
    case pendingChunks::Outcome::Complete: {
      // The completed entry stays until it expires, so that a repeated piece is known as one. The assembly
      // has room for the parser's padding.
      auto body = std::make_shared<std::string>(std::move(added.body));
      const size_t size = body->size();
      body->append(base::json::kReadPadding, ' ');
      processBody(w, r, body, std::string_view(body->data(), size));
      return;
    }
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
                                std::string_view body) {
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

  MessageProcessor* processor = messageProcessor_.load(std::memory_order_acquire);
  if (processor == nullptr) {
    // Requests are served only once the application has started the transport.
    httpError(w, errs::NewInvalidRuntimeCallErrorf("transport not started"));
    return;
  }
  base::Result<RuntimeResult> result = processor->HandleRuntimeCallWithIDs(r.Context(), req);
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
