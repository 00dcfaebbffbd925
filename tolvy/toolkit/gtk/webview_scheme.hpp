// The private schemes of the GTK web view: WebKit's scheme requests become URLSchemeTasks for the handler
// of the view that asked, and the task's reply, given from any thread, becomes WebKit's one-shot response
// with a stream that stays pending until the next piece arrives.
//
// Everything on a WebKit scheme request happens on the main thread (finishing it, reading its body, the
// last reference), so the task's replies are carried there in the order given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/toolkit/url_scheme_task.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GInputStream GInputStream;

namespace tolvy::toolkit {

class GtkWebView;

// The shared engine context of every GTK web view: the web process sandboxed. Made on first use.
WebKitWebContext* SharedWebContext();
// Routes scheme's requests of every view to the view's handler; registered once per scheme, as secure and
// CORS-enabled (a custom scheme is not dispatched otherwise).
void RegisterScheme(const std::string& scheme);

class GtkSchemeRequest : public std::enable_shared_from_this<GtkSchemeRequest> {
 public:
  // The most reply bytes waiting for the page before a replying thread other than the main one waits: the
  // engine drains 8 KiB a main-loop turn, and a handler must not fill memory faster.
  static constexpr size_t kMaxQueuedBytes = size_t{8} << 20;

  ~GtkSchemeRequest();

  // Main thread: WebKit's request, started on the view's handler.
  static void Start(WebKitURISchemeRequest* request);
  // Main thread: the view stops the task (a new page, the view going away).
  void Stop();
  // For the stream WebKit reads: it took bytes, so a replier waiting for room may go on; the engine let go
  // of the reply before its end (the page went away or aborted the fetch).
  void drained(size_t bytes);
  void abandoned();

 private:
  class Sink;
  friend struct ReplyState;
  GtkSchemeRequest(WebKitURISchemeRequest* request, const std::shared_ptr<GtkWebView>& view);

  // Main thread: carries out what the replying thread gave since the last time.
  void deliver();
  // The reply on the main thread.
  void respond(const HTTPURLResponse& response);
  // A reply given whole (response, data and its end) goes to the engine at once, with its length.
  void respondWhole(const HTTPURLResponse& response, std::vector<std::string> pieces);
  void push(std::string data);
  void finish();
  void fail(const std::string& description);
  // After the reply ended: the task goes, a waiting replier goes on, and the view may let go of this.
  void ended();

  WebKitURISchemeRequest* request_ = nullptr;  // until the response or the failure went to WebKit
  std::weak_ptr<GtkWebView> view_;
  GInputStream* stream_ = nullptr;             // once the response went to WebKit
  std::shared_ptr<URLSchemeTask> task_;
  bool ended_ = false;

  // The reply as given on the replying thread and not yet carried to the main thread; a burst (the
  // response, its data and its end) goes there in one turn of the loop.
  struct Outbox {
    std::optional<HTTPURLResponse> response;
    std::vector<std::string> pieces;
    enum class End { None, Finished, Failed } end = End::None;
    std::string failure;
    bool posted = false;
  };

  std::mutex queueMu_;
  std::condition_variable room_;
  Outbox outbox_;
  size_t queued_ = 0;
  bool closed_ = false;
};

}  // namespace tolvy::toolkit
