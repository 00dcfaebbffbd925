/*
 * Models a top-level window, used only on the main thread. It covers frame and content layout,
 * properties, ordering, key and main status, closing, zoom, minimising, full screen and sheets.
 * With a display backend, made in registerWindow, a request is recorded and passed on through
 * changed(...), and the display's Report… calls bring back the result. Without one, the window
 * applies the change itself and sends its delegate the notifications. The *Asked_ optionals hold
 * where a pending request is heading, so a second toggle before the report reverses it. Delegate
 * calls go through local copies and shared_from_this, so callbacks may drop other references.
 */
#include "tolvy/toolkit/window.hpp"

#include <algorithm>
#include <utility>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/integration.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::toolkit {

// The content view's frame is in window coordinates: at the origin, with the content rect's size.
Window::Window(NSRect frame, Kind kind) : frame_(frame), kind_(kind) {
  const NSRect c = ContentRectForFrameRect(frame);
  contentView_ = std::make_shared<View>(NSRect{0, 0, c.Width, c.Height});
  // A raw back pointer, cleared again when SetContentView replaces this view.
  contentView_->window_ = this;
}

// The caller gives the content rect and the frame grows by the title bar. A titled mask without
// full-size content turns 300 points of content into a frame 300 + kTitleBarHeight tall.
Window::Window(NSRect contentRect, uint64_t styleMask) : kind_(Kind::Standard), styleMask_(styleMask) {
  frame_ = FrameRectForContentRect(contentRect);
  contentView_ = std::make_shared<View>(NSRect{0, 0, contentRect.Width, contentRect.Height});
  contentView_->window_ = this;
}

void Window::registerWindow(const std::shared_ptr<Window>& w) {
  RequireMainThread("Window::MakeWindow");
  static int lastNumber = 0;
  // Numbers start at 1 and are never reused within the process.
  w->number_ = ++lastNumber;
  // ReportFrame compares against shownFrame_, so it starts as the initial frame.
  w->shownFrame_ = w->frame_;
  // The backend may be null. Every path that tests backend_ then acts locally instead of asking a
  // display.
  w->backend_ = CurrentIntegration().MakeWindowBackend(*w);
  Application::Shared().addWindow(w);
}

std::shared_ptr<Window> Window::Make(NSRect frame, Kind kind) {
  RequireMainThread("Window::Make");
  // The window must be owned by a shared_ptr before registration, because later methods use
  // shared_from_this.
  std::shared_ptr<Window> w(new Window(frame, kind));
  registerWindow(w);
  return w;
}

void Window::SetDelegate(std::shared_ptr<WindowDelegate> delegate) {
  RequireMainThread("Window::SetDelegate");
  delegate_ = std::move(delegate);
}

// The plain properties. Those a display shows are mirrored to it.

void Window::SetMinSize(NSSize s) {
  RequireMainThread("Window::SetMinSize");
  minSize_ = s;
  // The limits are checked later, when ReportFrame passes a reported frame through withinLimits.
  changed(WindowChange::Limits);
}

void Window::SetMaxSize(NSSize s) {
  RequireMainThread("Window::SetMaxSize");
  maxSize_ = s;
  changed(WindowChange::Limits);
}

void Window::SetContentMinSize(NSSize s) {
  RequireMainThread("Window::SetContentMinSize");
  contentMinSize_ = s;
  changed(WindowChange::Limits);
}

void Window::SetContentMaxSize(NSSize s) {
  RequireMainThread("Window::SetContentMaxSize");
  contentMaxSize_ = s;
  changed(WindowChange::Limits);
}

void Window::SetLevel(int64_t level) {
  RequireMainThread("Window::SetLevel");
  level_ = level;
  changed(WindowChange::Level);
}

void Window::SetTabbingMode(int64_t m) {
  RequireMainThread("Window::SetTabbingMode");
  tabbingMode_ = m;
}

void Window::SetAlphaValue(double a) {
  RequireMainThread("Window::SetAlphaValue");
  alpha_ = a;
  changed(WindowChange::Appearance);
}

