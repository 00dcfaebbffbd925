#include "tolvy/application/windows/webview_handlers_darwin_native.hpp"

#include <memory>
#include <string>

#include "tolvy/application/windows/webview_intake.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/url.hpp"

namespace tolvy::application::native {
namespace {

class schemeHandler final : public toolkit::URLSchemeHandler {
 public:
  explicit schemeHandler(uint32_t windowID) : windowID_(windowID) {}

  void StartURLSchemeTask(toolkit::WebView&, toolkit::URLSchemeTask& task) override {
    processURLRequest(windowID_, &task);
  }
  // The request keeps running; only a body still being read is cut off, so the read ends.
  void StopURLSchemeTask(toolkit::WebView&, toolkit::URLSchemeTask& task) override {
    const auto& stream = task.Request().HTTPBodyStream;
    if (!stream) return;
    const toolkit::StreamStatus status = stream->Status();
    if (status != toolkit::StreamStatus::NotOpen && status != toolkit::StreamStatus::Closed) stream->Close();
  }

 private:
  const uint32_t windowID_;
};

class messageHandler final : public toolkit::ScriptMessageHandler {
 public:
  explicit messageHandler(uint32_t windowID) : windowID_(windowID) {}

  void DidReceiveScriptMessage(toolkit::WebView&, const toolkit::ScriptMessage& message) override {
    // The origin only of a document with a scheme and a host (not of HTML loaded without a base URL).
    std::string origin;
    if (base::Result<base::URL> url = base::ParseURL(message.Frame.RequestURL);
        url && !url->Scheme.empty() && !url->Host.empty()) {
      origin = message.Frame.RequestURL;
    }
    const std::string body =
        message.Body.is_string() ? message.Body.get<std::string>() : base::json::Write(message.Body);
    processMessage(windowID_, body, origin, message.Frame.MainFrame);
  }

 private:
  const uint32_t windowID_;
};

}  // namespace

void attachWebviewHandlers(toolkit::WebView& view, uint32_t windowID) {
  view.SetURLSchemeHandler(std::make_shared<schemeHandler>(windowID), "tolvy");
  view.AddScriptMessageHandler(std::make_shared<messageHandler>(windowID), "external");
}

}  // namespace tolvy::application::native
