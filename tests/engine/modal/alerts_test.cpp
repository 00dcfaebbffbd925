// Alerts on a display: the page's message dialogs and the about box are GtkMessageDialogs with the style's
// picture, the texts and the buttons in the platform's order, answered with real keys and clicks. A
// free-standing alert runs one loop nested in the main loop until the user answers; a sheet runs none.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/modal/on_display.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"
#include "tolvy/base/base64.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

// A 3 x 2 PNG image.
constexpr char kIcon[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAEUlEQVR4nGP4z8DwH4YZkDkAm34L9XKwuTwAAAAASUVORK5CYII=";

// The page imports the runtime and defines ask(kind, options), which calls tolvy.Dialogs[kind] and
// pushes {value} or {error: message} onto answers in the order the promises settle. runtimeReady
// is set last, so once it is true, ask exists.
constexpr char kPage[] =
    "<!DOCTYPE html><html><body><script type=module>import '/tolvy/runtime.js';"
    "window.answers = [];"
    "window.ask = (kind, options) => window.tolvy.Dialogs[kind](options).then("
    "  (v) => answers.push({value: v}), (e) => answers.push({error: String(e.message)}));"
    "window.runtimeReady = true;</script></body></html>";

// An alert as the user sees it.
struct seenAlert {
  std::string text;
  std::string secondary;
  // The theme's picture, or the width of a picture of the caller's own.
  std::string iconName;
  // Zero when the picture is a theme icon; iconName stays empty when the picture is a pixbuf.
  int iconWidth = 0;
  // Left to right.
  std::vector<std::string> buttons;
  // Screen points in the same order as buttons, so buttonCentres[0] is where to click for
  // buttons[0].
  std::vector<tests::RootPoint> buttonCentres;
  std::string defaultButton;
  bool modal = false;
  bool closable = false;
  GtkWindow* transientFor = nullptr;
};

bool isAlert(GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); }

// g_object_get hands back copies of both strings, which are g_free'd, and a reference to the image
// widget, which is released with g_object_unref.
seenAlert read(GtkWidget* w) {
  seenAlert a;
  gchar* text = nullptr;
  gchar* secondary = nullptr;
  GtkWidget* image = nullptr;
  g_object_get(w, "text", &text, "secondary-text", &secondary, "image", &image, nullptr);
  a.text = text != nullptr ? text : "";
  a.secondary = secondary != nullptr ? secondary : "";
  g_free(text);
  g_free(secondary);
  if (image != nullptr) {
    // Only the icon-name and pixbuf storage types are read; any other picture leaves both iconName
    // and iconWidth empty.
    if (gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_ICON_NAME) {
      const gchar* name = nullptr;
      gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
      a.iconName = name != nullptr ? name : "";
    } else if (gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_PIXBUF) {
      a.iconWidth = gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(image)));
    }
    g_object_unref(image);
  }
  std::vector<GtkWidget*> buttons;
  // Response ids are tried from 0 upward, and the loop stops at the first id with no widget, so
  // only buttons numbered consecutively from 0 are collected.
  for (int response = 0;; ++response) {
    GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), response);
    if (b == nullptr) break;
    buttons.push_back(b);
  }
  // Sorting by the centre's x gives the order the user sees on screen, not the order of the
  // response ids.
  std::sort(buttons.begin(), buttons.end(),
            [](GtkWidget* l, GtkWidget* r) { return tests::CentreOf(l).x < tests::CentreOf(r).x; });
  for (GtkWidget* b : buttons) {
    a.buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(b)));
    a.buttonCentres.push_back(tests::CentreOf(b));
    // If no button holds the default, defaultButton stays empty.
    if (gtk_widget_has_default(b)) a.defaultButton = a.buttons.back();
  }
  a.modal = gtk_window_get_modal(GTK_WINDOW(w)) != FALSE;
  a.closable = gtk_window_get_deletable(GTK_WINDOW(w)) != FALSE;
  a.transientFor = gtk_window_get_transient_for(GTK_WINDOW(w));
  return a;
}

// The alert once it is up and has the keyboard.
std::optional<seenAlert> activeAlert() {
  // The dialog must also be the active window, so that keys typed right after this returns reach
  // the alert and not the page's window.
  return tests::WhenShown<seenAlert>(
      [](GtkWidget* w) { return isAlert(w) && gtk_window_is_active(GTK_WINDOW(w)); }, read);
}

bool alertGone() {
  // Each check runs on the main thread, where GTK widgets are touched. It succeeds once no mapped
  // toplevel is a message dialog.
  return Driver::WaitFor([] { return Driver::OnMain([] { return tests::MappedToplevel(isAlert) == nullptr; }); });
}

// Waits until answers holds more than i entries, then returns answers[i] as JSON, e.g.
// {"value":"Save"}. "(no answer)" lets a comparison fail with a readable value.
std::string answer(toolkit::WebView& view, size_t i) {
  if (!Driver::WaitForPage(view, "answers.length > " + std::to_string(i))) return "(no answer)";
  return Driver::RunScript(view, "JSON.stringify(answers[" + std::to_string(i) + "])").Value.get<std::string>();
}

class EngineAlerts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }
};

