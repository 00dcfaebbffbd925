#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/application_darwin.hpp"
#include "tolvy/application/app/application_darwin_native.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/app/open_requests.hpp"
#include "tolvy/application/windows/webview_intake.hpp"
#include "tolvy/base/http/status.hpp"
#include "tolvy/base/defer.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/try_go.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

// Takes records forever and hands each to a new task under panic recovery, so a slow handler never holds
// up the next record. Loops are not stopped at shutdown.
template <typename T, typename Handler>
void startLoop(base::BoundedQueue<T>& queue, Handler handler) {
  base::Go([&queue, handler] {
    for (;;) {
      T record = queue.Receive();
      base::GoGuarded([handler, record = std::move(record)]() mutable { handler(std::move(record)); });
    }
  });
}

// Answers a request that is not served: 503 with the reason as text, which the page's call rejects with.
void refuseRequest(webViewAssetRequest& request, const base::Error& reason) {
  auto& w = request.Response();
  w.Header().Set("Content-Type", "text/plain; charset=utf-8");
  w.WriteHeader(base::http::kStatusServiceUnavailable);
  (void)w.Write(reason.Message());
  (void)request.Close();
}

// The web-view request loop. Records are taken in order, each on a task of its own, within the limits of
// open requests; a request whose task cannot start is refused instead. The loop runs as a task only while
// records wait: the intake starts it after queueing one when it is not running (kickRequestLoop), and it
// ends once it finds the queue empty. The last record it takes is served on the loop's own task, so that
// a lone request costs no second hand-over between threads.
struct requestLoop {
  std::mutex mu;
  std::function<void(std::shared_ptr<webViewAssetRequest>)> handler;  // none until Run starts the loops
  std::atomic<bool> active{false};
};

requestLoop& theRequestLoop() {
  static auto* loop = new requestLoop;  // never destroyed: tasks may run until the process ends
  return *loop;
}

// Lets the loop end; true when it did. A record queued after the last look and before the flag fell
// started no loop, so it is looked for again: false when the caller goes on for it.
bool handOver(requestLoop& loop) {
  loop.active.store(false);
  return webviewRequests().Size() == 0 || loop.active.exchange(true);
}

void drainRequests(std::function<void(std::shared_ptr<webViewAssetRequest>)> handler) {
  requestLoop& loop = theRequestLoop();
  auto& queue = webviewRequests();
  openRequests& limits = openRequests::process();
  for (;;) {
    std::optional<std::shared_ptr<webViewAssetRequest>> next = queue.TryReceive();
    if (!next) {
      if (handOver(loop)) return;
      continue;
    }
    std::shared_ptr<webViewAssetRequest> request = std::move(*next);
    // The process's limit only: a window's share counts its runtime calls, which the endpoint knows.
    if (base::Error refused = limits.take()) {
      refuseRequest(*request, refused);
      continue;
    }
    base::Task serve = [handler, request, &limits] {
      base::Defer answered([&] { limits.give(); });
      handler(request);
    };
    if (handOver(loop)) {
      // The last record: served here, under the recovery a task of its own would have.
      try {
        serve();
      } catch (...) {
        base::RecoverPanic(std::current_exception());
      }
      return;
    }
    if (base::Error err = base::TryGoGuarded(serve)) {
      serve = nullptr;
      limits.give();
      refuseRequest(*request, base::Errorf("request refused: %w", err));
    }
  }
}

void startRequestLoop(std::function<void(std::shared_ptr<webViewAssetRequest>)> handler) {
  {
    std::lock_guard lock(theRequestLoop().mu);
    theRequestLoop().handler = std::move(handler);
  }
  kickRequestLoop();  // for the records queued before the run
}

}  // namespace

void kickRequestLoop() {
  requestLoop& loop = theRequestLoop();
  // A running loop looks at the queue again before it ends.
  if (loop.active.load()) return;
  std::function<void(std::shared_ptr<webViewAssetRequest>)> handler;
  {
    std::lock_guard lock(loop.mu);
    handler = loop.handler;
  }
  if (!handler || loop.active.exchange(true)) return;
  base::Task run = [handler] { drainRequests(handler); };
  if (base::Error err = base::TryGoGuarded(run)) {
    // No task can start: what waits is refused here, as the loop would.
    do {
      while (std::optional<std::shared_ptr<webViewAssetRequest>> request = webviewRequests().TryReceive()) {
        refuseRequest(**request, base::Errorf("request refused: %w", err));
      }
    } while (!handOver(loop));
  }
}

base::Error App::Run() {
  {
    std::lock_guard lock(runLock_);
    if (starting_ || running_) return base::NewError("application is running or a previous run has failed");
    starting_ = true;
  }
  base::Defer cancelOnReturn([this] { cancel_(); });

  // Development mode: wait for the front-end development server (dev/dev_mode.cpp).
  if (base::Error err = preRun()) return err;

  native::init();
  impl_.store(new macosApp(*this), std::memory_order_release);

  // Services start in order; from here on every return shuts down those that started.
  base::Defer servicesDown([this] { shutdownServicesOnReturn(); });
  // Once Run returns no loop answers a quit: callers waiting for one go (before the services' shutdown,
  // which may wait for them), later ones do not wait.
  base::Defer loopGone([this] { releaseQuitWaiters(true); });
  std::optional<PanicDetails> startPanic;
  if (base::Error err = startServices(startPanic)) {
    if (startPanic) {
      // The started services go down before the panic is reported, as a report without a PanicHandler
      // ends the process.
      shutdownServicesOnReturn();
      processPanic(*startPanic);
    }
    return err;
  }

  startDispatchLoops();

  std::vector<std::shared_ptr<runnable>> pending;
  std::shared_ptr<application::Menu> applicationMenu;
  {
    std::lock_guard lock(runLock_);
    running_ = true;
    pending.swap(pendingRun_);
    applicationMenu = applicationMenu_;
  }
  GlobalShortcut.flushPending();
  for (auto& r : pending) {
    base::GoGuarded([r] { r->Run(); });
  }

  platformApp* impl = platform();
  impl->setApplicationMenu(applicationMenu);
  if (!options_.Icon.empty()) impl->setIcon(options_.Icon);
  return impl->run();
}

void App::runOrDeferToAppRun(std::shared_ptr<runnable> r) {
  {
    std::lock_guard lock(runLock_);
    if (!running_) {
      pendingRun_.push_back(std::move(r));
      return;
    }
  }
  r->Run();
}

void App::startDispatchLoops() {
  startLoop(applicationEvents(), [this](auto e) { handleApplicationEvent(std::move(e)); });
  startLoop(windowEvents(), [this](auto e) { handleWindowEvent(std::move(e)); });
  startRequestLoop([this](std::shared_ptr<webViewAssetRequest> r) { handleWebViewRequest(std::move(r)); });
  startLoop(windowMessageBuffer(), [this](auto m) { handleWindowMessage(std::move(m)); });
  startLoop(windowKeyEvents(), [this](auto e) { handleWindowKeyEvent(std::move(e)); });
  startLoop(windowDragAndDropBuffer(), [this](auto m) { handleDragAndDropMessage(std::move(m)); });
  startLoop(menuItemClicked(), [this](uint64_t id) { handleMenuItemClicked(id); });
}

}  // namespace tolvy::application
