#include "tolvy/toolkit/gtk/window.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/idle_call.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/gtk/keys.hpp"
#include "tolvy/toolkit/gtk/menu_bar.hpp"
#include "tolvy/toolkit/gtk/screen.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"

// Xlib's macros (None, Above, ...) come after every header of ours.
#include <gdk/gdkx.h>
// Xlib's name of an event type; here KeyPress is the model's key press.
#undef KeyPress

namespace tolvy::toolkit {
namespace {

// Whether one of the application's windows has the display's focus.
bool anyWindowFocused() {
  for (const auto& w : Application::Shared().Windows()) {
    GtkWindow* native = NativeWindow(*w);
    if (native != nullptr && gtk_window_is_active(native)) return true;
  }
  return false;
}

// The application is active while one of its windows has the display's focus. Focus that moves from one of
// its windows to another passes through none of them, so a loss counts only once the display has settled
// (the window manager hands the focus on within a few milliseconds); a gain counts at once.
void followFocus() {
  static bool settling = false;
  if (anyWindowFocused()) {
    Application::Shared().Activate();
    return;
  }
  if (settling) return;
  settling = true;
  PostToMainAfter(std::chrono::milliseconds(150), [] {
    settling = false;
    if (!anyWindowFocused()) Application::Shared().Deactivate();
  });
}

// A size limit in display pixels: "no limit" becomes the largest window X can have.
int pixels(double points) { return points >= 32767 ? 32767 : std::max(1, static_cast<int>(std::lround(points))); }

// The first view of the tree, top view first, that shows a widget of its own.
GtkWidget* nativeWidgetIn(const View& v) {
  if (auto* page = dynamic_cast<const GtkWebView*>(&v)) return page->NativeWidget();
  for (auto it = v.Subviews().rbegin(); it != v.Subviews().rend(); ++it) {
    if (GtkWidget* w = nativeWidgetIn(**it)) return w;
  }
  return nullptr;
}

class gtkWindowBackend final : public WindowBackend {
 public:
  explicit gtkWindowBackend(Window& w) : window_(w) {
    gtk_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(gtk_);
    // Positions name the top-left corner of the content, not of the window manager's frame.
    gtk_window_set_gravity(GTK_WINDOW(gtk_), GDK_GRAVITY_STATIC);
    css_ = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(gtk_), GTK_STYLE_PROVIDER(css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect(gtk_, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(gtk_, "window-state-event", G_CALLBACK(onWindowState), this);
    g_signal_connect(gtk_, "notify::is-active", G_CALLBACK(onActive), this);
    g_signal_connect(gtk_, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect_after(gtk_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
      static_cast<gtkWindowBackend*>(data)->applyServerBackground();
    }), this);
    // The application's key equivalents come first, ahead of GTK's own handling and the page's (see chord);
    // any other key reaches the window after its content (the page) has passed on it.
    g_signal_connect(gtk_, "key-press-event", G_CALLBACK(onKeyEquivalent), this);
    g_signal_connect_after(gtk_, "key-press-event", G_CALLBACK(onKeyPress), this);
    // The menu bar sits above the content, inside the window: the content keeps its size and place when
    // the bar comes, goes or changes height.
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(gtk_), box_);
    gtk_widget_show(box_);
    bar_ = GtkWindowMenuBar::Make([this] { barResized(); });
    gtk_box_pack_start(GTK_BOX(box_), bar_->Widget(), FALSE, FALSE, 0);
    applyTitle();
    applyStyle();
    applyAppearance();
    applyFrame();
  }

  ~gtkWindowBackend() override { destroy(); }

  GtkWindow* Native() const { return gtk_ != nullptr ? GTK_WINDOW(gtk_) : nullptr; }

  // The frame last shown, told again in the screens' current frame of reference.
  void ReportAgain() {
    if (gtk_ != nullptr && shown_) report();
  }

