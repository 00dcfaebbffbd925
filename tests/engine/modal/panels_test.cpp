// File panels on a display: the page's open, folder and save dialogs and its file input are
// GtkFileChooserDialogs with the application's settings, standing over the page's window, answered by
// typing and pressing keys as the user does. What the user chose reaches the page; a path the application's
// settings refuse comes back as a cancel. Panels run no loop of their own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/modal/on_display.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

constexpr char kPage[] =
    "<!DOCTYPE html><html><body style='margin:0'>"
    "<input id=pick type=file multiple style='position:fixed;left:10px;top:10px;width:240px;height:40px'>"
    "<script type=module>import '/tolvy/runtime.js';"
    "window.answers = [];"
    "window.ask = (kind, options) => window.tolvy.Dialogs[kind](options).then("
    "  (v) => answers.push({value: v}), (e) => answers.push({error: String(e.message)}));"
    "window.changes = [];"
    "pick.addEventListener('change', () => changes.push([...pick.files].map((f) => f.name)));"
    "window.runtimeReady = true;</script></body></html>";

// A folder of files to choose from; the test process's home folder as well.
std::filesystem::path scratchFolder() {
  return std::filesystem::temp_directory_path() / ("tolvy-panels-" + std::to_string(::getpid()));
}

struct Scratch {
  std::filesystem::path dir = scratchFolder();
  Scratch() {
    std::filesystem::create_directories(dir / "sub");
    for (const char* name : {"a.png", "B.PNG", "c.txt", "exists.txt"}) std::ofstream(dir / name) << "x";
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string operator/(const char* name) const { return (dir / name).string(); }
};

// A panel as the user sees it.
struct seenPanel {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  std::string accept;
  std::string folder;
  std::string name;
  bool multiple = false;
  bool hidden = false;
  bool createFolders = false;
  bool confirmsOverwrite = false;
  std::vector<std::string> filters;
  // Of the scratch folder's a.png, B.PNG, c.txt and sub: which the filter shown lets through.
  std::vector<bool> shows;
  GtkWindow* transientFor = nullptr;
  bool modal = false;
};

bool isPanel(GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); }

seenPanel read(GtkWidget* w, const Scratch& s) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
  seenPanel p;
  p.action = gtk_file_chooser_get_action(chooser);
  p.title = gtk_window_get_title(GTK_WINDOW(w));
  p.accept = gtk_button_get_label(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT)));
  p.folder = tests::Owned(gtk_file_chooser_get_current_folder(chooser));
  if (p.action == GTK_FILE_CHOOSER_ACTION_SAVE) p.name = tests::Owned(gtk_file_chooser_get_current_name(chooser));
  p.multiple = gtk_file_chooser_get_select_multiple(chooser) != FALSE;
  p.hidden = gtk_file_chooser_get_show_hidden(chooser) != FALSE;
  p.createFolders = gtk_file_chooser_get_create_folders(chooser) != FALSE;
  p.confirmsOverwrite = gtk_file_chooser_get_do_overwrite_confirmation(chooser) != FALSE;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* f = filters; f != nullptr; f = f->next) p.filters.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
  g_slist_free(filters);
  if (GtkFileFilter* shown = gtk_file_chooser_get_filter(chooser)) {
    for (const char* name : {"a.png", "B.PNG", "c.txt", "sub"}) {
      const std::string path = s / name;
      GtkFileFilterInfo info{};
      info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
      info.filename = path.c_str();
      info.display_name = name;
      p.shows.push_back(gtk_file_filter_filter(shown, &info) != FALSE);
    }
  }
  p.transientFor = gtk_window_get_transient_for(GTK_WINDOW(w));
  p.modal = gtk_window_get_modal(GTK_WINDOW(w)) != FALSE;
  return p;
}

// The panel once it is up and has the keyboard.
std::optional<seenPanel> activePanel(const Scratch& s) {
  return tests::WhenShown<seenPanel>([](GtkWidget* w) { return isPanel(w) && gtk_window_is_active(GTK_WINDOW(w)); },
                                     [&](GtkWidget* w) { return read(w, s); });
}

bool panelGone() {
  return Driver::WaitFor([] { return Driver::OnMain([] { return tests::MappedToplevel(isPanel) == nullptr; }); });
}

base::JSON answer(toolkit::WebView& view, size_t i) {
  if (!Driver::WaitForPage(view, "answers.length > " + std::to_string(i))) return "(no answer)";
  return Driver::RunScript(view, "answers[" + std::to_string(i) + "]").Value;
}

// The user opens the panel's location field (Ctrl+L), types a path there and presses Return.
void typePath(const std::string& path) {
  tests::PressKeys("ctrl+l");
  tests::TypeText(path);
  tests::PressKeys("Return");
}

class EnginePanels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The user's folder, where a panel without a folder of the application's starts, is the test's own.
    ::setenv("HOME", scratchFolder().c_str(), 1);
    tests::StartPrivateDisplay(true);
  }
};

