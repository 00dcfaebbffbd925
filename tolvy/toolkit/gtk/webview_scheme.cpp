#include "tolvy/toolkit/gtk/webview_scheme.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <utility>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/defer.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"

namespace tolvy::toolkit {

// What the stream WebKit reads holds: the pieces not read yet and how the reply ended. Main thread only.
struct ReplyState {
  std::deque<std::string> pieces;
  size_t offset = 0;  // into the first piece
  bool atEnd = false;
  std::string error;  // the reply failed after its response
  // The read WebKit waits on, if any.
  GTask* pending = nullptr;
  void* buffer = nullptr;
  size_t count = 0;
  GCancellable* cancellable = nullptr;
  gulong cancelHandler = 0;
  bool closed = false;
  std::weak_ptr<GtkSchemeRequest> owner;

  // Copies what is ready into buffer; the number of bytes.
  size_t take(void* out, size_t n) {
    size_t done = 0;
    while (done < n && !pieces.empty()) {
      const std::string& front = pieces.front();
      const size_t k = std::min(n - done, front.size() - offset);
      std::memcpy(static_cast<char*>(out) + done, front.data() + offset, k);
      done += k;
      offset += k;
      if (offset == front.size()) {
        pieces.pop_front();
        offset = 0;
      }
    }
    return done;
  }

  // Completes the waiting read when it can be: bytes, the end, the failure or the cancellation.
  void serve() {
    if (pending == nullptr) return;
    GTask* task = pending;
    const bool cancelled = cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
    if (!cancelled && pieces.empty() && !atEnd) return;
    pending = nullptr;
    if (cancelHandler != 0) g_cancellable_disconnect(cancellable, cancelHandler);
    cancelHandler = 0;
    g_clear_object(&cancellable);
    if (cancelled) {
      g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "the read was cancelled");
    } else if (!pieces.empty()) {
      const size_t n = take(buffer, count);
      g_task_return_int(task, static_cast<gssize>(n));
      if (auto o = owner.lock()) o->drained(n);
    } else if (!error.empty()) {
      g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.c_str());
    } else {
      g_task_return_int(task, 0);
    }
    g_object_unref(task);
  }
};

}  // namespace tolvy::toolkit

extern "C" {
typedef struct {
  GInputStream parent_instance;
  tolvy::toolkit::ReplyState* state;
} TolvyReplyStream;
typedef struct {
  GInputStreamClass parent_class;
} TolvyReplyStreamClass;
}

G_DEFINE_TYPE(TolvyReplyStream, tolvy_reply_stream, G_TYPE_INPUT_STREAM)

namespace {

using tolvy::toolkit::GtkSchemeRequest;
using tolvy::toolkit::ReplyState;

ReplyState& stateOf(gpointer stream) { return *reinterpret_cast<TolvyReplyStream*>(stream)->state; }

gboolean serveCancelled(gpointer stream) {
  stateOf(stream).serve();
  return G_SOURCE_REMOVE;
}

void onReadCancelled(GCancellable*, gpointer stream) {
  // Runs inside the cancellation: the read is completed from the loop, where disconnecting is allowed.
  g_idle_add_full(G_PRIORITY_DEFAULT, serveCancelled, g_object_ref(stream), g_object_unref);
}

void replyReadAsync(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                    GAsyncReadyCallback callback, gpointer data) {
  ReplyState& s = stateOf(stream);
  GTask* task = g_task_new(stream, cancellable, callback, data);
  s.pending = task;
  s.buffer = buffer;
  s.count = count;
  if (cancellable != nullptr) {
    s.cancellable = G_CANCELLABLE(g_object_ref(cancellable));
    s.cancelHandler = g_cancellable_connect(cancellable, G_CALLBACK(onReadCancelled), stream, nullptr);
  }
  s.serve();
}

gssize replyReadFinish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gssize replyRead(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  ReplyState& s = stateOf(stream);
  if (!s.pieces.empty()) {
    const size_t n = s.take(buffer, count);
    if (auto o = s.owner.lock()) o->drained(n);
    return static_cast<gssize>(n);
  }
  if (!s.error.empty()) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", s.error.c_str());
    return -1;
  }
  if (s.atEnd) return 0;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "the reply has no more data yet");
  return -1;
}

void closeReply(ReplyState& s) {
  if (s.closed) return;
  s.closed = true;
  const bool early = !s.atEnd;
  s.pieces.clear();
  if (auto o = s.owner.lock()) {
    o->drained(0);
    if (early) o->abandoned();
  }
}

gboolean replyClose(GInputStream* stream, GCancellable*, GError**) {
  closeReply(stateOf(stream));
  return TRUE;
}

void replyCloseAsync(GInputStream* stream, int, GCancellable* cancellable, GAsyncReadyCallback callback,
                     gpointer data) {
  // Closing is immediate and must stay on the main thread (GLib's default would use a worker).
  closeReply(stateOf(stream));
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
}