  void Changed(WindowChange change) override {
    if (gtk_ == nullptr) return;
    switch (change) {
      case WindowChange::Visibility: return applyVisibility();
      case WindowChange::Key:
        if (window_.IsVisible() && !gtk_window_is_active(GTK_WINDOW(gtk_))) gtk_window_present(GTK_WINDOW(gtk_));
        return;
      case WindowChange::Frame: return applyFrame();
      case WindowChange::Title: return applyTitle();
      case WindowChange::Style: return applyStyle();
      case WindowChange::Limits: return applyLimits();
      case WindowChange::Level: return gtk_window_set_keep_above(GTK_WINDOW(gtk_), window_.Level() > 0);
      case WindowChange::Appearance: return applyAppearance();
      // The window manager takes requests in order: the last one asked is the state the window ends in.
      case WindowChange::Miniaturize:
        awaitStates();
        return gtk_window_iconify(GTK_WINDOW(gtk_));
      case WindowChange::Deminiaturize:
        awaitStates();
        return gtk_window_deiconify(GTK_WINDOW(gtk_));
      case WindowChange::Zoom:
        awaitStates();
        applyLimits();
        return window_.WillBeZoomed() ? gtk_window_maximize(GTK_WINDOW(gtk_)) : gtk_window_unmaximize(GTK_WINDOW(gtk_));
      case WindowChange::FullScreen:
        awaitStates();
        applyLimits();
        return window_.WillBeFullScreen() ? gtk_window_fullscreen(GTK_WINDOW(gtk_))
                                          : gtk_window_unfullscreen(GTK_WINDOW(gtk_));
      case WindowChange::Close: return destroy();
      case WindowChange::Drag: return beginMove();
    }
  }

