#include "tolvy/toolkit/gtk/panel.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/window.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

GtkFileChooserAction actionFor(const Panel& panel) {
  if (panel.GetKind() == Panel::Kind::Save) return GTK_FILE_CHOOSER_ACTION_SAVE;
  const PanelSettings& s = panel.Settings();
  // GTK's chooser takes files or folders, not both: a panel for both takes files and opens folders.
  if (!s.CanChooseFiles && s.CanChooseDirectories) return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

const char* defaultTitle(GtkFileChooserAction action) {
  switch (action) {
    case GTK_FILE_CHOOSER_ACTION_SAVE: return "Save";
    case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER: return "Choose a Folder";
    default: return "Open";
  }
}

const char* defaultPrompt(GtkFileChooserAction action) {
  switch (action) {
    case GTK_FILE_CHOOSER_ACTION_SAVE: return "_Save";
    case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER: return "_Select";
    default: return "_Open";
  }
}

// The filter of a panel with allowed types, named by their patterns ("*.png *.jpg"). The panel (its
// delegate) decides each file, as it decides a path chosen; folders always show, so the user can go
// through them.
GtkFileFilter* filterFor(Panel& panel) {
  GtkFileFilter* filter = gtk_file_filter_new();
  std::string name;
  for (const ContentType& type : panel.Settings().AllowedContentTypes) {
    const std::string pattern = "*." + type.PreferredFilenameExtension;
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    name += (name.empty() ? "" : " ") + pattern;
  }
  gtk_file_filter_set_name(filter, name.c_str());
  gtk_file_filter_add_custom(
      filter, GTK_FILE_FILTER_FILENAME,
      [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
        auto panel = static_cast<std::weak_ptr<Panel>*>(data)->lock();
        if (!panel || info->filename == nullptr) return FALSE;
        std::error_code ec;
        return std::filesystem::is_directory(info->filename, ec) || panel->MayChoose(info->filename);
      },
      new std::weak_ptr<Panel>(panel.weak_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<Panel>*>(data); });
  return filter;
}

class gtkPanelBackend final : public PanelBackend {
 public:
  explicit gtkPanelBackend(Panel& panel) : panel_(panel) {}
  ~gtkPanelBackend() override { Close(); }

  void Show(const std::shared_ptr<Window>& sheetParent) override {
    Close();
    const PanelSettings& s = panel_.Settings();
    const GtkFileChooserAction action = actionFor(panel_);
    // A free-standing panel stands over the application's main window, a sheet over its own.
    std::shared_ptr<Window> over = sheetParent ? sheetParent : Application::Shared().MainWindow();
    GtkWindow* parent = over ? NativeWindow(*over) : nullptr;
    const std::string title = s.Message.empty() ? defaultTitle(action) : s.Message;
    const std::string prompt = s.Prompt.empty() ? defaultPrompt(action) : s.Prompt;
    dialog_ = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                          prompt.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    g_object_ref_sink(dialog_);
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, action == GTK_FILE_CHOOSER_ACTION_OPEN && s.AllowsMultipleSelection);
    gtk_file_chooser_set_show_hidden(chooser, s.ShowsHiddenFiles);
    gtk_file_chooser_set_create_folders(chooser, s.CanCreateDirectories);
    // Without a folder of the application's the panel starts in the user's, not in GTK's list of recent
    // files, where a path the user types goes nowhere.
    gtk_file_chooser_set_current_folder(chooser, s.DirectoryURL.empty() ? g_get_home_dir() : s.DirectoryURL.c_str());
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!s.NameFieldStringValue.empty()) gtk_file_chooser_set_current_name(chooser, s.NameFieldStringValue.c_str());
    } else if (!s.AllowedContentTypes.empty()) {
      gtk_file_chooser_add_filter(chooser, filterFor(panel_));
    }
    g_signal_connect(dialog_, "response", G_CALLBACK(onResponse), this);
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
  // The window's close button and Escape answer as Cancel does. The handler keeps the panel alive: its
  // completion may let go of the last other reference.
  static void onResponse(GtkDialog* dialog, int response, gpointer data) {
    Panel& panel = static_cast<gtkPanelBackend*>(data)->panel_;
    auto keep = panel.shared_from_this();
    if (response != GTK_RESPONSE_ACCEPT) {
      panel.Cancel();
      return;
    }
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) {
      paths.emplace_back(static_cast<const char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    panel.ReportChosen(paths);
  }

  Panel& panel_;
  GtkWidget* dialog_ = nullptr;
};

}  // namespace

std::unique_ptr<PanelBackend> MakeGtkPanelBackend(Panel& panel) { return std::make_unique<gtkPanelBackend>(panel); }

}  // namespace tolvy::toolkit
