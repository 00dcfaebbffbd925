// Windows of the application: its own and foreign ones (a panel, an alert). A window has a number, a
// delegate, a frame in global coordinates (bottom-left origin), is ordered in (on screen) or out, may be
// key (takes keyboard input) and main, and lies on the screen that holds most of it. Main thread only.
//
// A window of a titled style has a title bar of kTitleBarHeight points above its content view. Every
// modelled change tells the delegate with a notification by name (WindowDelegate::WindowNotification):
//   "windowDidBecomeKey:", "windowDidResignKey:", "windowDidBecomeMain:", "windowDidResignMain:",
//   "windowDidResize:", "windowDidMove:", "windowWillClose:", "windowWillMiniaturize:",
//   "windowDidMiniaturize:", "windowWillDeminiaturize:", "windowDidDeminiaturize:",
//   "windowWillEnterFullScreen:", "windowDidEnterFullScreen:", "windowWillExitFullScreen:",
//   "windowDidExitFullScreen:", "windowDidChangeOcclusionState:", "windowWillBeginSheet:",
//   "windowDidBeginSheet:", "windowDidEndSheet:", "windowDidChangeSharingType:",
//   "windowDidChangeCollectionBehavior:" (no system sends "windowDidZoom:").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/toolkit/color.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/view.hpp"

namespace tolvy::toolkit {

class Window;

enum class EventType { LeftMouseDown, LeftMouseUp, RightMouseDown };
// Style-mask bits.
inline constexpr uint64_t kWindowStyleMaskTitled = 1;
inline constexpr uint64_t kWindowStyleMaskClosable = 2;
inline constexpr uint64_t kWindowStyleMaskMiniaturizable = 4;
inline constexpr uint64_t kWindowStyleMaskResizable = 8;
inline constexpr uint64_t kWindowStyleMaskFullScreen = 0x4000;
inline constexpr uint64_t kWindowStyleMaskFullSizeContentView = 0x8000;
// The height of a titled window's title bar, in points.
inline constexpr double kTitleBarHeight = 28;
// The visible bit of the occlusion state.
inline constexpr uint64_t kWindowOcclusionStateVisible = 2;
// The presentation option that hides the toolbar with the menu bar in full screen.
inline constexpr uint64_t kApplicationPresentationAutoHideToolbar = 0x800;
// What the system proposes for a window entering full screen: full screen, hidden dock and menu bar.
inline constexpr uint64_t kApplicationPresentationProposedFullScreen = 0x400 | 0x4 | 0x1;
// The largest frame size, meaning no limit.
inline constexpr double kNoSizeLimit = 3.4028234663852886e38;

// Modifier flags of a key event.
inline constexpr uint64_t kEventModifierFlagShift = 1ULL << 17;
inline constexpr uint64_t kEventModifierFlagControl = 1ULL << 18;
inline constexpr uint64_t kEventModifierFlagOption = 1ULL << 19;
inline constexpr uint64_t kEventModifierFlagCommand = 1ULL << 20;
// The hardware code of the Escape key.
inline constexpr uint16_t kKeyCodeEscape = 53;


// A mouse event on its way to its window.
struct Event {
  EventType Type = EventType::LeftMouseDown;
  // In the window's coordinates, bottom-left origin.
  NSPoint LocationInWindow;
  std::weak_ptr<toolkit::Window> TargetWindow;
};

// A key press.
struct KeyEvent {
  uint16_t KeyCode = 0;
  // What the press types; empty for a key that types nothing.
  std::string Characters;
  uint64_t ModifierFlags = 0;
};

enum class WindowButton { Close = 0, Miniaturize = 1, Zoom = 2 };

struct ButtonStateRecord {
  bool Hidden = false;
  bool Enabled = true;
};

struct Toolbar {
  std::string Identifier;
  int64_t Style = 0;
  bool ShowsBaselineSeparator = true;
};

class WindowDelegate : public DraggingDestination {
 public:
  virtual ~WindowDelegate() = default;
  virtual void WindowWillClose(Window&) {}
  // The close button or PerformClose: yes closes the window.
  virtual bool WindowShouldClose(Window&) { return true; }
  // Asked before the window enters full screen.
  virtual uint64_t WillUseFullScreenPresentationOptions(Window&, uint64_t proposed) { return proposed; }
  // A modelled change, by the name listed at the top of this file.
  virtual void WindowNotification(Window&, std::string_view /*name*/) {}
};

// What a window's model changed, for the backend that shows the window on a display. Drag: the user's
// mouse-down (the last one on the window) is to move the window until the button comes up.
enum class WindowChange {
  Visibility, Key, Frame, Title, Style, Limits, Level, Appearance, Miniaturize, Deminiaturize, Zoom, FullScreen, Close,
  Drag
};

// Shows a window on a display (the GTK face) and reports back what the display did through the window's
// Report calls. Owned by its window. Main thread only.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // The model changed; the backend asks the display for the same. The requests (miniaturise, zoom, full
  // screen, and a frame the window manager may place elsewhere) take effect when the display reports them.
  virtual void Changed(WindowChange change) = 0;
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  enum class Kind { Standard, Panel };

