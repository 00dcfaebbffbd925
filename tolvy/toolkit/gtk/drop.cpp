#include "tolvy/toolkit/gtk/drop.hpp"

#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/dragging.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

constexpr char kStateKey[] = "tolvy-file-drags";

GdkAtom uriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

// The drag over one widget. GTK names a drag by its context, which lives as long as the drag.
struct dragState {
  GdkDragContext* context = nullptr;  // the drag decided on, held
  bool ours = false;                  // the model's, not the engine's
  bool entered = false;               // the model heard it enter (its files have come)
  bool asked = false;                 // its files were asked for
  bool dropPending = false;           // dropped before its files came
  double x = 0, y = 0;                // the last point, in the widget (top-left origin)
  guint32 dropTime = 0;
  guint leaveSource = 0;

  void reset() {
    if (leaveSource != 0) g_source_remove(leaveSource);
    if (context != nullptr) g_object_unref(context);
    context = nullptr;
    ours = entered = asked = dropPending = false;
    x = y = 0;
    dropTime = 0;
    leaveSource = 0;
  }
  ~dragState() { reset(); }
};

dragState& stateOf(GtkWidget* widget) { return *static_cast<dragState*>(g_object_get_data(G_OBJECT(widget), kStateKey)); }

// The model's window of the widget's view; null when the view is in none, or no longer on the display (its
// window closed).
Window* windowOf(GtkWidget* widget) {
  if (!gtk_widget_get_mapped(widget)) return nullptr;
  GtkWebView* view = GtkWebView::Of(WEBKIT_WEB_VIEW(widget));
  return view != nullptr ? view->Window() : nullptr;
}

// A point of the widget (top-left origin) in its window's coordinates (bottom-left origin).
NSPoint inWindow(GtkWidget* widget, double x, double y) {
  const View* view = GtkWebView::Of(WEBKIT_WEB_VIEW(widget));
  if (view == nullptr) return {x, y};
  NSPoint p{x, view->Frame().Height - y};
  for (const View* v = view; v != nullptr && v->Superview() != nullptr; v = v->Superview()) {
    p.X += v->Frame().X;
    p.Y += v->Frame().Y;
  }
  if (Window* w = view->Window(); w != nullptr && w->ContentView()) {
    p.X += w->ContentView()->Frame().X;
    p.Y += w->ContentView()->Frame().Y;
  }
  return p;
}

bool offersURIList(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uriListAtom()) return true;
  }
  return false;
}

// Whether a drag entering at a point is the model's: files from another program, over a view of the
// window that takes drags (the window's delegate does not count: the page covers the window here).
bool isOurs(GtkWidget* widget, GdkDragContext* context, double x, double y) {
  if (gtk_drag_get_source_widget(context) != nullptr || !offersURIList(context)) return false;
  Window* w = windowOf(widget);
  return w != nullptr && dynamic_cast<View*>(w->DraggingDestinationAt(inWindow(widget, x, y))) != nullptr;
}

void answer(GdkDragContext* context, uint64_t operation, guint32 time) {
  GdkDragAction action{};
  if (operation != kDragOperationNone) {
    action = (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) != 0 ? GDK_ACTION_COPY
                                                                             : gdk_drag_context_get_suggested_action(context);
  }
  gdk_drag_status(context, action, time);
}

// Each step runs as the handling of an input event, as the system delivers a drag.
template <typename F>
auto asInput(F&& step) {
  decltype(step()) out{};
  Application::Shared().DeliverInput([&] { out = step(); });
  return out;
}

bool drop(GtkWidget* widget, dragState& s, guint32 time) {
  GdkDragContext* context = s.context;
  g_object_ref(context);
  const NSPoint at = inWindow(widget, s.x, s.y);
  s.reset();
  Window* w = windowOf(widget);
  const bool taken = w != nullptr && asInput([&] { return DragDrop(*w, at); });
  gtk_drag_finish(context, taken, FALSE, time);
  g_object_unref(context);
  return taken;
}

// The drag is still over the widget, at a point: a leave told just before is void (GTK tells one before a
// drop, and when the pointer passes over a child window and back).
void goesOn(dragState& s, double x, double y) {
  if (s.leaveSource != 0) {
    g_source_remove(s.leaveSource);
    s.leaveSource = 0;
  }
  s.x = x;
  s.y = y;
}