 private:
  void destroy() {
    if (gtk_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(gtk_, this);
    if (settle_ != 0) g_source_remove(settle_);
    soon_.Cancel();
    if (states_ != 0) g_source_remove(states_);
    settle_ = states_ = 0;
    watchPresses(nullptr);
    // The content's widget belongs to its view, which may outlive the window.
    if (GtkWidget* child = contentChild()) gtk_container_remove(GTK_CONTAINER(box_), child);
    gtk_widget_destroy(gtk_);
    g_object_unref(gtk_);
    g_object_unref(css_);
    gtk_ = nullptr;
    bar_.reset();
  }

  // The widget of the content (the web view's) moves into this window when the window is first shown.
  void adoptContent() {
    const auto& content = window_.ContentView();
    GtkWidget* widget = content ? nativeWidgetIn(*content) : nullptr;
    if (widget != nullptr) watchPresses(widget);
    if (widget == nullptr || gtk_widget_get_parent(widget) == box_) return;
    g_object_ref(widget);
    if (GtkWidget* old = contentChild()) gtk_container_remove(GTK_CONTAINER(box_), old);
    if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
    // The window sizes its content: what the widget asked for in its offscreen window no longer counts.
    gtk_widget_set_size_request(widget, -1, -1);
    gtk_box_pack_start(GTK_BOX(box_), widget, TRUE, TRUE, 0);
    gtk_widget_show(widget);
    g_object_unref(widget);
  }

  void applyVisibility() {
    if (!window_.IsVisible()) {
      gtk_widget_hide(gtk_);
      return;
    }
    adoptContent();
    if (!placed_) {
      const GdkRectangle r = contentOnDisplay();
      placed_ = GdkPoint{r.x, r.y};
    }
    applyFrame();
    gtk_widget_show(gtk_);
    if (GdkWindow* g = gtk_widget_get_window(gtk_)) gdk_window_raise(g);
  }

  // The widget of the content beside the menu bar; null before the window was first shown.
  GtkWidget* contentChild() const {
    GList* children = gtk_container_get_children(GTK_CONTAINER(box_));
    GtkWidget* content = nullptr;
    for (GList* l = children; l != nullptr; l = l->next) {
      if (l->data != bar_->Widget()) content = GTK_WIDGET(l->data);
    }
    g_list_free(children);
    return content;
  }

  GdkRectangle contentOnDisplay() const {
    return ToDisplay(window_.ContentRectForFrameRect(window_.Frame()));
  }

  // The window's own area on the display (what GTK places and the window manager frames) holds the menu bar
  // over the content; the model's content and frame leave the bar out, as they leave out the title bar.
  GdkRectangle clientOf(const GdkRectangle& content) const {
    const int bar = bar_->Height();
    return {content.x, content.y - bar, content.width, content.height + bar};
  }
  GdkRectangle contentOf(const GdkRectangle& client) const {
    const int bar = bar_->Height();
    return {client.x, client.y + bar, client.width, std::max(1, client.height - bar)};
  }

  // The content keeps its place and size under a bar that changed height; while the window manager gives
  // the window a new state's frame, the content takes what is left of it.
  void barResized() {
    if (gtk_ == nullptr) return;
    if (stateChanging_) {
      applyLimits();
      return;
    }
    applyFrame();
  }

  // A window without a title bar has no menu bar either, and neither has one in full screen, as the
  // platform's menu bar leaves the screen to a full-screen window.
  void applyBar() {
    GdkWindow* g = gtk_widget_get_window(gtk_);
    const bool fullScreen = g != nullptr && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    bar_->SetWanted(gtk_window_get_decorated(GTK_WINDOW(gtk_)) && !fullScreen);
  }

  // A state asked of the window manager that it has not reported within a while was refused or folded into
  // another: the model then goes by what the display shows.
  void awaitStates() {
    if (states_ != 0) g_source_remove(states_);
    states_ = g_timeout_add(kStatesAnswer, [](gpointer data) -> gboolean {
      auto* self = static_cast<gtkWindowBackend*>(data);
      self->states_ = 0;
      auto keep = self->window_.shared_from_this();
      self->window_.ForgetRequests();
      return G_SOURCE_REMOVE;
    }, this);
  }

  void applyFrame() {
    // A frame given to a maximised window ends the zoom, as on the system.
    if (!window_.WillBeZoomed() && gtk_window_is_maximized(GTK_WINDOW(gtk_))) gtk_window_unmaximize(GTK_WINDOW(gtk_));
    // A maximised or full-screen window has the frame the window manager gives it.
    if (window_.WillBeZoomed() || window_.WillBeFullScreen() || window_.IsFullScreen()) {
      applyLimits();
      return;
    }
    const GdkRectangle r = clientOf(contentOnDisplay());
    const bool mapped = gtk_widget_get_mapped(gtk_);
    if (!mapped || !shown_ || !sameRect(r, *shown_)) {
      gtk_window_move(GTK_WINDOW(gtk_), r.x, r.y);
      gtk_window_resize(GTK_WINDOW(gtk_), std::max(1, r.width), std::max(1, r.height));
      if (window_.IsVisible()) ask(r);
    }
    applyLimits();
  }

  void applyLimits() {
    const bool resizable = (window_.StyleMask() & kWindowStyleMaskResizable) != 0;
    // The window manager would keep a maximised or full-screen window within a maximum: the display gives
    // such a window its screen, whatever the limits say, as the model does.
    const bool free = window_.WillBeZoomed() || window_.WillBeFullScreen() || window_.IsZoomed() ||
                      window_.IsFullScreen();
    const NSRect minContent = window_.ContentRectForFrameRect({0, 0, window_.MinSize().Width, window_.MinSize().Height});
    const NSRect maxContent = window_.ContentRectForFrameRect({0, 0, window_.MaxSize().Width, window_.MaxSize().Height});
    GdkGeometry g{};
    g.min_width = pixels(std::max(minContent.Width, window_.ContentMinSize().Width));
    g.min_height = pixels(std::max(minContent.Height, window_.ContentMinSize().Height));
    g.max_width = std::max(g.min_width, pixels(std::min(maxContent.Width, window_.ContentMaxSize().Width)));
    g.max_height = std::max(g.min_height, pixels(std::min(maxContent.Height, window_.ContentMaxSize().Height)));
    g.min_height += bar_->Height();
    g.max_height = std::min(pixels(kNoSizeLimit), g.max_height + bar_->Height());
    if (!resizable && !free) {
      // A window the user may not resize keeps the size the application gives it.
      const GdkRectangle r = clientOf(contentOnDisplay());
      g.min_width = g.max_width = std::max(1, r.width);
      g.min_height = g.max_height = std::max(1, r.height);
    }
    if (free) g.max_width = g.max_height = pixels(kNoSizeLimit);
    // The hints replace the window's whole set: without the gravity the window manager would take the
    // default one and, framing the window anew (a title bar that comes or goes), move its content.
    // Nor, without the position flag, would it keep the place the application gave the window: hints that
    // reach it between the window's map request and its placement would have it placed by its own rule.
    g.win_gravity = GDK_GRAVITY_STATIC;
    const auto hints = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_WIN_GRAVITY |
                                                   GDK_HINT_USER_POS);
    gtk_window_set_geometry_hints(GTK_WINDOW(gtk_), nullptr, &g, hints);
    // GTK hands the hints to the window manager at its next layout, after a state request sent meanwhile:
    // they go now, ahead of it.
    if (GdkWindow* w = gtk_widget_get_window(gtk_)) gdk_window_set_geometry_hints(w, &g, hints);
  }

