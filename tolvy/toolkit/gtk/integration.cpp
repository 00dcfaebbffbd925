#include "tolvy/toolkit/gtk/integration.hpp"

#include <gtk/gtk.h>

#include "tolvy/toolkit/gtk/screen.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/gtk/window.hpp"

namespace tolvy::toolkit {
namespace {

class gtkIntegration final : public Integration {
 public:
  // Panels and alerts stay on the model; the application's own windows are shown.
  std::unique_ptr<WindowBackend> MakeWindowBackend(Window& w) override {
    if (w.GetKind() != Window::Kind::Standard) return nullptr;
    return MakeGtkWindowBackend(w);
  }
  std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration) override {
    return GtkWebView::Make(frame, std::move(configuration));
  }
  // Alerts and pop-up menus have no widgets here yet.
  bool Shows(Session) const override { return false; }
};

}  // namespace

std::unique_ptr<Integration> OpenGtkIntegration() {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  // The screens are the display's monitors.
  WatchDisplayScreens();
  return std::make_unique<gtkIntegration>();
}

}  // namespace tolvy::toolkit
