#include "tolvy/toolkit/gtk/integration.hpp"

#include <gtk/gtk.h>

#include "tolvy/toolkit/gtk/alert.hpp"
#include "tolvy/toolkit/gtk/hot_keys.hpp"
#include "tolvy/toolkit/gtk/menu.hpp"
#include "tolvy/toolkit/gtk/panel.hpp"
#include "tolvy/toolkit/gtk/pasteboard.hpp"
#include "tolvy/toolkit/gtk/screen.hpp"
#include "tolvy/toolkit/gtk/tray.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/gtk/window.hpp"
#include "tolvy/toolkit/xdg/workspace.hpp"

namespace tolvy::toolkit {
namespace {

class gtkIntegration final : public Integration {
 public:
  // The application's own windows are shown; panels, alerts and menus show widgets of their own.
  std::unique_ptr<WindowBackend> MakeWindowBackend(Window& w) override {
    if (w.GetKind() != Window::Kind::Standard) return nullptr;
    return MakeGtkWindowBackend(w);
  }
  std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration) override {
    return GtkWebView::Make(frame, std::move(configuration));
  }
  std::unique_ptr<AlertBackend> MakeAlertBackend(Alert& alert) override { return MakeGtkAlertBackend(alert); }
  std::unique_ptr<PanelBackend> MakePanelBackend(Panel& panel) override { return MakeGtkPanelBackend(panel); }
  std::unique_ptr<MenuPopUpBackend> MakeMenuPopUpBackend() override { return MakeGtkMenuPopUp(); }
  bool HidesByMiniaturizing() const override { return true; }
  std::unique_ptr<StatusItemBackend> MakeStatusItemBackend(StatusItem& item) override {
    return MakeGtkStatusItemBackend(item);
  }
  Pasteboard& GeneralPasteboard() override { return *pasteboard_; }
  HotKeyGrabs* HotKeys() override { return hotKeys_.get(); }
  Workspace& SharedWorkspace() override { return *workspace_; }

 private:
  std::unique_ptr<Pasteboard> pasteboard_ = MakeGtkPasteboard();
  std::unique_ptr<HotKeyGrabs> hotKeys_ = MakeGtkHotKeyGrabs();
  std::unique_ptr<Workspace> workspace_ = MakeXdgWorkspace();
};

}  // namespace

std::unique_ptr<Integration> OpenGtkIntegration() {
  // On a Wayland session the windows go through XWayland where the session has it: the model places
  // windows on a desktop of global coordinates and reads back where they are, which X gives every client and
  // Wayland gives none. Without XWayland the windows are Wayland's own; GDK_BACKEND still chooses for the user.
  gdk_set_allowed_backends("x11,wayland");
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  // The screens are the display's monitors.
  WatchDisplayScreens();
  return std::make_unique<gtkIntegration>();
}

}  // namespace tolvy::toolkit
