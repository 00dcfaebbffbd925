/*
 * Builds the default tables that translate each desktop platform's native window events into
 * common window events, one private builder per platform, and publishes them through one lazily
 * created map keyed by platform name. Several native events may share one common target, while a
 * native event can have only one target because each table is a std::map keyed by source.
 */
#include "tolvy/events/window_mapping.hpp"

namespace tolvy::events {
namespace {

// Both WindowDidZoom and WindowMaximise map to Common::WindowMaximise, so a zoom is reported as a
// maximise; rows are keyed by source, so their listed order has no effect.
WindowEventMapping darwinMapping() {
  return {
      {Mac::WindowDidResignKey, Common::WindowLostFocus},
      {Mac::WindowDidBecomeKey, Common::WindowFocus},
      {Mac::WindowDidMiniaturize, Common::WindowMinimise},
      {Mac::WindowDidDeminiaturize, Common::WindowUnMinimise},
      {Mac::WindowDidEnterFullScreen, Common::WindowFullscreen},
      {Mac::WindowDidExitFullScreen, Common::WindowUnFullscreen},
      {Mac::WindowMaximise, Common::WindowMaximise},
      {Mac::WindowUnMaximise, Common::WindowUnMaximise},
      {Mac::WindowDidMove, Common::WindowDidMove},
      {Mac::WindowDidResize, Common::WindowDidResize},
      {Mac::WindowDidZoom, Common::WindowMaximise},
      {Mac::WindowShow, Common::WindowShow},
      {Mac::WindowHide, Common::WindowHide},
      {Mac::WindowZoomIn, Common::WindowZoomIn},
      {Mac::WindowZoomOut, Common::WindowZoomOut},
      {Mac::WindowZoomReset, Common::WindowZoomReset},
      {Mac::WindowShouldClose, Common::WindowClosing},
  };
}

// Three sources (click-activate, activate, set-focus) become WindowFocus and two (inactive,
// kill-focus) become WindowLostFocus, so the common event may arrive more than once for one focus
// change.
WindowEventMapping windowsMapping() {
  return {
      {Windows::WindowClosing, Common::WindowClosing},
      {Windows::WindowInactive, Common::WindowLostFocus},
      {Windows::WindowClickActive, Common::WindowFocus},
      {Windows::WindowActive, Common::WindowFocus},
      {Windows::WindowSetFocus, Common::WindowFocus},
      {Windows::WindowKillFocus, Common::WindowLostFocus},
      {Windows::WindowMaximise, Common::WindowMaximise},
      {Windows::WindowMinimise, Common::WindowMinimise},
      {Windows::WindowRestore, Common::WindowRestore},
      {Windows::WindowUnMaximise, Common::WindowUnMaximise},
      {Windows::WindowUnMinimise, Common::WindowUnMinimise},
      {Windows::WindowFullscreen, Common::WindowFullscreen},
      {Windows::WindowUnFullscreen, Common::WindowUnFullscreen},
      {Windows::WindowShow, Common::WindowShow},
      {Windows::WindowHide, Common::WindowHide},
      {Windows::WindowDidMove, Common::WindowDidMove},
      {Windows::WindowDidResize, Common::WindowDidResize},
      {Windows::WindowDPIChanged, Common::WindowDPIChanged},
  };
}

// Only six events are translated; the delete event stands for closing and the load-finished event
// for showing.
WindowEventMapping linuxMapping() {
  return {
      {Linux::WindowDeleteEvent, Common::WindowClosing},
      {Linux::WindowFocusIn, Common::WindowFocus},
      {Linux::WindowFocusOut, Common::WindowLostFocus},
      {Linux::WindowDidMove, Common::WindowDidMove},
      {Linux::WindowDidResize, Common::WindowDidResize},
      {Linux::WindowLoadFinished, Common::WindowShow},
  };
}

}  // namespace

// The static pointer is initialised once under the language's thread-safe static initialisation,
// so every caller gets the same map; std::less<> lets find take a string_view or literal without
// building a std::string.
const std::map<std::string, WindowEventMapping, std::less<>>& defaultWindowEventMapping() {
  // Leaked so that tasks still reading it while the process exits never see it destroyed.
  static const auto* mapping = new std::map<std::string, WindowEventMapping, std::less<>>{
      {"darwin", darwinMapping()},
      {"windows", windowsMapping()},
      {"linux", linuxMapping()},
  };
  return *mapping;
}

}  // namespace tolvy::events
