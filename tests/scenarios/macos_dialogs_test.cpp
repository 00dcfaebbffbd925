// Message dialogs as native alerts and file dialogs as native panels, answered through the Driver: button
// order and keys, modal and sheet shows, stopped and aborted alerts, panel filters and cancelled panels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/alert.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::RunAppWith;
using toolkit::Driver;
using Texts = std::vector<std::string>;

// Upper bound on waiting for a shown dialog or panel to return after it is answered.
constexpr auto kDeadline = 10s;
// Given to New as the app's icon in the four-button test.
const std::vector<uint8_t> kPNG = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};

// launch::async runs fn on a new thread at once. A deferred task would not start until get, so a
// Show inside it would never put up the alert the test waits for.
template <typename F>
auto async(F fn) {
  return std::async(std::launch::async, std::move(fn));
}

// A recording window whose native handle is a window of the desktop, so that sheets attach to it.
class SheetHostWindow final : public tests::RecordingWindow {
 public:
  // The native pointer is kept as given and never freed here.
  SheetHostWindow(WebviewWindow& parent, void* native) : RecordingWindow(parent), native_(native) {}
  // The dialog code sees the desktop window as this window's native window, so a sheet attaches to
  // it.
  void* nativeWindow() override { return native_; }

 private:
  void* const native_;
};

// A running window whose native window is the desktop window with the returned number.
std::pair<std::shared_ptr<WebviewWindow>, int> sheetHost(App* app) {
  const int number = Driver::OpenForeignWindow({0, 0, 800, 600}, toolkit::Window::Kind::Standard);
  // Looks the desktop window up by number on the main thread and keeps only its raw pointer.
  void* native = Driver::OnMain([number] { return toolkit::Application::Shared().WindowWithNumber(number).get(); });
  // The factory captures that pointer, so the window made by New just below wraps the desktop
  // window.
  app->Window.setPlatformWindowFactory(
      [native](WebviewWindow& w) { return std::make_shared<SheetHostWindow>(w, native); });
  return {app->Window.New(), number};
}

std::filesystem::path scratchDir() {
  // Naming the directory after the process id keeps concurrent test processes apart.
  // create_directories makes the directory and its subfolder together.
  auto dir = std::filesystem::temp_directory_path() / ("tolvy-panels-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder");
  // Two files match the filter in differing case, one does not match and one has no extension.
  for (const char* name : {"a.png", "b.JPG", "c.gif", "noext"}) std::ofstream(dir / name) << "x";
  return dir;
}