TEST_F(EnginePanels, AnOpenPanelHasTheApplicationsSettingsAndGivesWhatTheUserTypesOrNothingItRefuses) {
  Scratch s;
  EngineApp engine({{"/", {"text/html", kPage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    const int depth = tests::MainDepth();
    GtkWindow* window = tests::NativeWindowOf(engine.Page().number);
    const std::string ask = "ask('OpenFile', {Directory: '" + s.dir.string() + "', Message: 'Choose pictures'," +
                            " ButtonText: 'Pick', ShowHiddenFiles: true, AllowsMultipleSelection: true," +
                            " Filters: [{DisplayName: 'Pictures', Pattern: '*.png'}]})";
    Driver::RunScript(view, ask);
    std::optional<seenPanel> panel = activePanel(s);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->action, GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_EQ(panel->title, "Choose pictures");
    EXPECT_EQ(panel->accept, "Pick");
    EXPECT_EQ(panel->folder, s.dir.string());
    EXPECT_TRUE(panel->multiple);
    EXPECT_TRUE(panel->hidden);
    EXPECT_EQ(panel->filters, std::vector<std::string>{"*.png"});
    // The application's filter decides, in any case; folders stay open to go through.
    EXPECT_EQ(panel->shows, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(panel->transientFor, window);
    EXPECT_TRUE(panel->modal);
    EXPECT_EQ(tests::MainDepth(), depth);
    typePath(s / "B.PNG");
    EXPECT_EQ(answer(view, 0), base::JSON({{"value", {s / "B.PNG"}}}));
    EXPECT_TRUE(panelGone());

    // The chooser takes a typed path whatever its filter shows; the application's settings refuse it and
    // the page gets nothing, as for a cancel.
    Driver::RunScript(view, ask);
    ASSERT_TRUE(activePanel(s));
    typePath(s / "c.txt");
    EXPECT_EQ(answer(view, 1), base::JSON({{"value", base::JSON::array()}}));
    EXPECT_TRUE(panelGone());

    // A folder panel chooses the folder it shows.
    Driver::RunScript(view, "ask('OpenFile', {Directory: '" + (s / "sub") +
                                "', CanChooseDirectories: true, CanChooseFiles: false})");
    panel = activePanel(s);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->action, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_FALSE(panel->multiple);
    tests::PressKeys("Return");
    EXPECT_EQ(answer(view, 2), base::JSON({{"value", s / "sub"}}));
    EXPECT_TRUE(panelGone());
    EXPECT_EQ(tests::MainDepth(), depth);
  });
}

TEST_F(EnginePanels, ASavePanelProposesTheNameConfirmsAnOverwriteAndCancelsOnEscape) {
  Scratch s;
  EngineApp engine({{"/", {"text/html", kPage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    const std::string ask =
        "ask('SaveFile', {Directory: '" + s.dir.string() + "', Filename: 'report.txt', CanCreateDirectories: true})";
    Driver::RunScript(view, ask);
    std::optional<seenPanel> panel = activePanel(s);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->action, GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_EQ(panel->name, "report.txt");
    EXPECT_EQ(panel->folder, s.dir.string());
    EXPECT_TRUE(panel->createFolders);
    EXPECT_TRUE(panel->confirmsOverwrite);
    tests::PressKeys("Return");
    EXPECT_EQ(answer(view, 0), base::JSON({{"value", s / "report.txt"}}));
    EXPECT_TRUE(panelGone());

    Driver::RunScript(view, ask);
    ASSERT_TRUE(activePanel(s));
    tests::PressKeys("Escape");
    EXPECT_EQ(answer(view, 1), base::JSON({{"value", ""}}));
    EXPECT_TRUE(panelGone());

    // A name that is taken asks first; the user's Replace goes through.
    Driver::RunScript(view, "ask('SaveFile', {Directory: '" + s.dir.string() + "', Filename: 'exists.txt'})");
    ASSERT_TRUE(activePanel(s));
    tests::PressKeys("Return");
    ASSERT_TRUE(tests::WhenShown<bool>(
        [](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w) && gtk_window_is_active(GTK_WINDOW(w)); },
        [](GtkWidget*) { return true; }));
    EXPECT_TRUE(Driver::RunScript(view, "answers.length === 2").Value.get<bool>());
    tests::PressKeys("Return");
    EXPECT_EQ(answer(view, 2), base::JSON({{"value", s / "exists.txt"}}));
    EXPECT_TRUE(panelGone());
  });
}

TEST_F(EnginePanels, ThePagesFileInputOpensAPanelOverItsWindowAndGetsChangeWithTheChosenFile) {
  Scratch s;
  EngineApp engine({{"/", {"text/html", kPage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    GtkWindow* window = tests::NativeWindowOf(engine.Page().number);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(tests::WaitForDisplayFocus(engine));
    // The input's middle on the screen: the page's origin and the element's place in the page.
    const tests::RootPoint origin = Driver::OnMain([&] { return tests::PageOrigin(engine.Page().number); });
    tests::ClickAt(origin.x + 130, origin.y + 30);
    std::optional<seenPanel> panel = activePanel(s);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->transientFor, window);
    EXPECT_TRUE(panel->multiple);
    // Without a folder of the page's, the panel starts in the user's (the scratch folder, see below).
    EXPECT_EQ(panel->folder, s.dir.string());
    typePath(s / "a.png");
    ASSERT_TRUE(Driver::WaitForPage(view, "changes.length === 1"));
    EXPECT_EQ(Driver::RunScript(view, "changes[0]").Value, base::JSON::array({"a.png"}));
    EXPECT_TRUE(panelGone());

    // Cancelled, the input keeps its file and hears no change.
    tests::ClickAt(origin.x + 130, origin.y + 30);
    ASSERT_TRUE(activePanel(s));
    tests::PressKeys("Escape");
    EXPECT_TRUE(panelGone());
    EXPECT_EQ(Driver::RunScript(view, "[changes.length, pick.files.length]").Value, base::JSON::array({1, 1}));
  });
}

}  // namespace
}  // namespace tolvy::application
