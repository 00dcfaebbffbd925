// Another program on the display that offers files to drag, for the file-drop tests: "drag_source FILE X Y
// URI..." shows a window at (X, Y) whose one area is a drag source of a text/uri-list naming the URIs, and
// once the area is on the screen writes its rectangle there ("x y width height", root coordinates) to FILE.
// It ends when it is ended, or after 60 s.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;
std::string readyFile;
bool told = false;

void dataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (auto& u : uris) list.push_back(u.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

// Writes where the area is on the screen.
gboolean tellArea(gpointer data) {
  auto* area = static_cast<GtkWidget*>(data);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(area), &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  const std::string part = readyFile + ".part";
  if (FILE* f = std::fopen(part.c_str(), "w")) {
    std::fprintf(f, "%d %d %d %d\n", x + a.x, y + a.y, a.width, a.height);
    std::fclose(f);
    std::rename(part.c_str(), readyFile.c_str());
  }
  return G_SOURCE_REMOVE;
}

// Once the area has first drawn, and the window manager has had a moment to place the window for good.
gboolean drawn(GtkWidget* area, cairo_t*, gpointer) {
  if (told) return FALSE;
  told = true;
  g_timeout_add(300, tellArea, area);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 2;
  if (argc < 5) {
    std::fprintf(stderr, "usage: drag_source FILE X Y URI...\n");
    return 2;
  }
  readyFile = argv[1];
  for (int i = 4; i < argc; ++i) uris.emplace_back(argv[i]);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* area = gtk_event_box_new();
  gtk_widget_set_size_request(area, 160, 120);
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("files"));
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(dataGet), nullptr);
  g_signal_connect_after(area, "draw", G_CALLBACK(drawn), nullptr);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_timeout_add_seconds(60, [](gpointer) -> gboolean { std::_Exit(1); }, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
