// Windows of the application: its own and foreign ones (a panel, an alert). A window has a number, a
// delegate, a frame in global coordinates (bottom-left origin), is ordered in (on screen) or out, may be
// key (takes keyboard input) and main, and lies on the screen that holds most of it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "tolvy/toolkit/screen.hpp"

namespace tolvy::toolkit {

class Window;

enum class EventType { LeftMouseDown, LeftMouseUp, RightMouseDown };

// A mouse event on its way to its window.
struct Event {
  EventType Type = EventType::LeftMouseDown;
  // In the window's coordinates, bottom-left origin.
  NSPoint LocationInWindow;
  std::weak_ptr<toolkit::Window> TargetWindow;
};

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual void WindowWillClose(Window&) {}
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  enum class Kind { Standard, Panel };

  // A new window, ordered out, known to the application until it closes. A panel never becomes main.
  static std::shared_ptr<Window> Make(NSRect frame, Kind kind = Kind::Standard);

  int WindowNumber() const { return number_; }
  void SetDelegate(std::shared_ptr<WindowDelegate> delegate) { delegate_ = std::move(delegate); }
  WindowDelegate* Delegate() const { return delegate_.get(); }

  NSRect Frame() const { return frame_; }
  void SetFrame(NSRect frame) { frame_ = frame; }

  // Puts the window on screen in front of the others.
  void OrderFront();
  // Takes it off screen; a key or main window stops being one.
  void OrderOut();
  bool IsVisible() const { return visible_; }
  void MakeKeyAndOrderFront();
  bool IsKeyWindow() const;
  bool IsMainWindow() const;
  bool CanBecomeMainWindow() const { return kind_ == Kind::Standard; }

  // Orders the window out, tells its delegate and forgets it; the application then learns that a window
  // closed. Nothing happens a second time.
  void Close();
  bool IsClosed() const { return closed_; }

  // The screen holding most of the frame; null when the frame lies on no screen.
  std::shared_ptr<toolkit::Screen> Screen() const;

  // The window's own handling of a mouse event, after the application's monitors.
  void SendEvent(const Event& event);
  int MouseEventsReceived() const { return mouseEvents_; }

 private:
  Window(int number, NSRect frame, Kind kind) : number_(number), frame_(frame), kind_(kind) {}

  const int number_;
  NSRect frame_;
  const Kind kind_;
  std::shared_ptr<WindowDelegate> delegate_;
  bool visible_ = false;
  bool closed_ = false;
  int mouseEvents_ = 0;
};

}  // namespace tolvy::toolkit