  // A new window, ordered out, known to the application until it closes. A panel never becomes main.
  static std::shared_ptr<Window> Make(NSRect frame, Kind kind = Kind::Standard);
  // A window of a subclass T, made with T's constructor arguments, registered like Make's.
  template <typename T, typename... Args>
  static std::shared_ptr<T> MakeWindow(Args&&... args) {
    std::shared_ptr<T> w(new T(std::forward<Args>(args)...));
    registerWindow(w);
    return w;
  }
  virtual ~Window() = default;

  int WindowNumber() const { return number_; }
  Kind GetKind() const { return kind_; }
  void SetDelegate(std::shared_ptr<WindowDelegate> delegate);
  WindowDelegate* Delegate() const { return delegate_.get(); }

  NSRect Frame() const { return frame_; }
  // Resizes the content view with the frame; tells the delegate of a move or a resize.
  void SetFrame(NSRect frame);
  // The content rectangle of a frame for this window's style, and the other way round.
  NSRect ContentRectForFrameRect(NSRect frame) const;
  NSRect FrameRectForContentRect(NSRect content) const;
  // The frame of a content rectangle out of full screen, where a titled window has its title bar.
  NSRect WindowedFrameRectForContentRect(NSRect content) const;
  void SetContentSize(NSSize size);

  const std::shared_ptr<View>& ContentView() const { return contentView_; }
  void SetContentView(std::shared_ptr<View> view);

  uint64_t StyleMask() const { return styleMask_; }
  // Keeps the content rectangle's origin and the frame size; the title bar comes or goes.
  void SetStyleMask(uint64_t mask);

  // Puts the window on screen in front of the others.
  void OrderFront();
  // Takes it off screen; a key or main window stops being one.
  void OrderOut();
  bool IsVisible() const { return visible_; }
  void MakeKeyAndOrderFront();
  void MakeKeyWindow();
  bool IsKeyWindow() const;
  bool IsMainWindow() const;
  bool CanBecomeMainWindow() const { return kind_ == Kind::Standard && CanBecomeMain(); }

  // Orders the window out, tells its delegate and forgets it; the application then learns that a window
  // closed. Nothing happens a second time.
  void Close();
  bool IsClosed() const { return closed_; }
  // The close button: asks the delegate, and closes on yes.
  void PerformClose();

  // The screen holding most of the frame; null when the frame lies on no screen.
  std::shared_ptr<toolkit::Screen> Screen() const;

  // The window's own handling of a mouse event, after the application's monitors.
  void SendEvent(const Event& event);
  int MouseEventsReceived() const { return mouseEvents_; }
  // A key press: Escape in full screen goes to CancelOperation, any other to KeyDown.
  void SendKeyEvent(const KeyEvent& event);

  // Answers a subclass may change.
  virtual bool CanBecomeKeyWindow() const { return (styleMask_ & kWindowStyleMaskTitled) != 0; }
  virtual bool CanBecomeMain() const { return (styleMask_ & kWindowStyleMaskTitled) != 0; }
  virtual bool AcceptsFirstResponder() const { return false; }
  virtual void KeyDown(const KeyEvent&) {}
  // Escape: leaves full screen.
  virtual void CancelOperation();

  // Limits, sizes of the frame and of the content.
  NSSize MinSize() const { return minSize_; }
  NSSize MaxSize() const { return maxSize_; }
  NSSize ContentMinSize() const { return contentMinSize_; }
  NSSize ContentMaxSize() const { return contentMaxSize_; }
  void SetMinSize(NSSize s);
  void SetMaxSize(NSSize s);
  void SetContentMinSize(NSSize s);
  void SetContentMaxSize(NSSize s);

