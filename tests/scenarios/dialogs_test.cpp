// Message dialogs and file dialogs through App::Dialog, answered through the recording dialogs.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording_dialogs.hpp"
#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::RecordingDialogs;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;
using Paths = std::vector<std::string>;

// Upper bound for every wait on a prompt or a show; a future not ready by then fails its ASSERT
// instead of hanging the run.
constexpr auto kDeadline = 10s;

// Runs fn on a thread of its own; the future holds its result.
template <typename F>
auto async(F fn) {
  // std::launch::async forces a new thread. A deferred task would run inside get() on the test
  // thread, so the prompt or Show would block the very thread that has to answer the recording
  // dialogs.
  return std::async(std::launch::async, std::move(fn));
}

// A plain OpenFile record can choose files and create directories, but it cannot choose
// directories.
TEST(DialogsScenario, RecordDefaultsAndOptions) {
  App* app = New({});
  auto open = app->Dialog.OpenFile();
  EXPECT_TRUE(open->Settings().CanChooseFiles);
  EXPECT_TRUE(open->Settings().CanCreateDirectories);
  EXPECT_FALSE(open->Settings().CanChooseDirectories);

  // With options the flags are the options' own, except that something must be choosable.
  auto none = app->Dialog.OpenFileWithOptions({.Title = "t", .Directory = "/d"});
  // Neither flag is set in the options, yet CanChooseFiles is turned on anyway.
  // CanCreateDirectories keeps the options' false.
  EXPECT_TRUE(none->Settings().CanChooseFiles);
  EXPECT_FALSE(none->Settings().CanCreateDirectories);
  EXPECT_EQ(none->Settings().Title, "t");
  EXPECT_EQ(none->Settings().Directory, "/d");
  // When the options ask for directories alone, files stay unchoosable, so CanChooseFiles is
  // forced on only when nothing else can be chosen.
  auto dirs = app->Dialog.OpenFileWithOptions({.CanChooseDirectories = true});
  EXPECT_FALSE(dirs->Settings().CanChooseFiles);
  EXPECT_TRUE(dirs->Settings().CanChooseDirectories);

  // A plain SaveFile may create directories. With options the flag again comes from the options,
  // which leave it false here.
  EXPECT_TRUE(app->Dialog.SaveFile()->Settings().CanCreateDirectories);
  auto save = app->Dialog.SaveFileWithOptions({.Title = "Export", .Filename = "a.txt"});
  EXPECT_FALSE(save->Settings().CanCreateDirectories);
  EXPECT_EQ(save->Settings().Title, "Export");
  EXPECT_EQ(save->Settings().Filename, "a.txt");

  // AddFilter trims spaces, tabs and newlines around both the display name and the pattern. It
  // keeps the inner spacing and the case of the pattern list.
  open->AddFilter("  Images \t", " *.png; *.JPG \n");
  save->AddFilter("Text", "*.txt");
  EXPECT_EQ(open->Settings().Filters, (std::vector<FileFilter>{{"Images", "*.png; *.JPG"}}));
  EXPECT_EQ(save->Settings().Filters, (std::vector<FileFilter>{{"Text", "*.txt"}}));

  // Each factory sets only its dialog type. Title, message, icon and buttons start empty, and no
  // window is attached.
  const std::vector<std::pair<std::shared_ptr<MessageDialog>, DialogType>> kinds = {
      {app->Dialog.Info(), DialogType::InfoDialogType},
      {app->Dialog.Question(), DialogType::QuestionDialogType},
      {app->Dialog.Warning(), DialogType::WarningDialogType},
      {app->Dialog.Error(), DialogType::ErrorDialogType},
  };
  for (const auto& [dialog, type] : kinds) {
    EXPECT_EQ(dialog->DialogType, type);
    EXPECT_TRUE(dialog->Title.empty() && dialog->Message.empty() && dialog->Buttons.empty() && dialog->Icon.empty());
    EXPECT_EQ(dialog->AttachedWindow(), nullptr);
  }
}