// Asks the source for the dragged files, once; they come in drag-data-received.
void askFiles(GtkWidget* widget, dragState& s, guint32 time) {
  if (!s.asked) gtk_drag_get_data(widget, s.context, uriListAtom(), time);
  s.asked = true;
}

gboolean onMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  dragState& s = stateOf(widget);
  if (s.context != context) {
    s.reset();
    s.context = GDK_DRAG_CONTEXT(g_object_ref(context));
    s.ours = isOurs(widget, context, x, y);
  }
  if (!s.ours) return FALSE;
  goesOn(s, x, y);
  if (!s.entered) {
    // The model hears the drag enter with its files: until they come, it is not taken.
    askFiles(widget, s, time);
    gdk_drag_status(context, GdkDragAction{}, time);
    return TRUE;
  }
  Window* w = windowOf(widget);
  const uint64_t op = w != nullptr ? asInput([&] { return DragUpdate(*w, inWindow(widget, x, y)); }) : kDragOperationNone;
  answer(context, op, time);
  return TRUE;
}

void onDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                    gpointer) {
  dragState& s = stateOf(widget);
  if (!s.ours || s.context != context || !s.asked || s.entered) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> files;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  if (bytes != nullptr && length > 0) {
    files = FilesOfURIList({reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)});
  }
  std::vector<std::string> types;
  if (!files.empty()) types.emplace_back(kFilenamesPboardType);
  s.entered = true;
  Window* w = windowOf(widget);
  const NSPoint at = inWindow(widget, s.x, s.y);
  const uint64_t op = w != nullptr ? asInput([&] { return DragEnter(*w, std::move(types), std::move(files), at); })
                                   : kDragOperationNone;
  if (s.dropPending) {
    drop(widget, s, s.dropTime);
    return;
  }
  answer(context, op, time);
}

// GTK tells a widget that the drag left it also just before the drop, so the model hears of a leave only
// once no drop has followed.
gboolean leaveUntold(gpointer data) {
  auto* widget = static_cast<GtkWidget*>(data);
  dragState& s = stateOf(widget);
  s.leaveSource = 0;
  const bool entered = s.entered;
  s.reset();
  if (Window* w = entered ? windowOf(widget) : nullptr) {
    Application::Shared().DeliverInput([&] { DragExit(*w); });
  }
  return G_SOURCE_REMOVE;
}

void onLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  dragState& s = stateOf(widget);
  if (s.context != context) return;
  if (!s.ours) {
    // The engine's drag ends here for this widget; the next one is decided anew.
    s.reset();
    return;
  }
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (s.leaveSource == 0) s.leaveSource = g_idle_add(leaveUntold, widget);
}

gboolean onDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  dragState& s = stateOf(widget);
  if (s.context != context || !s.ours) return FALSE;
  goesOn(s, x, y);
  if (!s.entered) {
    // The files have not come yet: the drop ends when they do.
    askFiles(widget, s, time);
    s.dropPending = true;
    s.dropTime = time;
    return TRUE;
  }
  drop(widget, s, time);
  return TRUE;
}

}  // namespace

std::vector<std::string> FilesOfURIList(std::string_view list) {
  std::vector<std::string> files;
  const std::string text(list);
  gchar** uris = g_uri_list_extract_uris(text.c_str());
  for (gchar** u = uris; u != nullptr && *u != nullptr; ++u) {
    gchar* hostname = nullptr;
    gchar* path = g_filename_from_uri(*u, &hostname, nullptr);
    // A file on another host is none of this machine's.
    const bool local = hostname == nullptr || g_strcmp0(hostname, "localhost") == 0 || g_strcmp0(hostname, g_get_host_name()) == 0;
    if (path != nullptr && local) files.emplace_back(path);
    g_free(path);
    g_free(hostname);
  }
  g_strfreev(uris);
  return files;
}

void TakeFileDrags(GtkWebView& view) {
  GtkWidget* widget = view.NativeWidget();
  g_object_set_data_full(G_OBJECT(widget), kStateKey, new dragState(),
                         [](gpointer p) { delete static_cast<dragState*>(p); });
  // Connected before the engine's own handlers (its class's), which run only for a drag not taken here.
  g_signal_connect(widget, "drag-motion", G_CALLBACK(onMotion), nullptr);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(onDataReceived), nullptr);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(onLeave), nullptr);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(onDrop), nullptr);
}

}  // namespace tolvy::toolkit
