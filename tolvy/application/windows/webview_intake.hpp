// What pages send into the back end: messages that page script posts to the web view's handler "external",
// and requests of the web view for the private scheme. Both arrive in native callbacks on the main thread,
// which only wrap them in a record and queue it; the dispatch loops hand each record to a task of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "tolvy/internal/assetserver/webview/webview.hpp"

namespace tolvy::application {

// Where a page message came from.
struct OriginInfo {
  // The frame's security origin as the web view reports it; empty when it reports none.
  std::string Origin;
  // Always empty on this platform.
  std::string TopOrigin;
  bool IsMainFrame = false;
};

// A page message on its way to its window.
struct windowMessage {
  uint32_t windowId = 0;
  std::string message;
  std::shared_ptr<OriginInfo> originInfo;
};

// A scheme request of a window's web view, with the window's identity. Every operation but Header passes
// straight to the wrapped request.
struct webViewAssetRequest final : public internal::assetserver::webview::Request {
  webViewAssetRequest(std::shared_ptr<internal::assetserver::webview::Request> request, uint32_t windowId,
                      std::string windowName)
      : Request(std::move(request)), windowId(windowId), windowName(std::move(windowName)) {}

  base::Result<std::shared_ptr<base::http::Body>> Body() override { return Request->Body(); }
  ~webViewAssetRequest() override { forget(); }
  base::Error Close() override;
  // The wrapped request's headers with "x-tolvy-window-id" set to the window's ID and, unless the page
  // named a window itself, "x-tolvy-window-name" set to the window's name.
  base::Result<base::http::Header> Header() override;
  // The wrapped request's fields, as the page sent them.
  void ForEachHeaderField(const std::function<void(std::string_view, std::string_view)>& f) override {
    Request->ForEachHeaderField(f);
  }
  base::Result<std::string> Method() override { return Request->Method(); }
  internal::assetserver::webview::ResponseWriter& Response() override { return Request->Response(); }
  base::Result<std::string> URL() override { return Request->URL(); }
  std::stop_token Stopped() override { return stop_.get_token(); }

  // Keeps the native task until the request is answered.
  const std::shared_ptr<internal::assetserver::webview::Request> Request;
  const uint32_t windowId;
  // The window's name when the request was taken.
  const std::string windowName;

 private:
  friend void requestStopped(internal::assetserver::webview::TaskHandle task);
  friend void processURLRequest(uint32_t windowID, internal::assetserver::webview::TaskHandle task);
  // Leaves the table of open requests.
  void forget();
  internal::assetserver::webview::TaskHandle task_ = nullptr;
  std::stop_source stop_;
};

// Entries of the native web-view handlers; main thread. Each waits while its queue is full.
//
// A message posted by the page of window windowID; origin is empty when the web view reports none.
void processMessage(uint32_t windowID, std::string_view message, std::string_view origin, bool isMainFrame);
// A scheme request of the web view of window windowID, with the native task's handle. A request for a
// window that is not open is answered 404 at once and its task released.
void processURLRequest(uint32_t windowID, internal::assetserver::webview::TaskHandle task);
// The web view stopped the task of a request before its reply was complete; main thread.
void requestStopped(internal::assetserver::webview::TaskHandle task);

}  // namespace tolvy::application