void Window::SetOpaque(bool o) {
  RequireMainThread("Window::SetOpaque");
  opaque_ = o;
  changed(WindowChange::Appearance);
}

void Window::SetBackgroundColor(Color c) {
  RequireMainThread("Window::SetBackgroundColor");
  background_ = c;
  changed(WindowChange::Appearance);
}

void Window::SetHasShadow(bool s) {
  RequireMainThread("Window::SetHasShadow");
  hasShadow_ = s;
}

void Window::SetTitle(std::string t) {
  RequireMainThread("Window::SetTitle");
  title_ = std::move(t);
  changed(WindowChange::Title);
}

void Window::SetTitleVisibility(int64_t v) {
  RequireMainThread("Window::SetTitleVisibility");
  titleVisibility_ = v;
}

void Window::SetTitlebarAppearsTransparent(bool t) {
  RequireMainThread("Window::SetTitlebarAppearsTransparent");
  titlebarTransparent_ = t;
}

std::optional<toolkit::Toolbar>& Window::MutableToolbar() {
  RequireMainThread("Window::MutableToolbar");
  return toolbar_;
}

void Window::SetToolbar(std::optional<toolkit::Toolbar> t) {
  RequireMainThread("Window::SetToolbar");
  toolbar_ = std::move(t);
}

void Window::SetAppearanceName(std::string name) {
  RequireMainThread("Window::SetAppearanceName");
  appearance_ = std::move(name);
}

void Window::SetIgnoresMouseEvents(bool i) {
  RequireMainThread("Window::SetIgnoresMouseEvents");
  ignoresMouseEvents_ = i;
}

void Window::SetCanHide(bool c) {
  RequireMainThread("Window::SetCanHide");
  canHide_ = c;
}

void Window::SetMovableByWindowBackground(bool m) {
  RequireMainThread("Window::SetMovableByWindowBackground");
  movableByBackground_ = m;
}

void Window::RegisterForDraggedTypes(std::vector<std::string> types) {
  RequireMainThread("Window::RegisterForDraggedTypes");
  draggedTypes_ = std::move(types);
}

void Window::notify(std::string_view name) {
  // The delegate may drop the last other reference to this window.
  auto self = shared_from_this();
  // A copy, so a delegate that replaces itself during the call stays alive until it returns.
  auto delegate = delegate_;
  if (delegate) delegate->WindowNotification(*this, name);
}

// A full-size content view draws under the title bar, so no strip is subtracted.
bool Window::hasTitleBar(bool fullScreen) const {
  // In full screen the title bar is gone with the rest of the window's frame.
  return (styleMask_ & kWindowStyleMaskTitled) && !(styleMask_ & kWindowStyleMaskFullSizeContentView) && !fullScreen;
}

NSRect Window::ContentRectForFrameRect(NSRect frame) const {
  // A titled 500-point frame has 500 − kTitleBarHeight of content. A frame shorter than the bar
  // gives 0, not a negative height.
  if (hasTitleBar(IsFullScreen())) frame.Height = std::max(0.0, frame.Height - kTitleBarHeight);
  return frame;
}

NSRect Window::FrameRectForContentRect(NSRect content) const {
  if (hasTitleBar(IsFullScreen())) content.Height += kTitleBarHeight;
  return content;
}

// Ignores full screen and gives the frame the content needs in a normal window.
NSRect Window::WindowedFrameRectForContentRect(NSRect content) const {
  if (hasTitleBar(false)) content.Height += kTitleBarHeight;
  return content;
}

void Window::layoutContent() {
  // The content view is null after SetContentView(nullptr).
  if (!contentView_) return;
  const NSRect c = ContentRectForFrameRect(frame_);
  contentView_->SetFrame({0, 0, c.Width, c.Height});
}

