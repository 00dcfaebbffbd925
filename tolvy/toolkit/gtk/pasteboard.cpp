#include "tolvy/toolkit/gtk/pasteboard.hpp"

#include <gtk/gtk.h>

#include <string>

namespace tolvy::toolkit {
namespace {

// What this application offers while it owns the selection: text (under every text target), or a type of
// its own with no bytes. Handed to GTK with the ownership; GTK lets it go when the ownership ends.
struct offer {
  bool text = false;
  std::string bytes;
};

class gtkPasteboard final : public Pasteboard {
 private:
  static GtkClipboard* board() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

  static void give(GtkClipboard*, GtkSelectionData* data, guint, gpointer owned) {
    const auto* o = static_cast<const offer*>(owned);
    if (!o->text) {
      gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, nullptr, 0);
      return;
    }
    const GdkAtom target = gtk_selection_data_get_target(data);
    // UTF-8 targets get the bytes as they are (a NUL included); older text targets GTK's conversion.
    if (target == gdk_atom_intern_static_string("UTF8_STRING") ||
        target == gdk_atom_intern_static_string("text/plain;charset=utf-8")) {
      gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(o->bytes.data()),
                             static_cast<gint>(o->bytes.size()));
      return;
    }
    gtk_selection_data_set_text(data, o->bytes.data(), static_cast<gint>(o->bytes.size()));
  }

  static void release(GtkClipboard*, gpointer owned) { delete static_cast<offer*>(owned); }

  // Takes the selection with targets; a clipboard manager may keep what is offered after the end.
  static void own(GtkTargetList* targets, offer* o) {
    gint count = 0;
    GtkTargetEntry* entries = gtk_target_table_new_from_list(targets, &count);
    if (!gtk_clipboard_set_with_data(board(), entries, static_cast<guint>(count), give, release, o)) delete o;
    gtk_clipboard_set_can_store(board(), nullptr, 0);
    gtk_target_table_free(entries, count);
    gtk_target_list_unref(targets);
  }

  void clear() override {
    // Owning the selection empties it for every program; GTK takes no ownership without a target, so it
    // offers one of its own that no program asks for.
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("application/x-tolvy-nothing"), 0, 0);
    own(targets, new offer{});
  }

  void setString(std::string_view text) override {
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(targets, 0);
    own(targets, new offer{true, std::string(text)});
  }

  std::optional<std::string> string() override {
    // Waits for the owner's answer (GTK gives up on an owner that does not answer).
    GtkSelectionData* data =
        gtk_clipboard_wait_for_contents(board(), gdk_atom_intern_static_string("UTF8_STRING"));
    if (data != nullptr) {
      gint length = 0;
      const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
      std::optional<std::string> text;
      if (length >= 0 && bytes != nullptr) text.emplace(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
      gtk_selection_data_free(data);
      if (text) return text;
    }
    // An owner that offers text only under an older target.
    gchar* other = gtk_clipboard_wait_for_text(board());
    if (other == nullptr) return std::nullopt;
    std::string text(other);
    g_free(other);
    return text;
  }

  void setNonText(std::string_view type) override {
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern(std::string(type).c_str(), FALSE), 0, 0);
    own(targets, new offer{});
  }

  void ApplicationWillTerminate() override { gtk_clipboard_store(board()); }
};

}  // namespace

std::unique_ptr<Pasteboard> MakeGtkPasteboard() { return std::make_unique<gtkPasteboard>(); }

}  // namespace tolvy::toolkit