TEST_F(EngineAlerts, AFreeStandingAlertShowsItsButtonsInOrderAndAnswersReturnEscapeAndAClick) {
  EngineApp engine({{"/", {"text/html", kPage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    // The nesting depth before any alert, the baseline for the depth + 1 checks.
    const int depth = tests::MainDepth();
    struct way {
      const char* keys;  // none: a click on the leftmost button
      const char* label;
    };
    // Each round answers one alert, so round i's result is answers[i]. Return picks the IsDefault
    // Save, Escape the IsCancel Cancel, and a click on buttonCentres[0] the leftmost, Don't Save.
    const way ways[] = {{"Return", "Save"}, {"Escape", "Cancel"}, {nullptr, "Don't Save"}};
    for (size_t i = 0; i < std::size(ways); ++i) {
      SCOPED_TRACE(ways[i].label);
      // Detached: true asks for the free-standing alert this test expects, modal and with its own
      // nested loop.
      Driver::RunScript(view, R"(ask('Question', {Title: 'Save changes?', Message: 'Your edits will be lost.',
        Detached: true, Buttons: [{Label: "Don't Save"}, {Label: 'Cancel', IsCancel: true},
                                  {Label: 'Save', IsDefault: true}]}))");
      std::optional<seenAlert> alert = activeAlert();
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->text, "Save changes?");
      EXPECT_EQ(alert->secondary, "Your edits will be lost.");
      EXPECT_EQ(alert->buttons, (std::vector<std::string>{"Don't Save", "Cancel", "Save"}));
      EXPECT_EQ(alert->defaultButton, "Save");
      EXPECT_EQ(alert->iconName, "dialog-information");
      EXPECT_TRUE(alert->modal);
      EXPECT_TRUE(alert->closable);
      // The page's call waits in one loop nested in the main loop.
      EXPECT_EQ(tests::MainDepth(), depth + 1);
      if (ways[i].keys != nullptr) {
        tests::PressKeys(ways[i].keys);
      } else {
        tests::ClickAt(alert->buttonCentres[0].x, alert->buttonCentres[0].y);
      }
      EXPECT_EQ(answer(view, i), R"({"value":")" + std::string(ways[i].label) + R"("})");
      EXPECT_TRUE(alertGone());
      EXPECT_EQ(tests::MainDepth(), depth);
    }
  });
}

TEST_F(EngineAlerts, ASheetStandsOverItsWindowWithTheStylesPictureOrTheCallersAndRunsNoLoop) {
  EngineApp engine({{"/", {"text/html", kPage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    const int depth = tests::MainDepth();
    // The page's own GtkWindow, which the sheet must name as its transient parent.
    GtkWindow* window = tests::NativeWindowOf(engine.Page().number);
    ASSERT_NE(window, nullptr);

    Driver::RunScript(view, "ask('Warning', {Title: 'Careful', Message: 'The disk is nearly full.'})");
    std::optional<seenAlert> alert = activeAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->transientFor, window);
    EXPECT_EQ(alert->iconName, "dialog-warning");
    // The runtime gives a dialog without buttons its OK, which answers Return; nothing answers Escape, and the
    // window offers no close button.
    EXPECT_EQ(alert->buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(alert->closable);
    // While the sheet is up, the depth is unchanged: the page's call does not block in a nested
    // loop.
    EXPECT_EQ(tests::MainDepth(), depth);
    // Escape goes first; because keys arrive in order, an answer of OK for index 0 shows that
    // Escape answered nothing and Return chose OK.
    tests::PressKeys("Escape");
    tests::PressKeys("Return");
    EXPECT_EQ(answer(view, 0), R"({"value":"OK"})");
    EXPECT_TRUE(alertGone());

    // An icon of the caller's own replaces the style's picture.
    Driver::RunScript(view, std::string("ask('Error', {Title: 'Broken', Icon: '") + kIcon + "'})");
    alert = activeAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text, "Broken");
    // Width 3 comes from the 3 x 2 PNG in kIcon, and the empty iconName confirms that the caller's
    // picture replaced the style's.
    EXPECT_EQ(alert->iconWidth, 3);
    EXPECT_EQ(alert->iconName, "");
    tests::ClickAt(alert->buttonCentres[0].x, alert->buttonCentres[0].y);
    EXPECT_EQ(answer(view, 1), R"({"value":"OK"})");
    EXPECT_TRUE(alertGone());
    EXPECT_EQ(tests::MainDepth(), depth);
  });
}

TEST_F(EngineAlerts, TheAboutBoxShowsTheApplicationUntilTheUserPressesOK) {
  Options options;
  options.Name = "Probe";
  options.Description = "Reads the desktop back.";
  // The decoded PNG bytes of kIcon become the application's icon, which the about box shows as a
  // pixbuf.
  const std::string icon = *base::Base64Decode(kIcon);
  options.Icon.assign(icon.begin(), icon.end());
  EngineApp engine({{"/", {"text/html", kPage}}}, std::move(options));
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    const int depth = tests::MainDepth();
    std::atomic<bool> returned{false};
    // ShowAbout does not return until the box is answered, so it runs on its own thread while this
    // one reads the dialog and types. returned records when it comes back.
    std::thread about([&] {
      engine.App()->Menu.ShowAbout();
      returned = true;
    });
    std::optional<seenAlert> alert = activeAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text, "Probe");
    EXPECT_EQ(alert->secondary, "Reads the desktop back.");
    EXPECT_EQ(alert->iconWidth, 3);
    EXPECT_EQ(alert->buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(tests::MainDepth(), depth + 1);
    // Still false while the box is up, which shows ShowAbout is waiting inside the nested loop.
    EXPECT_FALSE(returned);
    tests::PressKeys("Return");
    // Joined after Return, because ShowAbout returns only once OK is pressed; the depth then falls
    // back to the baseline.
    about.join();
    EXPECT_TRUE(alertGone());
    EXPECT_EQ(tests::MainDepth(), depth);
  });
}

}  // namespace
}  // namespace tolvy::application