void Window::SetFrame(NSRect frame) {
  RequireMainThread("Window::SetFrame");
  // A window moved or sized by anyone but its zoom is no longer zoomed.
  zoomed_ = false;
  zoomAsked_.reset();
  // The frame is first moved so its title bar is on screen, then applied.
  setFrame(titleBarOnScreen(frame));
}

// Keeps a titled window's top edge, where the title bar is, within the visible frame of the screen
// it overlaps most. With a visible frame at Y 0 and 800 tall, a window at Y 600 and 300 tall has
// its top at 900, so Y becomes 500. Only the top edge is corrected.
NSRect Window::titleBarOnScreen(NSRect frame) const {
  if (!(styleMask_ & kWindowStyleMaskTitled) || IsFullScreen()) return frame;
  std::shared_ptr<toolkit::Screen> screen;
  double best = 0;
  for (const auto& s : Screen::Screens()) {
    const double area = frame.OverlapArea(s->Frame());
    if (area > best) {
      screen = s;
      best = area;
    }
  }
  // A frame overlapping no screen is left as it is.
  if (!screen) return frame;
  const NSRect v = screen->VisibleFrame();
  if (frame.Y + frame.Height > v.Y + v.Height) frame.Y = v.Y + v.Height - frame.Height;
  return frame;
}

void Window::setFrame(NSRect frame) {
  const bool moved = frame.X != frame_.X || frame.Y != frame_.Y;
  const bool resized = frame.Width != frame_.Width || frame.Height != frame_.Height;
  frame_ = frame;
  // Only a size change lays the content out again.
  if (resized) layoutContent();
  // On a display the window manager has the last word: the delegate hears of the frame it reports.
  if (backend_) {
    changed(WindowChange::Frame);
    return;
  }
  // Headless, the delegate hears of the move before the resize.
  if (moved) notify("windowDidMove:");
  if (resized) notify("windowDidResize:");
}

void Window::SetContentSize(NSSize size) {
  RequireMainThread("Window::SetContentSize");
  // The origin stays, so a taller content moves the top edge. SetFrame then unzooms and keeps the
  // title bar on screen.
  const NSRect f = FrameRectForContentRect({frame_.X, frame_.Y, size.Width, size.Height});
  SetFrame({frame_.X, frame_.Y, f.Width, f.Height});
}

void Window::SetContentView(std::shared_ptr<View> view) {
  RequireMainThread("Window::SetContentView");
  // The old content view no longer points at this window.
  if (contentView_) contentView_->window_ = nullptr;
  contentView_ = std::move(view);
  if (contentView_) contentView_->window_ = this;
}

void Window::SetStyleMask(uint64_t mask) {
  RequireMainThread("Window::SetStyleMask");
  styleMask_ = mask;
  // A new mask may add or remove the title bar, changing the content height.
  layoutContent();
  changed(WindowChange::Style);
}

void Window::OrderFront() {
  RequireMainThread("Window::OrderFront");
  // A closed window is never shown again.
  if (closed_) return;
  // Ordering a minimised window in brings it back from the Dock.
  if (miniaturized_) {
    Deminiaturize();
    return;
  }
  const bool was = visible_;
  visible_ = true;
  Application::Shared().orderFront(*this);
  changed(WindowChange::Visibility);
  // A window just shown and not occluded goes from hidden to visible in OcclusionState.
  if (!was && !occluded_) notify("windowDidChangeOcclusionState:");
}

void Window::OrderOut() {
  RequireMainThread("Window::OrderOut");
  // A minimised window ordered out is no longer in the Dock either (nor in the display's task list).
  const bool wasMiniaturized = miniaturized_ || miniaturizeAsked_.value_or(false);
  miniaturized_ = false;
  miniaturizeAsked_.reset();
  if (!visible_) {
    // An already hidden window only has its minimised state to drop, and the display hears only if
    // there was one.
    if (wasMiniaturized) changed(WindowChange::Visibility);
    return;
  }
  // Captured before resign changes them, so the right resign notices follow.
  const bool wasKey = IsKeyWindow();
  const bool wasMain = IsMainWindow();
  visible_ = false;
  Application::Shared().resign(*this);
  changed(WindowChange::Visibility);
  if (wasKey) notify("windowDidResignKey:");
  if (wasMain) notify("windowDidResignMain:");
  if (!occluded_) notify("windowDidChangeOcclusionState:");
}

