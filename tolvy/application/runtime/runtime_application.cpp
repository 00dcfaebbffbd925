// The Application, Browser, Clipboard and System objects.
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/runtime/url_validator.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {

// Method 0 hides, 1 shows and 2 quits. Without an application each of them still answers with an
// empty result rather than failing.
base::Result<RuntimeResult> MessageProcessor::processApplicationMethod(const RuntimeRequest& req) {
  App* app = globalApplication();
  switch (req.Method) {
    case 0:
      if (app != nullptr) app->Hide();
      return RuntimeResult{};
    case 1:
      if (app != nullptr) app->Show();
      return RuntimeResult{};
    case 2:
      // The quit path: ShouldQuit may refuse, and then the call simply answers.
      if (app != nullptr) app->Quit();
      return RuntimeResult{};
    default:
      return errs::NewInvalidApplicationCallErrorf("unknown method %d", req.Method);
  }
}

base::Result<RuntimeResult> MessageProcessor::processBrowserMethod(const RuntimeRequest& req) {
  // Only method 0 exists. The url argument passes through ValidateAndSanitizeURL, and the
  // sanitized form, not the page's string, is what gets opened.
  if (req.Method != 0) return errs::NewInvalidBrowserCallErrorf("unknown method: %d", req.Method);
  const std::optional<std::string> url = req.Args->AsMap().String("url");
  if (!url) return errs::NewInvalidBrowserCallErrorf("missing argument 'url'");
  base::Result<std::string> sanitized = ValidateAndSanitizeURL(*url);
  if (!sanitized) return errs::WrapInvalidBrowserCallErrorf(sanitized.Err(), "invalid URL");
  App* app = globalApplication();
  // A missing application is treated like a failure to open: it is logged and wrapped as "OpenURL
  // failed".
  base::Error err = app != nullptr ? app->Browser.OpenURL(*sanitized) : base::NewError("no application");
  if (err) {
    logger_->Error(base::Sprintf("OpenURL: invalid URL - %s", err.Message()));
    return errs::WrapInvalidBrowserCallErrorf(err, "OpenURL failed");
  }
  return RuntimeResult{};
}

base::Result<RuntimeResult> MessageProcessor::processClipboardMethod(const RuntimeRequest& req) {
  App* app = globalApplication();
  switch (req.Method) {
    case 0: {
      // Without a text argument the call fails. Setting text with no application still answers
      // with success.
      const std::optional<std::string> text = req.Args->AsMap().String("text");
      if (!text) return errs::NewInvalidClipboardCallErrorf("missing argument 'text'");
      if (app != nullptr) app->Clipboard.SetText(*text);
      return RuntimeResult{};
    }
    case 1:
      // Only the text part of the pair Text returns is used; with no application the answer is an
      // empty string.
      return RuntimeResult(base::JSON(app != nullptr ? app->Clipboard.Text().first : std::string()));
    default:
      return errs::NewInvalidClipboardCallErrorf("unknown method: %d", req.Method);
  }
}

base::Result<RuntimeResult> MessageProcessor::processSystemMethod(const RuntimeRequest& req) {
  App* app = globalApplication();
  switch (req.Method) {
    case 0:
      // With no application this reports false, as if not in dark mode.
      return RuntimeResult(base::JSON(app != nullptr && app->Env.IsDarkMode()));
    case 1:
      // With no application, Environment answers JSON null, while Capabilities and Flags answer an
      // empty object.
      if (app == nullptr) return RuntimeResult(base::JSON(nullptr));
      return RuntimeResult(base::JSON(app->Env.Info()));
    case 2: {
      if (app == nullptr) return RuntimeResult(base::JSON::object());
      // The capabilities bytes are parsed back into JSON; if parsing fails, an empty object is
      // returned instead of an error.
      base::Result<base::JSON> caps = base::json::Parse<base::JSON>(app->Capabilities().AsBytes());
      return RuntimeResult(caps ? std::move(*caps) : base::JSON::object());
    }
    case 3: {
      base::JSON flags = base::JSON::object();
      if (platformApp* impl = app != nullptr ? app->platform() : nullptr) {
        // Each flag from the platform layer is copied into one object, and a later entry with the
        // same key overwrites an earlier one.
        for (auto& [key, value] : impl->GetFlags(app->Config())) flags[key] = std::move(value);
      }
      return RuntimeResult(std::move(flags));
    }
    default:
      return errs::NewInvalidSystemCallErrorf("unknown method: %d", req.Method);
  }
}

}  // namespace tolvy::application