gboolean replyCloseFinish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

void replyFinalize(GObject* object) {
  ReplyState* s = reinterpret_cast<TolvyReplyStream*>(object)->state;
  closeReply(*s);
  delete s;
  G_OBJECT_CLASS(tolvy_reply_stream_parent_class)->finalize(object);
}

}  // namespace

static void tolvy_reply_stream_init(TolvyReplyStream* self) { self->state = new ReplyState(); }

static void tolvy_reply_stream_class_init(TolvyReplyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = replyFinalize;
  GInputStreamClass* input = G_INPUT_STREAM_CLASS(klass);
  input->read_fn = replyRead;
  input->read_async = replyReadAsync;
  input->read_finish = replyReadFinish;
  input->close_fn = replyClose;
  input->close_async = replyCloseAsync;
  input->close_finish = replyCloseFinish;
}

namespace tolvy::toolkit {
namespace {

std::string schemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  return base::ToLowerASCII(url.substr(0, colon));
}

void failRequest(WebKitURISchemeRequest* request, const std::string& description) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, description.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// A request body, handed to the handler as a stream that the main loop fills a slice per turn: the handler
// starts at once and reads (and bounds) the body as it arrives, and a large body never holds the main thread
// or sits whole in memory before the handler has seen a byte. The feeder keeps at most kAhead bytes that the
// handler has not read yet: past that it waits for the handler to read (a handler that reads slowly, or not
// at all for a while, keeps the rest in the engine, which holds it anyway, not in a second copy here).
// Reading stops when the handler closes the stream (it refused the body, or the request was stopped). The
// engine's stream must be read on the main thread. The feeder owns itself and the engine's stream, which it
// lets go when it stops.
class bodyFeeder {
 public:
  static constexpr gsize kSlice = 256 * 1024;
  static constexpr size_t kAhead = 4 * kSlice;

  // Reads the first slice at once: a body that fits in it (an ordinary call) is handed over as bytes, with
  // no stream and no loop turn; a larger one goes on as a stream. A body that cannot be read gives the
  // engine's reason, and the request is not made.
  static base::Error Start(GInputStream* body, URLRequest& r) {
    static char first[kSlice];  // main thread only
    GError* error = nullptr;
    gsize n = 0;
    const bool read = g_input_stream_read_all(body, first, sizeof first, &n, nullptr, &error);
    if (!read) {
      std::string reason = error != nullptr ? error->message : "the request body could not be read";
      if (error != nullptr) g_error_free(error);
      g_object_unref(body);
      return base::Errorf("reading the request body: %s", reason);
    }
    if (error != nullptr) g_error_free(error);
    if (n < sizeof first) {
      g_object_unref(body);
      r.HTTPBody = std::make_shared<const std::string>(first, n);
      return {};
    }
    auto stream = std::make_shared<PageBodyStream>();
    stream->Write(std::string_view(first, n));
    r.HTTPBodyStream = stream;
    (new bodyFeeder(body, std::move(stream)))->readNext();
    return {};
  }

 private:
  bodyFeeder(GInputStream* body, std::shared_ptr<PageBodyStream> stream) : body_(body), stream_(std::move(stream)) {}
  ~bodyFeeder() { g_object_unref(body_); }

  void readNext() { g_input_stream_read_bytes_async(body_, kSlice, G_PRIORITY_DEFAULT, nullptr, onRead, this); }

  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<bodyFeeder*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (bytes == nullptr) {
      if (error != nullptr) g_error_free(error);
      self->stream_->Fail();
      delete self;
      return;
    }
    gsize size = 0;
    const auto* piece = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
      g_bytes_unref(bytes);
      self->stream_->End();
      delete self;
      return;
    }
    self->stream_->Write(std::string_view(piece, size));
    g_bytes_unref(bytes);
    // Runs at once while the handler keeps up; otherwise once it has read enough, or closed the stream.
    self->stream_->WhenRoom(kAhead, [self] {
      if (base::IsMainThread()) {
        self->goOn();
      } else {
        PostToMain([self] { self->goOn(); });
      }
    });
  }

  void goOn() {
    // The handler closed the stream: it wants no more.
    if (stream_->Status() == StreamStatus::Closed) {
      delete this;
      return;
    }
    readNext();
  }

  GInputStream* body_;
  std::shared_ptr<PageBodyStream> stream_;
};

// The request's header fields as the engine made them, read by the handler on its own thread: the engine
// makes them once, on the main thread, and changes them no more; the reference is atomic.
class soupHeaders final : public URLRequestHeaders {
 public:
  explicit soupHeaders(SoupMessageHeaders* headers) : headers_(soup_message_headers_ref(headers)) {}
  ~soupHeaders() override { soup_message_headers_unref(headers_); }
  soupHeaders(const soupHeaders&) = delete;
  soupHeaders& operator=(const soupHeaders&) = delete;