void Window::MakeKeyAndOrderFront() {
  RequireMainThread("Window::MakeKeyAndOrderFront");
  if (closed_) return;
  OrderFront();
  MakeKeyWindow();
}

void Window::MakeKeyWindow() {
  RequireMainThread("Window::MakeKeyWindow");
  // A closed, hidden, or already key window, or one that cannot become key, is left as it is.
  if (closed_ || !visible_ || !CanBecomeKeyWindow() || IsKeyWindow()) return;
  auto& app = Application::Shared();
  // The old key and main windows are captured before makeKey, so they can be told they resigned.
  std::shared_ptr<Window> oldKey = app.KeyWindow();
  std::shared_ptr<Window> oldMain = app.MainWindow();
  app.makeKey(shared_from_this());
  changed(WindowChange::Key);
  if (oldKey && oldKey.get() != this) oldKey->notify("windowDidResignKey:");
  // The old main window resigns only if makeKey actually moved main status away from it.
  if (oldMain && oldMain.get() != this && !oldMain->IsMainWindow()) oldMain->notify("windowDidResignMain:");
  notify("windowDidBecomeKey:");
  if (IsMainWindow() && oldMain.get() != this) notify("windowDidBecomeMain:");
}

bool Window::IsKeyWindow() const { return Application::Shared().KeyWindow().get() == this; }

bool Window::IsMainWindow() const { return Application::Shared().MainWindow().get() == this; }

void Window::Close() {
  RequireMainThread("Window::Close");
  if (closed_) return;
  // The delegate may be the last owner of what refers to this window: keep both alive for the calls.
  auto self = shared_from_this();
  // A sheet still up is answered as cancelled before its window goes, so its owner does not wait for ever.
  if (auto cancel = std::exchange(cancelSheet_, nullptr)) cancel();
  // cancelSheet_ is already null here, so EndSheet only orders the sheet out.
  if (sheet_) EndSheet();
  auto delegate = delegate_;
  // windowWillClose: comes while the window is still shown.
  if (delegate) delegate->WindowNotification(*this, "windowWillClose:");
  OrderOut();
  // From here on, the operations that test closed_ return early.
  closed_ = true;
  changed(WindowChange::Close);
  if (delegate) delegate->WindowWillClose(*this);
  Application::Shared().windowClosed(*this);
}

void Window::PerformClose() {
  RequireMainThread("Window::PerformClose");
  if (closed_) return;
  auto self = shared_from_this();
  auto delegate = delegate_;
  // The delegate may veto the close; without a delegate the window closes.
  if (delegate && !delegate->WindowShouldClose(*this)) return;
  Close();
}