  // The task list names the window by its title, with or without a title bar; an untitled window goes by the
  // application's name, as GTK names a window it was never given a title for.
  void applyTitle() {
    const char* fallback = g_get_application_name();
    const std::string& title = window_.Title();
    gtk_window_set_title(GTK_WINDOW(gtk_), !title.empty() || fallback == nullptr ? title.c_str() : fallback);
  }

  // The window manager's frame stands for the model's title bar: a window without one (untitled, or with the
  // content filling the whole frame, as a frameless window's does) has no decorations. The content then
  // takes the title bar's place, so the window is laid out again.
  void applyStyle() {
    const uint64_t style = window_.StyleMask();
    const bool titleBar = (style & kWindowStyleMaskTitled) != 0 && (style & kWindowStyleMaskFullSizeContentView) == 0;
    gtk_window_set_deletable(GTK_WINDOW(gtk_), (style & kWindowStyleMaskClosable) != 0);
    if (titleBar == (gtk_window_get_decorated(GTK_WINDOW(gtk_)) != FALSE)) return applyLimits();
    gtk_window_set_decorated(GTK_WINDOW(gtk_), titleBar);
    applyBar();
    applyFrame();
  }

  // The content's presses: the last left one is kept for a drag of the window the page may start with it,
  // and told to the application (its monitors see mouse-downs, as on the system). A window without the
  // window manager's frame has edges of its own: a press there resizes the window.
  void watchPresses(GtkWidget* widget) {
    if (widget == content_) return;
    if (content_ != nullptr) {
      g_signal_handlers_disconnect_by_data(content_, this);
      g_object_unref(content_);
    }
    forgetPress();
    edgeShown_.reset();
    g_clear_object(&edgeCursor_);
    watchCursor(nullptr);
    content_ = widget;
    if (content_ == nullptr) return;
    g_object_ref(content_);
    g_signal_connect(content_, "button-press-event", G_CALLBACK(onPress), this);
    g_signal_connect(content_, "button-release-event", G_CALLBACK(onRelease), this);
    g_signal_connect(content_, "motion-notify-event", G_CALLBACK(onMotion), this);
  }

  void forgetPress() {
    if (press_ != nullptr) gdk_event_free(press_);
    press_ = nullptr;
  }

