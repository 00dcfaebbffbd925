// The integration of a face: what the model asks of the desktop it is shown on. Each face (headless, GTK)
// implements it once; face.cpp chooses which one the process gets, and no other file of the model knows.
// Main thread only.
#pragma once

#include <memory>

#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/status_bar.hpp"
#include "tolvy/toolkit/webview.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {

class Alert;
class AlertBackend;
class HotKeyGrabs;
class MenuPopUpBackend;
class Panel;
class PanelBackend;
class Pasteboard;
class Workspace;

class Integration {
 public:
  virtual ~Integration() = default;

  // A backend that shows w on the display, or null where the model alone is the window (every window of
  // the headless face, and the kinds of window a face does not show).
  virtual std::unique_ptr<WindowBackend> MakeWindowBackend(Window& w) = 0;
  // A web view of this face, holding the configuration's handlers.
  virtual std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration) = 0;

  // Backends that show an alert, a panel or a popped-up menu on the display; null where the Driver answers
  // them.
  virtual std::unique_ptr<AlertBackend> MakeAlertBackend(Alert& alert) = 0;
  virtual std::unique_ptr<PanelBackend> MakePanelBackend(Panel& panel) = 0;
  virtual std::unique_ptr<MenuPopUpBackend> MakeMenuPopUpBackend() = 0;
  // A backend that shows a status item in the desktop's tray; null where the Driver presses the items.
  virtual std::unique_ptr<StatusItemBackend> MakeStatusItemBackend(StatusItem& /*item*/) { return nullptr; }

  // Whether hiding the application minimises its windows (a desktop without a Dock to bring ordered-out
  // windows back) rather than ordering them out.
  virtual bool HidesByMiniaturizing() const { return false; }

  // The system's general pasteboard as this face has it.
  virtual Pasteboard& GeneralPasteboard() = 0;

  // Where hot keys come from a real display, its grabs; null where the Driver plays the desktop's keys.
  virtual HotKeyGrabs* HotKeys() { return nullptr; }
  // The system's opener of URLs and files as this face has it. Called on any thread once the face is
  // chosen.
  virtual Workspace& SharedWorkspace() = 0;
};

// The chosen face's integration (choosing it on first use, see CurrentFace).
Integration& CurrentIntegration();

}  // namespace tolvy::toolkit