  void ForEach(const std::function<void(std::string_view, std::string_view)>& f) const override {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers_);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) f(name, value);
  }

 private:
  SoupMessageHeaders* headers_;
};

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) { GtkSchemeRequest::Start(request); }

}  // namespace

WebKitWebContext* SharedWebContext() {
  static WebKitWebContext* context = [] {
    RequireMainThread("web context");
    WebKitWebContext* c = webkit_web_context_new();
    // Pages may load content from the network: their process runs confined.
    webkit_web_context_set_sandbox_enabled(c, TRUE);
    return c;
  }();
  return context;
}

void RegisterScheme(const std::string& scheme) {
  static std::set<std::string> registered;
  if (!registered.insert(scheme).second) return;
  WebKitWebContext* context = SharedWebContext();
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onSchemeRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Carries the task's replies from the replying thread to the main thread, in the order given: each goes
// into the request's outbox, and the first one after the main thread emptied it posts the delivery.
class GtkSchemeRequest::Sink final : public URLSchemeTaskSink {
 public:
  explicit Sink(std::weak_ptr<GtkSchemeRequest> request) : request_(std::move(request)) {}

  void Respond(const HTTPURLResponse& response) override {
    give([&](Outbox& o) { o.response = response; });
  }
  void Data(std::string_view data) override {
    auto request = give([&](Outbox& o) { o.pieces.emplace_back(data); }, data.size());
    // The main thread drains the queue; only another thread may wait for it to.
    if (!request || base::IsMainThread()) return;
    std::unique_lock lock(request->queueMu_);
    request->room_.wait(lock, [&] { return request->closed_ || request->queued_ <= kMaxQueuedBytes; });
  }
  void Finish() override {
    give([](Outbox& o) { o.end = Outbox::End::Finished; });
  }
  void Fail(const std::string& description) override {
    give([&](Outbox& o) {
      o.end = Outbox::End::Failed;
      o.failure = description;
    });
  }
  void Whole(const HTTPURLResponse& response, std::string_view data) override {
    // One delivery: the main thread wakes once and hands the engine the reply whole.
    give(
        [&](Outbox& o) {
          o.response = response;
          if (!data.empty()) o.pieces.emplace_back(data);
          o.end = Outbox::End::Finished;
        },
        data.size());
  }

 private:
  template <typename F>
  std::shared_ptr<GtkSchemeRequest> give(F f, size_t bytes = 0) {
    auto request = request_.lock();
    if (!request) return nullptr;
    bool post;
    {
      std::lock_guard lock(request->queueMu_);
      f(request->outbox_);
      request->queued_ += bytes;
      post = !std::exchange(request->outbox_.posted, true);
    }
    if (post) PostToMain([request] { request->deliver(); });
    return request;
  }
  std::weak_ptr<GtkSchemeRequest> request_;
};

GtkSchemeRequest::GtkSchemeRequest(WebKitURISchemeRequest* request, const std::shared_ptr<GtkWebView>& view)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), view_(view) {}

GtkSchemeRequest::~GtkSchemeRequest() {
  WebKitURISchemeRequest* request = request_;
  GInputStream* stream = stream_;
  // WebKit's objects go on the main thread; an answer never given is a failure. One given whole leaves
  // neither here, and its last reference is often the replying thread's, just after the reply's end: then
  // nothing goes to the main thread.
  if (request == nullptr && stream == nullptr) return;
  auto release = [request, stream] {
    if (request != nullptr) {
      failRequest(request, "the request was dropped without an answer");
      g_object_unref(request);
    }
    if (stream != nullptr) g_object_unref(stream);
  };
  if (base::IsMainThread()) {
    release();
  } else {
    PostToMain(release);
  }
}

void GtkSchemeRequest::Start(WebKitURISchemeRequest* request) {
  std::string url = webkit_uri_scheme_request_get_uri(request);
  GtkWebView* raw = GtkWebView::Of(webkit_uri_scheme_request_get_web_view(request));
  std::shared_ptr<URLSchemeHandler> handler = raw != nullptr ? raw->SchemeHandler(schemeOf(url)) : nullptr;
  if (!handler) {
    failRequest(request, "unsupported URL");
    return;
  }
  auto view = std::static_pointer_cast<GtkWebView>(raw->shared_from_this());

  URLRequest r{.URL = std::move(url)};
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) r.HTTPMethod = method;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    r.HTTPHeaderSource = std::make_shared<const soupHeaders>(headers);
  }
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    if (base::Error err = bodyFeeder::Start(body, r)) {
      failRequest(request, err.Message());
      return;
    }
  }

  std::shared_ptr<GtkSchemeRequest> self(new GtkSchemeRequest(request, view));
  self->task_ = URLSchemeTask::make(std::move(r), std::make_shared<Sink>(self));
  view->Track(self);
  handler->StartURLSchemeTask(*view, *self->task_);
}

