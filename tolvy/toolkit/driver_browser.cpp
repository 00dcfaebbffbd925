// The Driver's side of a page that a browser plays: the scripts the page runs reach the browser, and the
// browser's own navigations reach the web view.
#include "tolvy/toolkit/driver.hpp"

namespace tolvy::toolkit {

void Driver::ObservePageScripts(WebView& view, std::function<void(const std::string& script)> observer) {
  OnMain([&] { view.SetScriptObserver(std::move(observer)); });
}

void Driver::NavigatePage(WebView& view, std::string url) {
  OnMain([&] { view.LoadURL(std::move(url)); });
}

void Driver::ReloadPage(WebView& view) {
  OnMain([&] {
    if (view.HTML().empty()) {
      view.LoadURL(view.URL());
    } else {
      view.LoadHTMLString(view.HTML(), view.URL());
    }
  });
}

std::optional<std::string> Driver::PageHTML(WebView& view) {
  return OnMain([&]() -> std::optional<std::string> {
    if (view.HTML().empty()) return std::nullopt;
    return view.HTML();
  });
}

}  // namespace tolvy::toolkit
