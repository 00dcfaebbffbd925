// The Driver's side of a page that a browser plays: the browser's own navigations reach the web view. The
// scripts the page runs reach the browser through SetScriptObserver.
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::toolkit {

void Driver::NavigatePage(WebView& view, std::string url) {
  OnMain([&] { view.LoadURL(std::move(url)); });
}

void Driver::ReloadPage(WebView& view) {
  OnMain([&] {
    const std::string html = PageHTML(view);
    if (html.empty()) {
      view.LoadURL(view.URL());
    } else {
      view.LoadHTMLString(html, view.URL());
    }
  });
}

}  // namespace tolvy::toolkit
