// The product's own window as scenarios meet it: the native window's number and its web view, found
// through the Driver once the window has run, and the page's side of that web view.
#pragma once

#include <memory>
#include <string>

#include "tolvy/application/windows/window.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::tests {

struct ProductWindow {
  // 0 and null when the window made no native window with a web view in time.
  int number = 0;
  std::shared_ptr<toolkit::WebView> view;

  // The page fetches request; the reply is read from the task.
  std::shared_ptr<toolkit::URLSchemeTask> Fetch(toolkit::URLRequest request) const {
    return toolkit::Driver::Request(*view, std::move(request));
  }
  // Page script at the window's start address posts body to the window's "external" handler.
  bool Post(base::JSON body) const {
    return toolkit::Driver::PostScriptMessage(*view, "external", std::move(body),
                                              {.MainFrame = true, .RequestURL = "tolvy://localhost/"});
  }
};

// Waits up to 10 s for window's native window and web view.
ProductWindow NativeOf(application::Window& window);

}  // namespace tolvy::tests
