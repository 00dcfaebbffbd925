#include "tolvy/toolkit/gtk/alert.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/image.hpp"
#include "tolvy/toolkit/gtk/window.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

GtkMessageType messageType(int style) {
  switch (style) {
    case kAlertStyleInformational: return GTK_MESSAGE_INFO;
    case kAlertStyleCritical: return GTK_MESSAGE_ERROR;
    default: return GTK_MESSAGE_WARNING;
  }
}

// The desktop theme's picture for the alert's named image, or for its style.
const char* iconName(const Alert& alert) {
  if (alert.IconName() == kImageNameInfo) return "dialog-information";
  if (alert.IconName() == kImageNameCaution) return "dialog-warning";
  switch (alert.Style()) {
    case kAlertStyleInformational: return "dialog-information";
    case kAlertStyleCritical: return "dialog-error";
    default: return "dialog-warning";
  }
}

GtkWidget* imageOf(const Alert& alert) {
  if (alert.Icon()) {
    if (GdkPixbuf* pixbuf = PixbufOf(*alert.Icon())) {
      GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
      g_object_unref(pixbuf);
      return image;
    }
  }
  return gtk_image_new_from_icon_name(iconName(alert), GTK_ICON_SIZE_DIALOG);
}

class gtkAlertBackend final : public AlertBackend {
 public:
  explicit gtkAlertBackend(Alert& alert) : alert_(alert) {}
  ~gtkAlertBackend() override { Close(); }

  void Show(const std::shared_ptr<Window>& sheetParent) override {
    Close();
    // A free-standing alert stands over the application's main window, a sheet over its own.
    std::shared_ptr<Window> over = sheetParent ? sheetParent : Application::Shared().MainWindow();
    GtkWindow* parent = over ? NativeWindow(*over) : nullptr;
    dialog_ = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, messageType(alert_.Style()), GTK_BUTTONS_NONE, "%s",
                                     alert_.MessageText().c_str());
    g_object_ref_sink(dialog_);
    if (!alert_.InformativeText().empty()) {
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog_), "%s", alert_.InformativeText().c_str());
    }
    GtkWidget* image = imageOf(alert_);
    gtk_widget_show(image);
    // The message dialog's own picture slot: GTK 3 keeps it for compatibility, and nothing replaced it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog_), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // The alert's first button sits rightmost, as the system places it, so the caller's order reads from left
    // to right; each answers with its index.
    const std::vector<AlertButton>& buttons = alert_.Buttons();
    bool cancels = false;
    for (size_t i = buttons.size(); i-- > 0;) {
      gtk_dialog_add_button(GTK_DIALOG(dialog_), buttons[i].Title.c_str(), static_cast<int>(i));
      if (buttons[i].KeyEquivalent == U"\r") gtk_dialog_set_default_response(GTK_DIALOG(dialog_), static_cast<int>(i));
      cancels = cancels || buttons[i].KeyEquivalent == U"\x1b";
    }
    // Closing the window is pressing Escape: offered only where a button answers it.
    gtk_window_set_deletable(GTK_WINDOW(dialog_), cancels);
    gtk_window_set_position(GTK_WINDOW(dialog_), sheetParent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    g_signal_connect(dialog_, "response", G_CALLBACK(onResponse), this);
    g_signal_connect(dialog_, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(dialog_, "key-press-event", G_CALLBACK(onKey), this);
    gtk_window_present(GTK_WINDOW(dialog_));
  }

  void Close() override {
    if (dialog_ == nullptr) return;
    GtkWidget* dialog = std::exchange(dialog_, nullptr);
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
  }

 private:
  // Each handler keeps the alert alive: answering it may let go of the last other reference.
  static void onResponse(GtkDialog*, int response, gpointer data) {
    if (response < 0) return;
    Alert& alert = static_cast<gtkAlertBackend*>(data)->alert_;
    auto keep = alert.shared_from_this();
    alert.ReportButton(static_cast<size_t>(response));
  }

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    Alert& alert = static_cast<gtkAlertBackend*>(data)->alert_;
    auto keep = alert.shared_from_this();
    alert.ReportKey(U'\x1b');
    // The alert closes its dialog when it ends; GTK does not.
    return TRUE;
  }

  // Return and Escape press the buttons whose key equivalents they are, wherever the focus is, and nothing
  // where no button has them.
  static gboolean onKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    char32_t key = 0;
    if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter || e->keyval == GDK_KEY_ISO_Enter) key = U'\r';
    if (e->keyval == GDK_KEY_Escape) key = U'\x1b';
    if (key == 0) return FALSE;
    Alert& alert = static_cast<gtkAlertBackend*>(data)->alert_;
    auto keep = alert.shared_from_this();
    alert.ReportKey(key);
    return TRUE;
  }

  Alert& alert_;
  GtkWidget* dialog_ = nullptr;
};

}  // namespace

std::unique_ptr<AlertBackend> MakeGtkAlertBackend(Alert& alert) { return std::make_unique<gtkAlertBackend>(alert); }

}  // namespace tolvy::toolkit