void GtkSchemeRequest::deliver() {
  Outbox o;
  {
    std::lock_guard lock(queueMu_);
    o = std::exchange(outbox_, Outbox{});
  }
  if (o.response && o.end == Outbox::End::Finished && request_ != nullptr && !ended_) {
    respondWhole(*o.response, std::move(o.pieces));
    return;
  }
  if (o.response) respond(*o.response);
  for (std::string& piece : o.pieces) push(std::move(piece));
  if (o.end == Outbox::End::Finished) finish();
  if (o.end == Outbox::End::Failed) fail(o.failure);
}

namespace {

// The engine's response for a reply: status, type and headers, reading stream.
WebKitURISchemeResponse* newResponse(const HTTPURLResponse& response, GInputStream* stream, gint64 length) {
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.StatusCode), nullptr);
  const std::string type = response.HeaderField("Content-Type");
  if (!type.empty()) webkit_uri_scheme_response_set_content_type(reply, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.HeaderFields) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  return reply;
}

}  // namespace

void GtkSchemeRequest::respondWhole(const HTTPURLResponse& response, std::vector<std::string> pieces) {
  size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  auto* whole = new std::string();
  if (pieces.size() == 1) {
    *whole = std::move(pieces.front());
  } else {
    whole->reserve(size);
    for (const std::string& piece : pieces) *whole += piece;
  }
  GBytes* bytes = g_bytes_new_with_free_func(whole->data(), whole->size(),
                                             [](gpointer s) { delete static_cast<std::string*>(s); }, whole);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* reply = newResponse(response, stream, static_cast<gint64>(size));
  webkit_uri_scheme_request_finish_with_response(request_, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_clear_object(&request_);
  ended_ = true;
  // The bytes are the engine's now.
  drained(size);
  ended();
}

void GtkSchemeRequest::respond(const HTTPURLResponse& response) {
  if (ended_ || request_ == nullptr) return;
  stream_ = G_INPUT_STREAM(g_object_new(tolvy_reply_stream_get_type(), nullptr));
  stateOf(stream_).owner = weak_from_this();
  WebKitURISchemeResponse* reply = newResponse(response, stream_, -1);
  webkit_uri_scheme_request_finish_with_response(request_, reply);
  g_object_unref(reply);
  g_clear_object(&request_);
}

void GtkSchemeRequest::push(std::string data) {
  if (stream_ == nullptr || ended_) {
    drained(data.size());
    return;
  }
  ReplyState& s = stateOf(stream_);
  if (s.closed) {
    drained(data.size());
    return;
  }
  s.pieces.push_back(std::move(data));
  s.serve();
}

void GtkSchemeRequest::finish() {
  if (ended_) return;
  ended_ = true;
  if (stream_ != nullptr) {
    ReplyState& s = stateOf(stream_);
    s.atEnd = true;
    s.serve();
  }
  ended();
}

void GtkSchemeRequest::fail(const std::string& description) {
  if (ended_) return;
  ended_ = true;
  if (request_ != nullptr) {
    failRequest(request_, description);
    g_clear_object(&request_);
  } else if (stream_ != nullptr) {
    ReplyState& s = stateOf(stream_);
    s.atEnd = true;
    s.error = description.empty() ? "the reply failed" : description;
    s.serve();
  }
  ended();
}

void GtkSchemeRequest::ended() {
  // The body is no one's once the reply has ended: closing it lets its feeder go, with the engine's stream
  // (a feeder waiting for a handler that never read would keep both for good).
  if (task_ && task_->Request().HTTPBodyStream) task_->Request().HTTPBodyStream->Close();
  task_.reset();
  {
    std::lock_guard lock(queueMu_);
    closed_ = true;
  }
  room_.notify_all();
  if (auto view = view_.lock()) view->RequestEnded(this);
}

void GtkSchemeRequest::Stop() {
  RequireMainThread("stopURLSchemeTask");
  if (ended_) return;
  std::shared_ptr<URLSchemeTask> task = task_;
  auto view = view_.lock();
  if (task && task->stop()) {
    if (view) {
      if (auto handler = view->SchemeHandler(schemeOf(task->Request().URL))) handler->StopURLSchemeTask(*view, *task);
    }
    task->releaseViewReference();
  }
  fail("the request was stopped");
}

void GtkSchemeRequest::abandoned() {
  if (!ended_) Stop();
}

void GtkSchemeRequest::drained(size_t bytes) {
  {
    std::lock_guard lock(queueMu_);
    queued_ -= std::min(queued_, bytes);
  }
  room_.notify_all();
}

}  // namespace tolvy::toolkit
