// Another program on the display, for the clipboard tests. "set TEXT" owns the CLIPBOARD selection with
// TEXT and serves it until it is ended (or after 60 s); "get" writes the selection's text (its UTF8_STRING
// bytes) to the standard output, or ends with status 1 when the selection holds no text.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 2;
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (argc == 3 && std::strcmp(argv[1], "set") == 0) {
    gtk_clipboard_set_text(board, argv[2], -1);
    g_timeout_add_seconds(60, [](gpointer) -> gboolean { std::_Exit(1); }, nullptr);
    gtk_main();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "get") == 0) {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(board, gdk_atom_intern_static_string("UTF8_STRING"));
    if (data == nullptr) return 1;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    if (bytes == nullptr || length < 0) return 1;
    std::fwrite(bytes, 1, static_cast<size_t>(length), stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: clipboard_peer set TEXT | get\n");
  return 2;
}