  int64_t Level() const { return level_; }
  void SetLevel(int64_t level);
  uint64_t CollectionBehavior() const { return collectionBehavior_; }
  void SetCollectionBehavior(uint64_t b);
  int64_t TabbingMode() const { return tabbingMode_; }
  void SetTabbingMode(int64_t m);
  double AlphaValue() const { return alpha_; }
  void SetAlphaValue(double a);
  bool IsOpaque() const { return opaque_; }
  void SetOpaque(bool o);
  // Clear is a colour with alpha 0.
  Color BackgroundColor() const { return background_; }
  void SetBackgroundColor(Color c);
  bool HasShadow() const { return hasShadow_; }
  void SetHasShadow(bool s);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string t);
  // 0 visible, 1 hidden.
  int64_t TitleVisibility() const { return titleVisibility_; }
  void SetTitleVisibility(int64_t v);
  bool TitlebarAppearsTransparent() const { return titlebarTransparent_; }
  void SetTitlebarAppearsTransparent(bool t);
  const std::optional<toolkit::Toolbar>& GetToolbar() const { return toolbar_; }
  std::optional<toolkit::Toolbar>& MutableToolbar();
  void SetToolbar(std::optional<toolkit::Toolbar> t);
  const std::string& AppearanceName() const { return appearance_; }
  void SetAppearanceName(std::string name);
  // 0 none, 1 read-only.
  int64_t SharingType() const { return sharingType_; }
  void SetSharingType(int64_t t);
  bool IgnoresMouseEvents() const { return ignoresMouseEvents_; }
  void SetIgnoresMouseEvents(bool i);
  // Whether hiding the application orders the window out; the status bar's windows stay.
  bool CanHide() const { return canHide_; }
  void SetCanHide(bool c);
  bool IsMovableByWindowBackground() const { return movableByBackground_; }
  void SetMovableByWindowBackground(bool m);

  // What the display did, as the backend reports it: the model takes it as the truth and tells the delegate.
  // A frame the user gave beyond the size limits is brought back within them.
  void ReportFrame(NSRect frame);
  void ReportMiniaturized(bool miniaturized);
  void ReportZoomed(bool zoomed);
  // The window entered or left full screen with this frame, told between the will and the did.
  void ReportFullScreen(bool fullScreen, NSRect frame);
  // The window gained or lost the keyboard focus.
  void ReportKey(bool key);
  // The display said nothing of the states last asked of it for a while: what it shows is the truth.
  void ForgetRequests();
  // The backend showing this window; null on the headless face.
  WindowBackend* Backend() const { return backend_.get(); }

  // The standard buttons; none without a title bar.
  ButtonStateRecord* StandardWindowButton(WindowButton b);

  // zoom: a toggle between the frame and the screen's visible frame. Any other change of the frame ends the
  // zoom: the next Zoom zooms again.
  void Zoom();
  bool IsZoomed() const { return zoomed_; }
  // The states a window is heading to: on a display, the one last asked of it until it has reported it,
  // so that a request made right after another one reverses it; else (and headless) the state it is in. The
  // Is... answers are the states the display reported.
  bool WillBeZoomed() const { return zoomAsked_.value_or(zoomed_); }
  bool WillBeMiniaturized() const { return miniaturizeAsked_.value_or(miniaturized_); }
  bool WillBeFullScreen() const { return fullScreenAsked_.value_or(IsFullScreen()); }
  // Minimising orders the window out (not visible, resigns key and main); taking it back, or ordering it in,
  // orders it in front and makes it key.
  void Miniaturize();
  void Deminiaturize();
  bool IsMiniaturized() const { return miniaturized_; }
  // Enters or leaves full screen later, on the main loop, asking the delegate for presentation options. A
  // full-screen window's frame is its screen's, with no title bar.
  void ToggleFullScreen();
  bool IsFullScreen() const { return (styleMask_ & kWindowStyleMaskFullScreen) != 0; }
  uint64_t PresentationOptions() const { return presentationOptions_; }

  uint64_t OcclusionState() const;
  // Another window covers this one completely, or no longer does.
  void SetOccluded(bool occluded);

  // A sheet on this window, key while it is up; ends the one before. Ending a key sheet gives the keyboard
  // back to the window. Closing the window while the sheet is up ends it as cancelled: cancel runs once
  // (the alert or panel that owns the sheet ends itself, and with it its sheet).
  void BeginSheet(const std::shared_ptr<Window>& sheet, std::function<void()> cancel = nullptr);
  void EndSheet();
  std::shared_ptr<Window> AttachedSheet() const { return sheet_; }

  // A drag of the window by the user, started from a mouse-down: on a display the window manager moves the
  // window with the pointer, and the frame it ends in is reported.
  void PerformWindowDrag(const Event& event);
  int WindowDragsStarted() const { return windowDrags_; }

  // The window takes file drags for its delegate when it registered for these types.
  void RegisterForDraggedTypes(std::vector<std::string> types);
  const std::vector<std::string>& RegisteredDraggedTypes() const { return draggedTypes_; }
  // Where a drag at p (window coordinates) goes: the topmost registered view there, else the delegate
  // when the window registered, else nothing.
  DraggingDestination* DraggingDestinationAt(NSPoint p);

 protected:
  Window(NSRect frame, Kind kind);
  // A window with this style whose content rectangle is contentRect.
  Window(NSRect contentRect, uint64_t styleMask);

 private:
  static void registerWindow(const std::shared_ptr<Window>& w);
  void notify(std::string_view name);
  void changed(WindowChange change) {
    if (backend_ && !reporting_) backend_->Changed(change);
  }
  // While the model takes in what the display did, nothing is mirrored back to it.
  struct reporting {
    explicit reporting(Window& w) : w_(w), was_(w.reporting_) { w.reporting_ = true; }
    ~reporting() { w_.reporting_ = was_; }
    Window& w_;
    const bool was_;
  };
  // A frame within the size limits.
  NSRect withinLimits(NSRect frame) const;
  // A titled window's title bar stays on its screen: a frame whose top lies above the screen's visible
  // frame moves down into it.
  NSRect titleBarOnScreen(NSRect frame) const;
  bool hasTitleBar(bool fullScreen) const;
  // Enters or leaves full screen with the delegate's notifications: the model's own transition, or the
  // display's report of one.
  void setFullScreen(bool fullScreen, const NSRect* shown = nullptr);
  // SetFrame without ending the zoom.
  void setFrame(NSRect frame);
  void layoutContent();

  int number_ = 0;
  NSRect frame_;
  const Kind kind_;
  uint64_t styleMask_ = kWindowStyleMaskTitled | kWindowStyleMaskClosable | kWindowStyleMaskMiniaturizable |
                        kWindowStyleMaskResizable;
  std::shared_ptr<WindowDelegate> delegate_;
  std::shared_ptr<View> contentView_;
  bool visible_ = false;
  bool closed_ = false;
  int mouseEvents_ = 0;

  NSSize minSize_;
  NSSize maxSize_{kNoSizeLimit, kNoSizeLimit};
  NSSize contentMinSize_;
  NSSize contentMaxSize_{kNoSizeLimit, kNoSizeLimit};
  int64_t level_ = 0;
  uint64_t collectionBehavior_ = 0;
  int64_t tabbingMode_ = 0;
  double alpha_ = 1;
  bool opaque_ = true;
  Color background_{0.93, 0.93, 0.93, 1};
  bool hasShadow_ = true;
  std::string title_;
  int64_t titleVisibility_ = 0;
  bool titlebarTransparent_ = false;
  std::optional<toolkit::Toolbar> toolbar_;
  std::string appearance_;
  int64_t sharingType_ = 1;
  bool ignoresMouseEvents_ = false;
  bool movableByBackground_ = false;
  bool canHide_ = true;
  ButtonStateRecord buttons_[3];
  bool zoomed_ = false;
  NSRect unzoomedFrame_;
  bool miniaturized_ = false;
  NSRect windowedFrame_;
  // The states asked of the display (or, for full screen, of the main loop) and not yet reached.
  std::optional<bool> zoomAsked_;
  std::optional<bool> miniaturizeAsked_;
  std::optional<bool> fullScreenAsked_;
  uint64_t presentationOptions_ = 0;
  bool occluded_ = false;
  std::shared_ptr<Window> sheet_;
  std::function<void()> cancelSheet_;
  int windowDrags_ = 0;
  std::vector<std::string> draggedTypes_;
  // The last frame the display reported: moves and resizes are told against it.
  NSRect shownFrame_;
  std::unique_ptr<WindowBackend> backend_;
  bool reporting_ = false;
};

}  // namespace tolvy::toolkit