  // The edge of an undecorated, resizable, windowed window under a point of one of its GDK windows. The
  // point is taken to the window's own coordinates from the places GDK keeps: the display is not asked (this
  // runs for every move of the pointer).
  std::optional<GdkWindowEdge> edgeAt(GdkWindow* from, double x, double y) const {
    GdkWindow* g = gtk_widget_get_window(gtk_);
    if (g == nullptr || gtk_window_get_decorated(GTK_WINDOW(gtk_)) ||
        (window_.StyleMask() & kWindowStyleMaskResizable) == 0 || window_.IsFullScreen() || window_.IsZoomed()) {
      return std::nullopt;
    }
    for (; from != g; from = gdk_window_get_parent(from)) {
      if (from == nullptr) return std::nullopt;
      gdk_window_coords_to_parent(from, x, y, &x, &y);
    }
    const double width = gdk_window_get_width(g), height = gdk_window_get_height(g);
    const bool left = x < kEdge, right = x >= width - kEdge, top = y < kEdge, bottom = y >= height - kEdge;
    // Along an edge, the last stretch before a corner takes the corner.
    const bool nearLeft = x < kCorner, nearRight = x >= width - kCorner;
    const bool nearTop = y < kCorner, nearBottom = y >= height - kCorner;
    if ((top && nearLeft) || (left && nearTop)) return GDK_WINDOW_EDGE_NORTH_WEST;
    if ((top && nearRight) || (right && nearTop)) return GDK_WINDOW_EDGE_NORTH_EAST;
    if ((bottom && nearLeft) || (left && nearBottom)) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if ((bottom && nearRight) || (right && nearBottom)) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (top) return GDK_WINDOW_EDGE_NORTH;
    if (bottom) return GDK_WINDOW_EDGE_SOUTH;
    if (left) return GDK_WINDOW_EDGE_WEST;
    if (right) return GDK_WINDOW_EDGE_EAST;
    return std::nullopt;
  }

  // The window manager moves the window with the pointer from the kept press on; without one (the button
  // came up) there is nothing to move it with.
  void beginMove() {
    if (press_ == nullptr || !gtk_widget_get_mapped(gtk_)) return;
    const GdkEventButton& e = press_->button;
    gtk_window_begin_move_drag(GTK_WINDOW(gtk_), static_cast<gint>(e.button), static_cast<gint>(e.x_root),
                               static_cast<gint>(e.y_root), e.time);
    forgetPress();
  }

  // A press of the content in the window's coordinates (bottom-left origin).
  NSPoint locationInWindow(const GdkEventButton& e) const {
    const NSRect content = window_.ContentRectForFrameRect(window_.Frame());
    return {e.x, content.Height - e.y};
  }

  static gboolean onPress(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* self = static_cast<gtkWindowBackend*>(data);
    if (e->type != GDK_BUTTON_PRESS || e->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto keep = self->window_.shared_from_this();
    if (std::optional<GdkWindowEdge> edge = self->edgeAt(e->window, e->x, e->y)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(self->gtk_), *edge, static_cast<gint>(e->button),
                                   static_cast<gint>(e->x_root), static_cast<gint>(e->y_root), e->time);
      return TRUE;
    }
    self->forgetPress();
    self->press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
    Application::Shared().SendEvent(
        Event{.Type = EventType::LeftMouseDown, .LocationInWindow = self->locationInWindow(*e), .TargetWindow = keep});
    return FALSE;
  }

  // Over an edge the pointer shows which way the window will resize, and the page does not see the pointer
  // there: the edge is the window's. Off the edge, the page's cursor comes back with its next move.
  static gboolean onMotion(GtkWidget* widget, GdkEventMotion* e, gpointer data) {
    auto* self = static_cast<gtkWindowBackend*>(data);
    constexpr auto kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
    const std::optional<GdkWindowEdge> edge =
        (e->state & kButtons) == 0 ? self->edgeAt(e->window, e->x, e->y) : std::nullopt;
    GdkWindow* g = gtk_widget_get_window(widget);
    if (edge == self->edgeShown_) return edge.has_value();
    self->edgeShown_ = edge;
    g_clear_object(&self->edgeCursor_);
    if (edge) {
      // By GdkWindowEdge: north-west, north, north-east, west, east, south-west, south, south-east.
      static constexpr GdkCursorType kCursors[] = {GDK_TOP_LEFT_CORNER, GDK_TOP_SIDE,  GDK_TOP_RIGHT_CORNER,
                                                   GDK_LEFT_SIDE,       GDK_RIGHT_SIDE, GDK_BOTTOM_LEFT_CORNER,
                                                   GDK_BOTTOM_SIDE,     GDK_BOTTOM_RIGHT_CORNER};
      self->edgeCursor_ = gdk_cursor_new_for_display(gdk_window_get_display(g), kCursors[*edge]);
    }
    self->watchCursor(g);
    gdk_window_set_cursor(g, self->edgeCursor_);
    return edge.has_value();
  }