TEST(DialogsScenario, ButtonMarksAndLists) {
  App* app = New({});
  auto dialog = app->Dialog.Question();
  // SetAsDefault marks only the button it is called on and returns that button; the other buttons
  // keep their marks.
  auto a = dialog->AddButton("A")->SetAsDefault();
  auto b = dialog->AddButton("B")->SetAsDefault();
  EXPECT_TRUE(a->IsDefault && b->IsDefault);  // marking one leaves the others
  // The dialog's SetDefaultButton clears the default mark on the other buttons, which leaves b as
  // the only default. Both setters return the dialog, so they chain.
  dialog->SetDefaultButton(b)->SetCancelButton(a);
  EXPECT_FALSE(a->IsDefault);
  EXPECT_TRUE(b->IsDefault);
  EXPECT_TRUE(a->IsCancel);

  auto c = std::make_shared<Button>();
  c->Label = "C";
  // AddButtons replaces the list instead of appending to it: A and B were added before, and only C
  // remains.
  dialog->AddButtons({c});
  ASSERT_EQ(dialog->Buttons.size(), 1u);
  EXPECT_EQ(dialog->Buttons[0]->Label, "C");
}

TEST(DialogsScenario, IDsAreTheSmallestFreeAndReleasedWhenThePanelCompletes) {
  App* app = New({});
  // From here on, panels and message dialogs are recorded and answered by the test instead of
  // appearing.
  auto dialogs = RecordingDialogs::Install(*app);
  RunAppWith(app, [&] {
    // IDs are handed out at creation, each the smallest one not held, so 0, 1 and 2 while all
    // three records live.
    auto r0 = app->Dialog.OpenFile();
    auto r1 = app->Dialog.SaveFile();
    auto r2 = app->Dialog.OpenFile();
    EXPECT_EQ(r0->ID(), 0u);
    EXPECT_EQ(r1->ID(), 1u);
    EXPECT_EQ(r2->ID(), 2u);

    // The prompt blocks until its panel is answered, so it runs on a worker while this thread
    // answers it.
    auto prompt = async([&] { return r1->PromptForSingleSelection(); });
    ASSERT_TRUE(dialogs->WaitForSavePanels(1));
    EXPECT_EQ(dialogs->SavePanel(0).id, 1u);
    EXPECT_TRUE(dialogs->SavePanel(0).onMainThread);
    // An empty path cancels the save panel: the prompt gives an empty path and no error.
    dialogs->ChooseSave(0, "");  // cancelled
    ASSERT_EQ(prompt.wait_for(kDeadline), std::future_status::ready);
    auto [path, err] = prompt.get();
    EXPECT_EQ(path, "");
    EXPECT_FALSE(err);

    // Completing the panel freed ID 1, so the next record takes it. The record is kept alive
    // because a record that ends would hand 1 back.
    auto taker = app->Dialog.OpenFile();  // kept: a record that ends releases its ID
    EXPECT_EQ(taker->ID(), 1u);
    // Prompted again, record 1 no longer owns 1: it takes the smallest free ID.
    auto again = async([&] { return r1->PromptForSingleSelection(); });
    ASSERT_TRUE(dialogs->WaitForSavePanels(2));
    // With 0, 1 (held by taker) and 2 in use, the smallest free ID is 3. The second panel and the
    // record both carry it.
    EXPECT_EQ(dialogs->SavePanel(1).id, 3u);
    EXPECT_EQ(r1->ID(), 3u);
    dialogs->ChooseSave(1, "/tmp/out.txt");
    ASSERT_EQ(again.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(again.get().first, "/tmp/out.txt");
    // The second panel's completion frees 3 again. The new temporary record takes it and releases
    // it at the end of the statement.
    EXPECT_EQ(app->Dialog.SaveFile()->ID(), 3u);
  });
}

// An ID is released when its record ends, whatever happened to the record: never prompted, or prompted
// again after a panel released its first ID and failed to show.
TEST(DialogsScenario, ARecordThatEndsReleasesTheIDItHolds) {
  App* app = New({});
  auto dialogs = RecordingDialogs::Install(*app);
  RunAppWith(app, [&] {
    // Each record here is a temporary that ends with its statement and releases its ID, so the
    // next record gets the same one, whether it is an open or a save record.
    const uint64_t first = app->Dialog.OpenFile()->ID();
    EXPECT_EQ(app->Dialog.SaveFile()->ID(), first);  // the unprompted open record released it
    EXPECT_EQ(app->Dialog.OpenFile()->ID(), first);  // and so did the save record

    auto open = app->Dialog.OpenFile();
    auto save = app->Dialog.SaveFile();
    auto prompt = async([&] { return open->PromptForSingleSelection(); });
    ASSERT_TRUE(dialogs->WaitForOpenPanels(1));
    dialogs->Choose(0, {"/p"});
    ASSERT_EQ(prompt.wait_for(kDeadline), std::future_status::ready);
    auto saved = async([&] { return save->PromptForSingleSelection(); });
    ASSERT_TRUE(dialogs->WaitForSavePanels(1));
    dialogs->ChooseSave(0, "/s");
    ASSERT_EQ(saved.wait_for(kDeadline), std::future_status::ready);

    // Both panels released their IDs; the failed shows take fresh ones, held until the records end.
    dialogs->FailPanels(base::NewError("panel broke"));
    // With panels failing, each prompt returns the error at once without waiting, and its record
    // holds a fresh ID afterwards.
    EXPECT_TRUE(open->PromptForSingleSelection().second);
    EXPECT_TRUE(save->PromptForSingleSelection().second);
    // The two records hold distinct IDs, and a new record gets neither of them.
    const std::set<uint64_t> held = {open->ID(), save->ID()};
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(held.count(app->Dialog.OpenFile()->ID()), 0u);
    // Ending both records frees their IDs. The next two records reuse exactly that pair; they are
    // compared as sets, so the order of assignment does not matter.
    open.reset();
    save.reset();
    const std::set<uint64_t> reused = {app->Dialog.OpenFile()->ID(), app->Dialog.SaveFile()->ID()};
    EXPECT_EQ(reused, held);
  });
}

TEST(DialogsScenario, OpenPromptsReturnWhatWasChosen) {
  App* app = New({});
  auto dialogs = RecordingDialogs::Install(*app);
  RunAppWith(app, [&] {
    // Options asking for several items do not outlast a single-selection prompt.
    auto single = app->Dialog.OpenFileWithOptions({.AllowsMultipleSelection = true});
    auto one = async([&] { return single->PromptForSingleSelection(); });
    ASSERT_TRUE(dialogs->WaitForOpenPanels(1));
    // A single-selection prompt turns multiple selection off on the panel, even though the options
    // asked for it.
    EXPECT_FALSE(dialogs->OpenPanel(0).open.AllowsMultipleSelection);
    dialogs->Choose(0, {"/a/one.txt"});
    ASSERT_EQ(one.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(one.get(), (std::pair<std::string, base::Error>{"/a/one.txt", nullptr}));

    auto cancelled = async([&] { return app->Dialog.OpenFile()->PromptForSingleSelection(); });
    ASSERT_TRUE(dialogs->WaitForOpenPanels(2));
    // An empty choice cancels the open panel: the prompt gives an empty path and a null error.
    dialogs->Choose(1, {});
    ASSERT_EQ(cancelled.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(cancelled.get(), (std::pair<std::string, base::Error>{"", nullptr}));

    // The setters return the record, so they chain. PromptForMultipleSelection turns multiple
    // selection on by itself, as the check on the panel shows.
    auto many = app->Dialog.OpenFile()->CanChooseDirectories(true)->SetTitle("Pick");
    auto two = async([&] { return many->PromptForMultipleSelection(); });
    ASSERT_TRUE(dialogs->WaitForOpenPanels(3));
    EXPECT_TRUE(dialogs->OpenPanel(2).open.AllowsMultipleSelection);
    EXPECT_EQ(dialogs->OpenPanel(2).open.Title, "Pick");
    dialogs->Choose(2, {"/a/x", "/b/y"});
    ASSERT_EQ(two.wait_for(kDeadline), std::future_status::ready);
    auto [paths, err] = two.get();
    EXPECT_EQ(paths, (Paths{"/a/x", "/b/y"}));
    EXPECT_FALSE(err);

    // Cancelling a multiple-selection prompt gives an empty list, not an error.
    auto none = async([&] { return app->Dialog.OpenFile()->PromptForMultipleSelection(); });
    ASSERT_TRUE(dialogs->WaitForOpenPanels(4));
    dialogs->Choose(3, {});
    ASSERT_EQ(none.wait_for(kDeadline), std::future_status::ready);
    auto [nothing, noErr] = none.get();
    EXPECT_TRUE(nothing.empty());
    EXPECT_FALSE(noErr);
  });
}

TEST(DialogsScenario, PromptsOnTheMainThreadFailAtOnce) {
  App* app = New({});
  RunAppWith(app, [&] {
    // On the main thread a prompt would wait for itself.
    auto onMain = Driver::OnMain([&] { return app->Dialog.OpenFile()->PromptForSingleSelection(); });
    // The prompt returns its error at once. Neither prompt opens a panel, as the empty
    // Driver::Panels shows.
    ASSERT_TRUE(onMain.second);
    EXPECT_EQ(onMain.second.Message(), "file dialogs cannot be prompted on the main thread");
    auto saveOnMain = Driver::OnMain([&] { return app->Dialog.SaveFile()->PromptForSingleSelection(); });
    ASSERT_TRUE(saveOnMain.second);
    EXPECT_TRUE(Driver::Panels().empty());
  });
}

TEST(DialogsScenario, APlatformErrorIsReturnedUnchangedAndKeepsTheID) {
  App* app = New({});
  auto dialogs = RecordingDialogs::Install(*app);
  RunAppWith(app, [&] {
    auto record = app->Dialog.OpenFile();
    // From now on every panel fails with this error, and the prompt returns it with its message
    // unchanged.
    dialogs->FailPanels(base::NewError("panel broke"));
    auto [path, err] = record->PromptForSingleSelection();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "panel broke");
    // A null error makes panels work again.
    dialogs->FailPanels(nullptr);
    // No panel took the ID, so the record still holds it.
    auto prompt = async([&] { return record->PromptForSingleSelection(); });
    ASSERT_TRUE(dialogs->WaitForOpenPanels(1));
    // The failed show released nothing, so the new panel carries the ID the record already held.
    EXPECT_EQ(dialogs->OpenPanel(0).id, record->ID());
    dialogs->Choose(0, {"/p"});
    ASSERT_EQ(prompt.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(prompt.get().first, "/p");
  });
}

TEST(DialogsScenario, AFreeStandingShowReturnsAfterThePressedButtonsCallback) {
  App* app = New({});
  auto dialogs = RecordingDialogs::Install(*app);
  RunAppWith(app, [&] {
    // -1 means no callback has run yet; 0 and 1 are the indices of Yes and No.
    std::atomic<int> pressed{-1};
    std::atomic<bool> callbackOnMain{false};
    auto dialog = app->Dialog.Question()->SetTitle("Save?")->SetMessage("Unsaved changes");
    dialog->AddButton("Yes")->OnClick([&] {
      callbackOnMain = base::IsMainThread();
      pressed = 0;
    });
    dialog->AddButton("No")->OnClick([&] { pressed = 1; });

    // From a worker.
    auto shown = async([&] {
      // Show from a worker returns only after the pressed button's callback has run, so pressed is
      // already set when it is read here.
      dialog->Show();
      return pressed.load();
    });
    ASSERT_TRUE(dialogs->WaitForMessages(1));
    EXPECT_EQ(shown.wait_for(50ms), std::future_status::timeout);  // still waiting for the answer
    auto seen = dialogs->Message(0);
    EXPECT_EQ(seen.title, "Save?");
    EXPECT_EQ(seen.message, "Unsaved changes");
    // Labels are in button order, compared through the Paths alias for string vectors.
    EXPECT_EQ(seen.buttons, (Paths{"Yes", "No"}));
    EXPECT_EQ(seen.type, DialogType::QuestionDialogType);
    EXPECT_FALSE(seen.sheet);
    EXPECT_TRUE(seen.onMainThread);
    // Presses button 0 (Yes) of recorded message 0.
    dialogs->Press(0, 0);
    ASSERT_EQ(shown.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(shown.get(), 0);
    EXPECT_TRUE(callbackOnMain);

    // From the main thread: the modal loop keeps the main thread serving while it waits.
    auto onMain = async([&] {
      Driver::OnMain([&] { dialog->Show(); });
      return pressed.load();
    });
    ASSERT_TRUE(dialogs->WaitForMessages(2));
    // The second show is recorded as message 1, and pressing its button 1 runs No's callback
    // before Show returns.
    dialogs->Press(1, 1);
    ASSERT_EQ(onMain.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(onMain.get(), 1);
  });
}

TEST(DialogsScenario, ASheetsShowReturnsWhileItIsOpen) {
  App* app = New({});
  auto dialogs = RecordingDialogs::Install(*app);
  tests::RecordingPlatform::Install(*app);
  auto window = app->Window.New();
  RunAppWith(app, [&] {
    std::atomic<bool> ran{false};
    auto dialog = app->Dialog.Warning()->AttachToWindow(window);
    dialog->AddButton("OK")->OnClick([&] { ran = base::IsMainThread(); });
    dialog->AddButton("Without callback");
    dialog->Show();  // returns with the sheet open
    ASSERT_EQ(dialogs->MessageShows(), 1u);
    EXPECT_TRUE(dialogs->Message(0).sheet);
    // The sheet is tied to the ID of the attached window.
    EXPECT_EQ(dialogs->Message(0).windowID, window->ID());
    EXPECT_FALSE(dialogs->Message(0).answered);
    // The check right after Press expects the OK callback to have already run, and on the main
    // thread.
    dialogs->Press(0, 0);
    EXPECT_TRUE(ran);

    // A button without a callback is pressed without effect.
    dialog->Show();
    // The second Show is recorded as message 1. Pressing the button without a callback still marks
    // it answered.
    dialogs->Press(1, 1);
    EXPECT_TRUE(dialogs->Message(1).answered);
  });
}

TEST(DialogsScenario, ADialogGoneWithoutAnAnswerReleasesItsWaiter) {
  App* app = New({});
  auto dialogs = RecordingDialogs::Install(*app);
  tests::RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    std::atomic<int> dismissals{0};
    std::atomic<bool> pressed{false};
    auto dialog = app->Dialog.Error()->SetMessage("Disk full");
    dialog->AddButton("OK")->OnClick([&] { pressed = true; });
    // Counts only dismissals that arrive on the main thread.
    dialog->OnDismiss([&] {
      if (base::IsMainThread()) ++dismissals;
    });
    auto shown = async([&] { dialog->Show(); });
    ASSERT_TRUE(dialogs->WaitForMessages(1));
    // Dismissing without a press lets the worker's Show return. OnDismiss runs once and no button
    // callback runs.
    dialogs->Dismiss(0);
    ASSERT_EQ(shown.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(pressed);
    dialogs->Press(0, 0);  // too late: it is gone
    EXPECT_FALSE(pressed);

    // A sheet whose window goes away.
    dialog->AttachToWindow(app->Window.New())->Show();
    // The sheet's dismissal is counted by the time Dismiss returns, since the count is checked
    // with no wait.
    dialogs->Dismiss(1);
    EXPECT_EQ(dismissals, 2);
  });
}

}  // namespace
}  // namespace tolvy::application