TEST(MacosDialogsScenario, ButtonsShowLastToFirstAndEachAnswerRunsItsOwnCallback) {
  App* app = New({});
  RunAppWith(app, [&] {
    std::atomic<char> pressed{0};
    std::atomic<bool> onMain{false};
    // A and B are added without a key of their own, B is then made the default and C the cancel
    // button.
    auto dialog = app->Dialog.Question()->SetTitle("Save?")->SetMessage("Unsaved changes");
    dialog->AddButton("A")->OnClick([&] {
      onMain = base::IsMainThread();
      pressed = 'A';
    });
    dialog->AddButton("B")->OnClick([&] { pressed = 'B'; })->SetAsDefault();
    dialog->AddButton("C")->OnClick([&] { pressed = 'C'; })->SetAsCancel();

    // From a worker: Show returns after the answer's callback.
    auto shown = async([&] {
      dialog->Show();
      return pressed.load();
    });
    ASSERT_TRUE(Driver::WaitForAlert());
    // After 50 ms Show has still not returned, which shows it blocks until the alert is answered.
    EXPECT_EQ(shown.wait_for(50ms), std::future_status::timeout);
    auto alert = Driver::Alerts().at(0);
    // Buttons are shown last-added first: A, B, C appear as C, B, A.
    EXPECT_EQ(alert.buttons, (Texts{"C", "B", "A"}));
    // Escape is the cancel button's key, Return the default's, and A has none.
    EXPECT_EQ(alert.keyEquivalents, (std::vector<std::u32string>{U"\x1b", U"\r", U""}));
    EXPECT_EQ(alert.messageText, "Save?");
    EXPECT_EQ(alert.informativeText, "Unsaved changes");
    EXPECT_EQ(alert.style, toolkit::kAlertStyleInformational);
    EXPECT_EQ(alert.iconName, toolkit::kImageNameInfo);
    // 0 means the alert is not a sheet.
    EXPECT_EQ(alert.sheetParent, 0);
    EXPECT_EQ(Driver::AppState().keyWindow, alert.windowNumber);
    // Index 2 in the shown order is A.
    EXPECT_TRUE(Driver::PressAlertButton(2));
    ASSERT_EQ(shown.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(shown.get(), 'A');
    // A's callback ran on the main thread even though Show was called on a worker.
    EXPECT_TRUE(onMain);

    // From the main thread, answered with Return: the default button.
    auto onMainShow = async([&] {
      // Show is called on the main thread, and the async wrapper keeps the test thread free to
      // answer it.
      Driver::OnMain([&] { dialog->Show(); });
      return pressed.load();
    });
    ASSERT_TRUE(Driver::WaitForAlert());
    // Return presses B, the default.
    EXPECT_TRUE(Driver::PressAlertReturn());
    ASSERT_EQ(onMainShow.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(onMainShow.get(), 'B');

    // Escape presses the cancel button.
    auto escaped = async([&] {
      dialog->Show();
      return pressed.load();
    });
    ASSERT_TRUE(Driver::WaitForAlert());
    EXPECT_TRUE(Driver::PressAlertEscape());
    ASSERT_EQ(escaped.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(escaped.get(), 'C');
    // Each answered alert is off screen.
    EXPECT_TRUE(Driver::Alerts().empty());
  });
}

TEST(MacosDialogsScenario, FourButtonsAtMostIconsAndTheSingleOK) {
  App* app = New({.Icon = kPNG});
  RunAppWith(app, [&] {
    std::atomic<int> pressed{-1};
    auto dialog = app->Dialog.Error()->SetMessage("Disk full");
    // Five buttons are added but only the first four are kept, shown as b3 to b0. Each callback
    // records its own index.
    for (int i = 0; i < 5; ++i) dialog->AddButton("b" + std::to_string(i))->OnClick([&pressed, i] { pressed = i; });
    auto shown = async([&] { dialog->Show(); });
    ASSERT_TRUE(Driver::WaitForAlert());
    auto alert = Driver::Alerts().at(0);
    EXPECT_EQ(alert.buttons, (Texts{"b3", "b2", "b1", "b0"}));
    EXPECT_EQ(alert.style, toolkit::kAlertStyleCritical);
    EXPECT_EQ(alert.iconFormat, "png");  // an error dialog without an icon shows the application's
    // Index 3 in the shown order is b0, so pressed becomes 0.
    EXPECT_TRUE(Driver::PressAlertButton(3));
    ASSERT_EQ(shown.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(dialog->Buttons.size(), 4u);

    // No buttons: one "OK" that answers Return and runs nothing. A warning shows the caution image.
    auto plain = app->Dialog.Warning()->SetTitle("Careful");
    auto plainShown = async([&] { plain->Show(); });
    ASSERT_TRUE(Driver::WaitForAlert());
    alert = Driver::Alerts().at(0);
    EXPECT_EQ(alert.buttons, Texts{"OK"});
    EXPECT_EQ(alert.iconName, toolkit::kImageNameCaution);
    // A warning takes no icon format; only the error dialog above used the app's icon.
    EXPECT_FALSE(alert.iconFormat);
    EXPECT_TRUE(Driver::PressAlertReturn());
    // Return answers the sole OK, and Show returns.
    EXPECT_EQ(plainShown.wait_for(kDeadline), std::future_status::ready);
  });
}

TEST(MacosDialogsScenario, StoppedAndAbortedAlertsRunNoCallbackAndCountAsDismissed) {
  App* app = New({});
  RunAppWith(app, [&] {
    std::atomic<int> pressed{0};
    std::atomic<int> dismissed{0};
    auto dialog = app->Dialog.Info()->OnDismiss([&] { ++dismissed; });
    for (int i = 0; i < 4; ++i) dialog->AddButton("b" + std::to_string(i))->OnClick([&] { ++pressed; });
    // None of the three responses is a button press, so each must count as one dismissal.
    for (int response : {toolkit::kModalResponseAbort, toolkit::kModalResponseStop, 1004}) {
      SCOPED_TRACE(response);
      auto shown = async([&] { dialog->Show(); });
      ASSERT_TRUE(Driver::WaitForAlert());
      EXPECT_TRUE(Driver::EndAlert(response));
      ASSERT_EQ(shown.wait_for(kDeadline), std::future_status::ready);
    }
    EXPECT_EQ(pressed, 0);
    // One dismissal per response.
    EXPECT_EQ(dismissed, 3);
    // The alert of the latest show stays until the next one, the earlier ones are gone.
    EXPECT_EQ(Driver::LiveAlerts(), 1);
  });
}

TEST(MacosDialogsScenario, ASheetReturnsAtOnceAndAnAbortedSheetRunsNothing) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto [window, number] = sheetHost(app);
    std::atomic<int> pressed{0};
    std::atomic<int> dismissed{0};
    auto dialog = app->Dialog.Warning()->AttachToWindow(window)->OnDismiss([&] { ++dismissed; });
    dialog->AddButton("OK")->OnClick([&] { pressed = base::IsMainThread() ? 1 : -1; });
    dialog->Show();  // returns with the sheet open
    auto alerts = Driver::Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The sheet's parent is the desktop window behind the host window.
    EXPECT_EQ(alerts[0].sheetParent, number);
    EXPECT_TRUE(Driver::PressAlertButton(0));
    // Pressing answers at once: pressed is 1 by the time PressAlertButton returns, set on the main
    // thread, where a worker would have set -1.
    EXPECT_EQ(pressed, 1);

    pressed = 0;
    dialog->Show();
    // Aborting the sheet runs no button callback and only the dismiss callback, once.
    EXPECT_TRUE(Driver::EndAlert(toolkit::kModalResponseAbort));
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(Driver::Alerts().empty());
  });
}

// The caller shows a sheet and returns, dropping its last pointer: the dialog lives on until it is
// answered or dismissed, and then goes.
TEST(MacosDialogsScenario, AShownSheetLivesUntilItIsAnsweredOrDismissed) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto [window, number] = sheetHost(app);
    std::atomic<int> deleted{0};
    std::atomic<int> dismissed{0};
    // window = window copies the shared pointer into the closure.
    auto showAndReturn = [&, window = window] {
      auto dialog = app->Dialog.Question()->AttachToWindow(window)->SetMessage("Delete it?");
      dialog->OnDismiss([&] { ++dismissed; });
      dialog->AddButton("Delete")->OnClick([&] { ++deleted; });
      dialog->AddButton("Keep");
      dialog->Show();
      // Only a weak pointer leaves, so the test keeps no dialog alive.
      return std::weak_ptr<MessageDialog>(dialog);
    };

    auto answered = showAndReturn();
    ASSERT_TRUE(Driver::WaitForAlert());
    // After the caller dropped its last pointer, the shown sheet is still alive.
    EXPECT_FALSE(answered.expired());
    // The alert shows the caller's first button rightmost.
    ASSERT_EQ(Driver::Alerts().at(0).buttons, (Texts{"Keep", "Delete"}));
    // Index 1 is Delete.
    EXPECT_TRUE(Driver::PressAlertButton(1));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(Driver::WaitFor([&] { return answered.expired(); }));

    auto aborted = showAndReturn();
    ASSERT_TRUE(Driver::WaitForAlert());
    // The abort runs the dismiss callback; Delete's count stays 1.
    EXPECT_TRUE(Driver::EndAlert(toolkit::kModalResponseAbort));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(Driver::WaitFor([&] { return aborted.expired(); }));
    // The native alerts are released as well.
    EXPECT_TRUE(Driver::WaitFor([] { return Driver::LiveAlerts() == 0; }));
  });
}