  // The page's engine sets the cursor the page asked for after a move it saw, which may come after the
  // pointer reached an edge: over an edge, the edge's cursor is set again.
  void watchCursor(GdkWindow* g) {
    if (g == cursorWindow_) return;
    if (cursorWindow_ != nullptr) {
      g_signal_handlers_disconnect_by_data(cursorWindow_, this);
      g_object_unref(cursorWindow_);
    }
    cursorWindow_ = g;
    if (g == nullptr) return;
    g_object_ref(g);
    g_signal_connect(g, "notify::cursor", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
      auto* self = static_cast<gtkWindowBackend*>(data);
      GdkWindow* shown = GDK_WINDOW(object);
      if (self->edgeCursor_ != nullptr && gdk_window_get_cursor(shown) != self->edgeCursor_) {
        gdk_window_set_cursor(shown, self->edgeCursor_);
      }
    }), this);
  }

  static gboolean onRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* self = static_cast<gtkWindowBackend*>(data);
    if (e->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto keep = self->window_.shared_from_this();
    self->forgetPress();
    Application::Shared().SendEvent(
        Event{.Type = EventType::LeftMouseUp, .LocationInWindow = self->locationInWindow(*e), .TargetWindow = keep});
    return FALSE;
  }

  void applyAppearance() {
    const Color c = window_.BackgroundColor();
    // Until its content first draws, the window shows its background. A colour with nothing of it to show
    // (the product's windows start clear) leaves the theme's: without a compositor the display would show
    // a clear window black.
    const std::string css =
        c.Alpha <= 0 ? std::string()
                     : base::Sprintf("window { background-color: rgba(%d, %d, %d, %g); }",
                                     static_cast<int>(std::lround(c.Red * 255)),
                                     static_cast<int>(std::lround(c.Green * 255)),
                                     static_cast<int>(std::lround(c.Blue * 255)), c.Alpha);
    gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
    gtk_widget_set_opacity(gtk_, window_.AlphaValue());
    applyServerBackground();
  }

