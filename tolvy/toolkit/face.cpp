/*
 * Chooses the toolkit's face once, from the environment variable and whether GTK can open a
 * display, and keeps that choice with its Integration for the process; every accessor and
 * MakeWebView read that one record.
 */
#include "tolvy/toolkit/face.hpp"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/gtk/integration.hpp"
#include "tolvy/toolkit/headless/integration.hpp"
#include "tolvy/toolkit/integration.hpp"

namespace tolvy::toolkit {
namespace {

struct chosenFace {
  Face face;
  std::unique_ptr<Integration> integration;
  bool noDisplay = false;
};

const chosenFace& chosen() {
  // Read from any thread once chosen (the workspace is used off the main thread).
  static std::atomic<chosenFace*> made{nullptr};
  // After the first choice, any thread gets the record without locking; the acquire load pairs
  // with the release store below.
  if (chosenFace* face = made.load(std::memory_order_acquire)) return *face;
  RequireMainThread("choosing the toolkit's face");
  const char* value = std::getenv(kFaceVariable);
  const std::string wanted = value != nullptr ? value : "";
  std::unique_ptr<Integration> gtk;
  if (wanted == "gtk") {
    gtk = OpenGtkIntegration();
    if (!gtk) Fault(std::string(kFaceVariable) + "=gtk, but GTK cannot open a display (is DISPLAY set?)");
  } else if (wanted.empty()) {
    // Unset: a failed GTK open leaves gtk null and falls back to headless with noDisplay set.
    gtk = OpenGtkIntegration();
  } else if (wanted != "headless") {
    Fault(std::string(kFaceVariable) + " must be \"headless\" or \"gtk\", not \"" + wanted + "\"");
  }
  // Kept for the process, as every toolkit singleton.
  auto* face = gtk ? new chosenFace{Face::Gtk, std::move(gtk)}
                   : new chosenFace{Face::Headless, MakeHeadlessIntegration(), wanted.empty()};
  // Published only once fully built, so another thread never sees a half-made record.
  made.store(face, std::memory_order_release);
  return *face;
}

}  // namespace

Face CurrentFace() { return chosen().face; }

bool HeadlessForWantOfDisplay() { return chosen().noDisplay; }

Integration& CurrentIntegration() { return *chosen().integration; }

std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration) {
  RequireMainThread("WebView");
  return CurrentIntegration().MakeWebView(frame, std::move(configuration));
}

}  // namespace tolvy::toolkit