// A sheet whose window closes unanswered ends as cancelled, once: the dismiss callback runs, no button's
// does, and the dialog goes with what its callbacks hold. A file panel's prompt returns with nothing and
// its ID is free again.
TEST(MacosDialogsScenario, ClosingAWindowEndsItsSheetAsCancelledOnce) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto [window, number] = sheetHost(app);
    std::atomic<int> dismissed{0};
    std::atomic<int> pressed{0};
    // Both callbacks capture held, so heldWatch expiring shows the callbacks themselves were
    // destroyed.
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> heldWatch = held;
    std::weak_ptr<MessageDialog> shown;
    {
      auto dialog = app->Dialog.Question()->AttachToWindow(window)->SetMessage("Save?");
      dialog->OnDismiss([&dismissed, held] { ++dismissed; });
      dialog->AddButton("Save")->OnClick([&pressed, held] { ++pressed; });
      dialog->Show();
      shown = dialog;
    }
    // The test's own reference goes, leaving only the callbacks holding held.
    held.reset();
    ASSERT_TRUE(Driver::WaitForAlert());
    // Closing the parent window is the only way this sheet ends.
    Driver::CloseWindow(number);
    EXPECT_TRUE(Driver::WaitFor([&] { return shown.expired() && heldWatch.expired(); }));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(Driver::Alerts().empty());
    EXPECT_TRUE(Driver::WaitFor([] { return Driver::LiveAlerts() == 0; }));

    for (bool save : {false, true}) {
      SCOPED_TRACE(save ? "save panel" : "open panel");
      // Each pass makes a new host window, because closing one ends it.
      auto [panelWindow, panelNumber] = sheetHost(app);
      std::future<std::pair<std::string, base::Error>> prompt;
      // Recorded so the end of the pass can check that the next record gets the same ID back.
      uint64_t id = 0;
      if (save) {
        auto record = app->Dialog.SaveFile()->AttachToWindow(panelWindow);
        id = record->ID();
        // PromptForSingleSelection blocks until the panel ends, so it runs on its own thread.
        prompt = async([record] { return record->PromptForSingleSelection(); });
      } else {
        auto record = app->Dialog.OpenFile()->AttachToWindow(panelWindow);
        id = record->ID();
        prompt = async([record] { return record->PromptForSingleSelection(); });
      }
      ASSERT_TRUE(Driver::WaitForPanel());
      EXPECT_EQ(Driver::Panels().at(0).sheetParent, panelNumber);
      Driver::CloseWindow(panelNumber);
      ASSERT_EQ(prompt.wait_for(kDeadline), std::future_status::ready);
      auto [path, err] = prompt.get();
      // A closed parent gives an empty path and no error, as a cancel does.
      EXPECT_EQ(path, "");
      EXPECT_FALSE(err);
      EXPECT_TRUE(Driver::Panels().empty());
      EXPECT_EQ(save ? app->Dialog.SaveFile()->ID() : app->Dialog.OpenFile()->ID(), id);
    }
  });
}