// The screen with the largest overlap wins, and the first one wins ties. The result is null when
// no screen overlaps.
std::shared_ptr<toolkit::Screen> Window::Screen() const {
  std::shared_ptr<toolkit::Screen> best;
  double bestArea = 0;
  for (const auto& s : Screen::Screens()) {
    const double area = frame_.OverlapArea(s->Frame());
    if (area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  return best;
}

// Mouse events are only counted.
void Window::SendEvent(const Event&) { ++mouseEvents_; }

void Window::SendKeyEvent(const KeyEvent& event) {
  RequireMainThread("Window::SendKeyEvent");
  if (closed_) return;
  // Escape in full screen leaves full screen instead of reaching KeyDown.
  if (event.KeyCode == kKeyCodeEscape && IsFullScreen()) {
    CancelOperation();
    return;
  }
  KeyDown(event);
}

void Window::CancelOperation() {
  if (IsFullScreen()) ToggleFullScreen();
}

void Window::SetCollectionBehavior(uint64_t b) {
  RequireMainThread("Window::SetCollectionBehavior");
  collectionBehavior_ = b;
  notify("windowDidChangeCollectionBehavior:");
}

void Window::SetSharingType(int64_t t) {
  RequireMainThread("Window::SetSharingType");
  sharingType_ = t;
  notify("windowDidChangeSharingType:");
}

ButtonStateRecord* Window::StandardWindowButton(WindowButton b) {
  // An untitled window has no standard buttons. buttons_ is indexed by the button's enum value.
  if (!(styleMask_ & kWindowStyleMaskTitled)) return nullptr;
  return &buttons_[static_cast<int>(b)];
}

void Window::Zoom() {
  RequireMainThread("Window::Zoom");
  if (closed_) return;
  // A toggle of where the window is heading: zoom and zoom again on a display ends unzoomed.
  if (backend_) {
    // Heading for zoomed, a second Zoom before the report sets zoomAsked_ to false.
    zoomAsked_ = !WillBeZoomed();
    changed(WindowChange::Zoom);
    return;
  }
  // Unzooming uses setFrame, so the saved frame is restored exactly, without SetFrame's title-bar
  // correction.
  if (zoomed_) {
    zoomed_ = false;
    setFrame(unzoomedFrame_);
    return;
  }
  std::shared_ptr<toolkit::Screen> screen = Screen();
  if (!screen) screen = Screen::MainScreen();
  if (!screen) return;
  unzoomedFrame_ = frame_;
  zoomed_ = true;
  // The frame being left is saved first, so a second Zoom restores it.
  setFrame(screen->VisibleFrame());
}

// A minimised window lies in the Dock: not visible, neither key nor main. Taking it out of the Dock orders
// it in front and makes it key again.
void Window::Miniaturize() {
  RequireMainThread("Window::Miniaturize");
  if (closed_) return;
  // The display's window manager does it and reports it back (ReportMiniaturized).
  if (backend_ && !reporting_) {
    // Already minimised, or already heading there, so nothing is asked.
    if (WillBeMiniaturized()) return;
    miniaturizeAsked_ = true;
    changed(WindowChange::Miniaturize);
    return;
  }
  if (miniaturized_) return;
  auto self = shared_from_this();
  notify("windowWillMiniaturize:");
  OrderOut();
  // Set after OrderOut, because OrderOut clears miniaturized_.
  miniaturized_ = true;
  notify("windowDidMiniaturize:");
}

void Window::Deminiaturize() {
  RequireMainThread("Window::Deminiaturize");
  if (closed_) return;
  // The display's window manager does it and reports it back (ReportMiniaturized).
  if (backend_ && !reporting_) {
    if (!WillBeMiniaturized()) return;
    miniaturizeAsked_ = false;
    changed(WindowChange::Deminiaturize);
    return;
  }
  if (!miniaturized_) return;
  auto self = shared_from_this();
  notify("windowWillDeminiaturize:");
  // Cleared before OrderFront, which would otherwise call Deminiaturize again.
  miniaturized_ = false;
  OrderFront();
  MakeKeyWindow();
  notify("windowDidDeminiaturize:");
}

void Window::ToggleFullScreen() {
  RequireMainThread("Window::ToggleFullScreen");
  if (closed_) return;
  // A toggle of where the window is heading, so that a second toggle before the transition reverses it.
  fullScreenAsked_ = !WillBeFullScreen();
  // Weak, so a window destroyed or closed before the posted task runs is left alone.
  std::weak_ptr<Window> weak = weak_from_this();
  // The transition is animated: it happens after the call has returned.
  PostToMain([weak] {
    auto w = weak.lock();
    if (!w || w->closed_) return;
    // The display enters or leaves full screen and reports it (ReportFullScreen).
    if (w->backend_) {
      w->changed(WindowChange::FullScreen);
      return;
    }
    const bool target = w->WillBeFullScreen();
    w->fullScreenAsked_.reset();
    // Toggling twice before the posted tasks run leaves the target equal to the current state.
    // Neither task then changes anything.
    if (target != w->IsFullScreen()) w->setFullScreen(target);
  });
}

// shown is non-null only when the display reported the frame, from ReportFullScreen.
void Window::setFullScreen(bool fullScreen, const NSRect* shown) {
  // Headless, the model moves the frame itself: to the screen, and back to where it was. On a display the
  // display reports the frames.
  if (fullScreen) {
    uint64_t options = kApplicationPresentationProposedFullScreen;
    // The delegate may adjust the proposed presentation options.
    if (auto d = delegate_) options = d->WillUseFullScreenPresentationOptions(*this, options);
    presentationOptions_ = options;
    notify("windowWillEnterFullScreen:");
    std::shared_ptr<toolkit::Screen> screen = Screen();
    if (!screen) screen = Screen::MainScreen();
    // Saved so leaving full screen restores this frame headless.
    windowedFrame_ = frame_;
    styleMask_ |= kWindowStyleMaskFullScreen;
    layoutContent();
    if (shown != nullptr) {
      ReportFrame(*shown);
    } else if (!backend_ && screen) {
      setFrame(screen->Frame());
    }
    notify("windowDidEnterFullScreen:");
    return;
  }
  notify("windowWillExitFullScreen:");
  styleMask_ &= ~kWindowStyleMaskFullScreen;
  presentationOptions_ = 0;
  layoutContent();
  if (shown != nullptr) {
    ReportFrame(*shown);
  } else if (!backend_) {
    setFrame(windowedFrame_);
  }
  notify("windowDidExitFullScreen:");
}

NSRect Window::withinLimits(NSRect frame) const {
  const NSRect contentMin = FrameRectForContentRect({0, 0, contentMinSize_.Width, contentMinSize_.Height});
  const NSRect contentMax = FrameRectForContentRect({0, 0, contentMaxSize_.Width, contentMaxSize_.Height});
  // A minimum is the larger of the window minimum and the content minimum converted to a frame.
  const double minW = std::max(minSize_.Width, contentMin.Width);
  const double minH = std::max(minSize_.Height, contentMin.Height);
  // The maxima are never below the minima, which std::clamp requires.
  const double maxW = std::max(minW, std::min(maxSize_.Width, contentMax.Width));
  const double maxH = std::max(minH, std::min(maxSize_.Height, contentMax.Height));
  const double w = std::clamp(frame.Width, minW, maxW);
  const double h = std::clamp(frame.Height, minH, maxH);
  // The top edge stays where it is, as under a user's drag of the bottom-right corner.
  return {frame.X, frame.Y + frame.Height - h, w, h};
}

void Window::ReportFrame(NSRect frame) {
  RequireMainThread("Window::ReportFrame");
  if (closed_) return;
  // The window manager gives a zoomed or full-screen window the screen, whatever the limits say.
  if (!IsFullScreen() && !zoomed_ && !miniaturized_) {
    const NSRect within = withinLimits(frame);
    if (within.Width != frame.Width || within.Height != frame.Height) {
      // An out-of-limits frame is not accepted. It is sent back through SetFrame, and on a display
      // that asks the display for the clamped frame.
      SetFrame(within);
      return;
    }
  }
  // Moves and resizes are judged against the last shown frame; relayout is judged against frame_,
  // which setFrame may already have changed.
  const bool moved = frame.X != shownFrame_.X || frame.Y != shownFrame_.Y;
  const bool resized = frame.Width != shownFrame_.Width || frame.Height != shownFrame_.Height;
  const bool relayout = frame.Width != frame_.Width || frame.Height != frame_.Height;
  shownFrame_ = frame;
  frame_ = frame;
  if (relayout) layoutContent();
  if (moved) notify("windowDidMove:");
  if (resized) notify("windowDidResize:");
}

void Window::ReportMiniaturized(bool miniaturized) {
  RequireMainThread("Window::ReportMiniaturized");
  // A report matching the pending request ends it. An empty optional never equals the bool.
  if (miniaturizeAsked_ == miniaturized) miniaturizeAsked_.reset();
  if (closed_ || miniaturized_ == miniaturized) return;
  // The guard makes Miniaturize and Deminiaturize take their local path instead of asking the
  // display again.
  const reporting guard(*this);
  if (miniaturized) {
    Miniaturize();
  } else {
    Deminiaturize();
  }
}

void Window::ReportZoomed(bool zoomed) {
  RequireMainThread("Window::ReportZoomed");
  if (zoomAsked_ == zoomed) zoomAsked_.reset();
  if (!closed_) zoomed_ = zoomed;
}

void Window::ReportFullScreen(bool fullScreen, NSRect frame) {
  RequireMainThread("Window::ReportFullScreen");
  if (fullScreenAsked_ == fullScreen) fullScreenAsked_.reset();
  if (closed_) return;
  // Already in the reported state, so only the frame is taken.
  if (IsFullScreen() == fullScreen) {
    ReportFrame(frame);
    return;
  }
  setFullScreen(fullScreen, &frame);
}

void Window::ForgetRequests() {
  RequireMainThread("Window::ForgetRequests");
  zoomAsked_.reset();
  miniaturizeAsked_.reset();
  fullScreenAsked_.reset();
}

void Window::ReportKey(bool key) {
  RequireMainThread("Window::ReportKey");
  if (closed_) return;
  if (key) {
    const reporting guard(*this);
    MakeKeyWindow();
    return;
  }
  // Only the current key window resigns.
  if (!IsKeyWindow()) return;
  auto self = shared_from_this();
  const bool wasMain = IsMainWindow();
  Application::Shared().resign(*this);
  notify("windowDidResignKey:");
  if (wasMain) notify("windowDidResignMain:");
}

uint64_t Window::OcclusionState() const { return visible_ && !occluded_ ? kWindowOcclusionStateVisible : 0; }

void Window::SetOccluded(bool occluded) {
  RequireMainThread("Window::SetOccluded");
  if (occluded_ == occluded) return;
  occluded_ = occluded;
  if (visible_) notify("windowDidChangeOcclusionState:");
}

void Window::BeginSheet(const std::shared_ptr<Window>& sheet, std::function<void()> cancel) {
  RequireMainThread("Window::BeginSheet");
  if (closed_ || !sheet) return;
  // One sheet at a time: an earlier sheet ends without its cancel being called.
  if (sheet_) EndSheet();
  notify("windowWillBeginSheet:");
  sheet_ = sheet;
  cancelSheet_ = std::move(cancel);
  // The sheet takes the keyboard from its window while it is up.
  sheet->MakeKeyAndOrderFront();
  notify("windowDidBeginSheet:");
}

void Window::EndSheet() {
  RequireMainThread("Window::EndSheet");
  if (!sheet_) return;
  // Ending a sheet normally drops its cancel unrun; only Close runs it.
  cancelSheet_ = nullptr;
  std::shared_ptr<Window> sheet = std::move(sheet_);
  const bool sheetWasKey = sheet->IsKeyWindow();
  sheet->OrderOut();
  // The keyboard returns to this window only if the sheet held it.
  if (sheetWasKey) MakeKeyWindow();
  notify("windowDidEndSheet:");
}

void Window::PerformWindowDrag(const Event&) {
  RequireMainThread("Window::PerformWindowDrag");
  if (closed_) return;
  ++windowDrags_;
  changed(WindowChange::Drag);
}

DraggingDestination* Window::DraggingDestinationAt(NSPoint p) {
  if (contentView_) {
    const NSRect c = contentView_->Frame();
    // The point is moved into the content view's coordinates.
    if (View* v = contentView_->DraggingDestinationAt({p.X - c.X, p.Y - c.Y})) return v;
  }
  // With no view taking it, the delegate is the destination, but only if dragged types were
  // registered.
  return draggedTypes_.empty() ? nullptr : delegate_.get();
}

}  // namespace tolvy::toolkit
