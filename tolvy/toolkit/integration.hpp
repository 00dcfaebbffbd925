// The integration of a face: what the model asks of the desktop it is shown on. Each face (headless, GTK)
// implements it once; face.cpp chooses which one the process gets, and no other file of the model knows.
// Main thread only.
#pragma once

#include <memory>

#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/webview.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {

class Alert;
class AlertBackend;
class HotKeyGrabs;
class Panel;
class PanelBackend;
class Pasteboard;

class Integration {
 public:
  virtual ~Integration() = default;

  // A backend that shows w on the display, or null where the model alone is the window (every window of
  // the headless face, and the kinds of window a face does not show).
  virtual std::unique_ptr<WindowBackend> MakeWindowBackend(Window& w) = 0;
  // A web view of this face, holding the configuration's handlers.
  virtual std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration) = 0;

  // Backends that show an alert or a panel on the display; null where the Driver answers them.
  virtual std::unique_ptr<AlertBackend> MakeAlertBackend(Alert& alert) = 0;
  virtual std::unique_ptr<PanelBackend> MakePanelBackend(Panel& panel) = 0;

  // The system's general pasteboard as this face has it.
  virtual Pasteboard& GeneralPasteboard() = 0;

  // Where hot keys come from a real display, its grabs; null where the Driver plays the desktop's keys.
  virtual HotKeyGrabs* HotKeys() { return nullptr; }

  // The modal sessions the model runs; a face that cannot show one yet says so here.
  enum class Session { PopUpMenu };
  virtual bool Shows(Session session) const = 0;
};

// The chosen face's integration (choosing it on first use, see CurrentFace).
Integration& CurrentIntegration();

// Whether a session may open on the chosen face. Where the face cannot show it, nothing could end it: the
// model answers it at once instead (a pop-up menu as dismissed), and the first such session of each kind
// says why on the standard error.
bool MayOpenSession(Integration::Session session);

}  // namespace tolvy::toolkit