// Alerts are no windows of the application's own: answering one with no window open does not count as
// the last window closing, even when that ends the application.
TEST(MacosDialogsScenarioDeathTest, AnsweringAnAlertWithNoWindowOpenKeepsTheApplication) {
  EXPECT_EXIT(
      {
        App* app = New({.Mac = {.ApplicationShouldTerminateAfterLastWindowClosed = true}});
        std::thread([app] {
          // Activation comes after the last-window property is passed on.
          if (!Driver::WaitFor([] { return Driver::AppState().active; })) std::_Exit(4);
          // Static so the captureless callback can reach it, and it outlives this thread.
          static std::atomic<bool> pressed{false};
          auto dialog = app->Dialog.Info()->SetMessage("Done");
          dialog->AddButton("OK")->OnClick([] { pressed = true; });
          // An application-modal alert holds its caller until it is answered.
          std::thread([dialog] { dialog->Show(); }).detach();
          // Exit codes 4 to 6 tell the failing stages apart from the final outcome.
          if (!Driver::WaitForAlert() || !Driver::PressAlertButton(0)) std::_Exit(5);
          if (!Driver::WaitFor([] { return pressed.load(); })) std::_Exit(6);
          // An ending application would be on its way out by now.
          const bool ended = Driver::WaitFor([app] { return app->Context().Done(); }, 300ms);
          std::fprintf(stderr, ended ? "ended\n" : "still running\n");
          // 7 means the app kept running, 2 that it ended, 3 that Run returned.
          std::_Exit(ended ? 2 : 7);
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(7), "still running");
}

TEST(MacosDialogsScenario, AnOpenPanelFiltersByExtensionAndReturnsTheChosenPaths) {
  const auto dir = scratchDir();
  App* app = New({});
  RunAppWith(app, [&] {
    auto record = app->Dialog.OpenFile()
                      ->CanChooseDirectories(true)
                      ->SetMessage("Pick images")
                      ->SetButtonText("Use")
                      ->SetDirectory(dir.string())
                      ->AddFilter("Images", " *.PNG ; *.jpg ");
    // Changes a copy of the current settings, so the settings chained above stay.
    record->SetOptions([&] {
      OpenFileDialogOptions o = record->Settings();
      o.AllowsMultipleSelection = true;
      return o;
    }());
    const uint64_t id = record->ID();
    auto prompt = async([&] { return record->PromptForMultipleSelection(); });
    ASSERT_TRUE(Driver::WaitForPanel());
    auto panel = Driver::Panels().at(0);
    EXPECT_TRUE(panel.open);
    EXPECT_TRUE(panel.hasDelegate);
    EXPECT_EQ(panel.allowedExtensions, (Texts{"PNG", "jpg"}));
    EXPECT_EQ(panel.settings.Message, "Pick images");
    EXPECT_EQ(panel.settings.Prompt, "Use");
    EXPECT_EQ(panel.settings.DirectoryURL, dir.string());
    EXPECT_TRUE(panel.settings.CanChooseFiles);
    EXPECT_TRUE(panel.settings.CanChooseDirectories);
    EXPECT_TRUE(panel.settings.AllowsMultipleSelection);
    // Matching ignores case: b.JPG passes through jpg and a.png through PNG. The folder passes
    // because directories may be chosen; c.gif and noext are refused.
    for (const auto& [name, allowed] : std::vector<std::pair<std::string, bool>>{
             {"a.png", true}, {"b.JPG", true}, {"folder", true}, {"c.gif", false}, {"noext", false}}) {
      EXPECT_EQ(Driver::PanelMayChoose((dir / name).string()), allowed) << name;
    }
    // A refused path cannot be chosen, and the panel stays open.
    EXPECT_FALSE(Driver::ChoosePanelPaths({(dir / "c.gif").string()}));
    EXPECT_TRUE(Driver::ChoosePanelPaths({(dir / "a.png").string(), (dir / "b.JPG").string()}));
    ASSERT_EQ(prompt.wait_for(kDeadline), std::future_status::ready);
    auto [paths, err] = prompt.get();
    EXPECT_FALSE(err);
    // The chosen paths come back in the order given.
    EXPECT_EQ(paths, (Texts{(dir / "a.png").string(), (dir / "b.JPG").string()}));
    EXPECT_EQ(app->Dialog.OpenFile()->ID(), id);  // freed when the panel ended

    // An empty piece makes no content type; without filters there is no delegate and every file is enabled.
    auto loose = app->Dialog.OpenFile()->AddFilter("Odd", "*.png;;x");
    auto loosePrompt = async([&] { return loose->PromptForSingleSelection(); });
    ASSERT_TRUE(Driver::WaitForPanel());
    // The empty piece between ";;" is dropped, leaving png and x.
    EXPECT_EQ(Driver::Panels().at(0).allowedExtensions, (Texts{"png", "x"}));
    // A cancelled panel returns an empty path.
    EXPECT_TRUE(Driver::CancelPanel());
    ASSERT_EQ(loosePrompt.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(loosePrompt.get().first, "");
    auto open = app->Dialog.OpenFile();
    auto openPrompt = async([&] { return open->PromptForSingleSelection(); });
    ASSERT_TRUE(Driver::WaitForPanel());
    EXPECT_FALSE(Driver::Panels().at(0).hasDelegate);
    // With no filter, c.gif may be chosen.
    EXPECT_EQ(Driver::PanelMayChoose((dir / "c.gif").string()), true);
    EXPECT_TRUE(Driver::ChoosePanelPaths({(dir / "c.gif").string()}));
    ASSERT_EQ(openPrompt.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(openPrompt.get().first, (dir / "c.gif").string());
  });
  // The scratch files are removed once the app has run.
  std::filesystem::remove_all(dir);
}

TEST(MacosDialogsScenario, ASavePanelReturnsItsPathOrNothingAndFreesItsID) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto record = app->Dialog.SaveFile()->SetFilename("doc.txt")->SetMessage("Save it")->ShowHiddenFiles(true);
    const uint64_t id = record->ID();
    auto prompt = async([&] { return record->PromptForSingleSelection(); });
    ASSERT_TRUE(Driver::WaitForPanel());
    auto panel = Driver::Panels().at(0);
    // open is false for a save panel.
    EXPECT_FALSE(panel.open);
    EXPECT_EQ(panel.settings.NameFieldStringValue, "doc.txt");
    EXPECT_EQ(panel.settings.Message, "Save it");
    EXPECT_TRUE(panel.settings.ShowsHiddenFiles);
    // The save panel may create directories although this record never asked for it.
    EXPECT_TRUE(panel.settings.CanCreateDirectories);
    EXPECT_TRUE(Driver::CancelPanel());
    ASSERT_EQ(prompt.wait_for(kDeadline), std::future_status::ready);
    auto [path, err] = prompt.get();
    EXPECT_EQ(path, "");
    EXPECT_FALSE(err);
    auto next = app->Dialog.SaveFile();
    // The cancelled prompt freed its ID, and the next record takes it.
    EXPECT_EQ(next->ID(), id);

    auto chosen = async([&] { return next->PromptForSingleSelection(); });
    ASSERT_TRUE(Driver::WaitForPanel());
    // The chosen path comes back unchanged as the result.
    EXPECT_TRUE(Driver::ChoosePanelPaths({"/tmp/out.txt"}));
    ASSERT_EQ(chosen.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(chosen.get().first, "/tmp/out.txt");
  });
}

}  // namespace
}  // namespace tolvy::application