  // The display server paints the same background wherever the window is shown before it draws there:
  // from the map on, and where another window uncovers it. Without one, X11 leaves whatever was there
  // (the other window's picture) until the window has drawn.
  void applyServerBackground() {
    GdkWindow* shown = gtk_widget_get_window(gtk_);
    if (shown == nullptr) return;
    const Color c = window_.BackgroundColor();
    GdkRGBA rgba{c.Red, c.Green, c.Blue, 1};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (c.Alpha <= 0) {
      gtk_style_context_get_background_color(gtk_widget_get_style_context(gtk_), GTK_STATE_FLAG_NORMAL, &rgba);
    }
    gdk_window_set_background_rgba(shown, &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  // Each handler keeps the window alive: the model may let go of it (a close) while it handles the event.
  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
    auto* self = static_cast<gtkWindowBackend*>(data);
    self->shown_ = GdkRectangle{e->x, e->y, e->width, e->height};
    // Where the content is, X answers for itself: a window manager's own report of a move (a compositor's
    // X window manager gives its frame's corner there) is not taken at its word. Wayland tells no client
    // where its windows are: there a window stays where it was first put, whatever is asked of it later.
    GdkWindow* g = gtk_widget_get_window(widget);
    if (g != nullptr && GDK_IS_X11_DISPLAY(gdk_window_get_display(g))) {
      gdk_window_get_origin(g, &self->shown_->x, &self->shown_->y);
    } else if (self->placed_) {
      // The content stays put: the window's area starts above it by the menu bar's height of the moment.
      const GdkRectangle client = self->clientOf({self->placed_->x, self->placed_->y, e->width, e->height});
      self->shown_->x = client.x;
      self->shown_->y = client.y;
    }
    // A frame asked for arrives in steps (a move, then a resize): only the whole of it is told, or what
    // the window manager made of it once it has settled.
    if (self->asked_ && !sameRect(*self->asked_, *self->shown_)) return FALSE;
    // The window manager may take a new state's frame in several steps (a move, then a resize): the frame
    // is told once they have stopped coming.
    if (self->stateChanging_) {
      self->settleLater();
      return FALSE;
    }
    self->reportSoon();
    return FALSE;
  }

  // Tells the frame once the events the window manager sent with it (its new state) have been taken in.
  void reportSoon() {
    soon_.Ask();
  }

  static bool sameRect(const GdkRectangle& a, const GdkRectangle& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }

  void report() {
    asked_.reset();
    stateChanging_ = false;
    if (settle_ != 0) g_source_remove(settle_);
    settle_ = 0;
    soon_.Cancel();
    // Until the display has told a frame (a busy one may take longer than the wait for a frame asked for)
    // there is nothing to tell: the model keeps the frame it has.
    if (!shown_) return;
    auto keep = window_.shared_from_this();
    if (const std::optional<bool> full = std::exchange(fullScreenShown_, std::nullopt)) {
      window_.ReportFullScreen(*full, frameOnDisplay());
      return;
    }
    window_.ReportFrame(frameOnDisplay());
  }

  // The frame as the display shows it: a full-screen window is all content, the screen; a maximised one is
  // its monitor's work area, which the window manager fills with its own title bar and the content; any
  // other has the model's title bar over the content.
  NSRect frameOnDisplay() const {
    GdkWindow* g = gtk_widget_get_window(gtk_);
    const int state = g != nullptr ? gdk_window_get_state(g) : 0;
    if (state & GDK_WINDOW_STATE_FULLSCREEN) return FromDisplay(contentOf(*shown_));
    if (state & GDK_WINDOW_STATE_MAXIMIZED) {
      GdkRectangle work;
      gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_window_get_display(g), g), &work);
      return FromDisplay(work);
    }
    // The model may not have heard yet that the window left full screen.
    return window_.WindowedFrameRectForContentRect(FromDisplay(contentOf(*shown_)));
  }

  // The display is asked for r; what it reports on the way there is held back for a while.
  void ask(const GdkRectangle& r) {
    asked_ = r;
    settleLater();
  }

  // Tells the frame after a while, or at the configure that comes first.
  void settleLater() {
    if (settle_ != 0) g_source_remove(settle_);
    settle_ = g_timeout_add(kSettle, [](gpointer data) -> gboolean {
      auto* self = static_cast<gtkWindowBackend*>(data);
      self->settle_ = 0;
      self->report();
      return G_SOURCE_REMOVE;
    }, this);
  }

  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* self = static_cast<gtkWindowBackend*>(data);
    auto keep = self->window_.shared_from_this();
    const auto state = e->new_window_state;
    if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
      self->window_.ReportMiniaturized((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    }
    if (e->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
      self->window_.ReportZoomed((state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    }
    // Full screen is told with the frame it gives, once that has come.
    if (e->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) self->fullScreenShown_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    // The frame of the new state comes with its configure; until then the content's rectangle is the old
    // state's. Should the configure have come first, the frame is told once the display has settled.
    if (e->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
      self->stateChanging_ = true;
      self->applyBar();
      self->soon_.Cancel();
      self->settleLater();
      // Back from such a state, the limits hold again.
      self->applyLimits();
    }
    return FALSE;
  }

  static void onActive(GObject* object, GParamSpec*, gpointer data) {
    auto* self = static_cast<gtkWindowBackend*>(data);
    auto keep = self->window_.shared_from_this();
    const bool active = gtk_window_is_active(GTK_WINDOW(object)) != FALSE;
    // The application becomes active before its window becomes key, and resigns after.
    if (active) followFocus();
    self->window_.ReportKey(active);
    if (!active) followFocus();
  }

  // The close button: the delegate decides, as with the system's.
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<gtkWindowBackend*>(data);
    auto keep = self->window_.shared_from_this();
    self->window_.PerformClose();
    return TRUE;
  }

  // A chord (Ctrl, Super or Alt held) is the application menu's first: the page never sees Ctrl+Q. A key
  // typed without one (Backspace, a function key) is the page's first, and the menu's only when the page
  // passed on it, so that typing and a page's own keys keep working under an item that names such a key.
  static bool chord(const KeyPress& press) {
    return (press.ModifierFlags & (kModifierCommand | kModifierControl | kModifierOption)) != 0;
  }

  bool performKeyEquivalent(const KeyPress& press) {
    auto keep = window_.shared_from_this();
    bool taken = false;
    Application::Shared().DeliverInput([&] { taken = PerformKeyEquivalent(press); });
    return taken;
  }

  static gboolean onKeyEquivalent(GtkWidget*, GdkEventKey* e, gpointer data) {
    std::optional<KeyPress> press = KeyPressOf(*e);
    if (!press || !chord(*press)) return FALSE;
    return static_cast<gtkWindowBackend*>(data)->performKeyEquivalent(*press) ? TRUE : FALSE;
  }

  static gboolean onKeyPress(GtkWidget*, GdkEventKey* e, gpointer data) {
    auto* self = static_cast<gtkWindowBackend*>(data);
    auto keep = self->window_.shared_from_this();
    std::optional<KeyPress> press = KeyPressOf(*e);
    if (press && !chord(*press) && self->performKeyEquivalent(*press)) return TRUE;
    std::optional<KeyEvent> event = KeyEventOf(*e);
    if (!event) return FALSE;
    self->window_.SendKeyEvent(*event);
    return TRUE;
  }

  Window& window_;
  GtkWidget* gtk_ = nullptr;
  // The window's one child: the menu bar over the content.
  GtkWidget* box_ = nullptr;
  std::shared_ptr<GtkWindowMenuBar> bar_;
  GtkCssProvider* css_ = nullptr;
  // The content's widget whose presses are watched, and its last left press while the button is down.
  GtkWidget* content_ = nullptr;
  GdkEvent* press_ = nullptr;
  // The edge whose cursor the content shows, that cursor, and the content's window that shows it.
  std::optional<GdkWindowEdge> edgeShown_;
  GdkCursor* edgeCursor_ = nullptr;
  GdkWindow* cursorWindow_ = nullptr;
  // The width of an undecorated window's resize edges, and how far from a corner a press takes the corner.
  static constexpr double kEdge = 5;
  static constexpr double kCorner = 15;
  // The content's rectangle on the display as last reported; none before the display told one.
  std::optional<GdkRectangle> shown_;
  // Where the content was first shown: on a display that tells no client its windows' places, where it is.
  std::optional<GdkPoint> placed_;
  // The rectangle last asked for while the display has not reported it, and the timer that gives up on it.
  std::optional<GdkRectangle> asked_;
  guint settle_ = 0;
  // The idle call that tells the last configure.
  IdleCall soon_{[this] { report(); }};
  // A change of full screen the display made, to be told with its frame.
  std::optional<bool> fullScreenShown_;
  // The display changed the window's state and is still giving it the frame of that state.
  bool stateChanging_ = false;
  static constexpr guint kSettle = 250;
  // The timer that forgets states asked and not reported.
  guint states_ = 0;
  static constexpr guint kStatesAnswer = 2000;
};

}  // namespace

std::unique_ptr<WindowBackend> MakeGtkWindowBackend(Window& w) { return std::make_unique<gtkWindowBackend>(w); }

GtkWindow* NativeWindow(const Window& w) {
  auto* b = dynamic_cast<gtkWindowBackend*>(w.Backend());
  return b != nullptr ? b->Native() : nullptr;
}

void ReportWindowFrames() {
  for (const auto& w : Application::Shared().Windows()) {
    if (auto* b = dynamic_cast<gtkWindowBackend*>(w->Backend())) b->ReportAgain();
  }
}

}  // namespace tolvy::toolkit
