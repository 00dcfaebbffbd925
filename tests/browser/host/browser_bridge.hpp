// Serves a window's web view to a real browser on 127.0.0.1. Every request the browser makes enters the
// back end as a scheme request of that web view (method, path and query, headers, body), and the task's
// reply streams back as the HTTP reply. Messages that page script posts to "external" and the scripts that
// the back end runs in the web view travel over the same loopback connection, through the bridge script
// that every served document gets (bridge/bridge.js). A window whose web view got an HTML text rather than an
// address gets that text as its document. Test support only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tests/browser/host/page_relay.hpp"
#include "tests/support/recording_window.hpp"
#include "tolvy/toolkit/url_scheme_task.hpp"
#include "tolvy/toolkit/webview.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tolvy::tests::browser {

// The host's own paths; everything else belongs to the page.
inline constexpr std::string_view kHostPrefix = "/.browser-host/";

// The window whose web view a bridge serves: a recording window or the product's own. Main thread only.
class BridgedWindow {
 public:
  virtual ~BridgedWindow() = default;
  // The window's web view; null when it has none (not yet, or no longer).
  virtual toolkit::WebView* View() = 0;
  // The browser has loaded the page: the window does what it does once a navigation has finished.
  virtual void Loaded() = 0;
};

class BrowserBridge {
 public:
  explicit BrowserBridge(std::shared_ptr<BridgedWindow> window);
  ~BrowserBridge();
  BrowserBridge(const BrowserBridge&) = delete;
  BrowserBridge& operator=(const BrowserBridge&) = delete;

  // Relays the web view's scripts (the window must have run), binds an ephemeral port of 127.0.0.1 and
  // serves on threads of its own. Returns the port, or 0 when nothing could be bound. Not on the main
  // thread: it waits for it.
  int Start();

 private:
  void serveHost(const httplib::Request& req, httplib::Response& res);
  void servePage(const httplib::Request& req, httplib::Response& res);
  // A document request replaces the page: the web view navigates and a new page starts. Returns its number.
  uint64_t navigate(const std::string& url);
  // When the window's web view was given an HTML text rather than an address, the browser loads that
  // text: the web view loads it again and a new page starts. Returns the text and the page's number.
  std::optional<std::pair<std::string, uint64_t>> navigateToHTML();
  // The tag that loads the bridge script into a document of page.
  static std::string bridgeTag(uint64_t page);
  // The page stops waiting for the task (the browser gave up on the request).
  void stop(const std::shared_ptr<toolkit::URLSchemeTask>& task);

  const std::shared_ptr<BridgedWindow> window_;
  PageRelay relay_;
  std::unique_ptr<httplib::Server> server_;
};

// Waits (up to 30 s each) for the main loop and for the window's platform side with its web view, then
// serves it on a bridge that lives as long as the process. Returns the port, or 0 with why set. Not on the
// main thread.
int ServeWindow(const std::shared_ptr<RecordingPlatform>& platform, uint32_t windowID, std::string afterNavigation,
                std::string& why);

// Serves a window that has its web view on a bridge that lives as long as the process. Returns the port, or
// 0 with why set.
int Serve(std::shared_ptr<BridgedWindow> window, std::string& why);

}  // namespace tolvy::tests::browser
