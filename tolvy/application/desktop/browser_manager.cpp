/*
 * Opens URLs and files through internal::browser, passing a callback that forwards each warning
 * text to the owning App's handleWarning.
 */
#include "tolvy/application/desktop/browser_manager.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/internal/browser/browser.hpp"

namespace tolvy::application {
namespace {

internal::browser::WarningFunc warnings(App& app) {
  // Captures the App by reference, so the callback must not outlive the App.
  return [&app](const std::string& text) { app.handleWarning(text); };
}

}  // namespace

base::Error BrowserManager::OpenURL(const std::string& url) {
  return internal::browser::OpenURL(url, warnings(app_));
}

base::Error BrowserManager::OpenFile(const std::string& path) {
  return internal::browser::OpenFile(path, warnings(app_));
}

}  // namespace tolvy::application
