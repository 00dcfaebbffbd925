// The updater's window inside an application: opened through the application with the built-in page,
// answered by the page's events, and the hand-over to the helper from the main thread and from a worker.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/events/inline_event_shim.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/updater/helper.hpp"
#include "tolvy/updater/testing/recording_host.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RunAppWith;
using toolkit::Driver;

std::shared_ptr<updater::Provider> offering() {
  updater::Release r;
  r.Version = "2.0";
  r.Artifact.Filename = "app.bin";
  return std::make_shared<updater::testing::ScriptedProvider>("feed", updater::testing::Offer(r),
                                                              updater::testing::WriteBody("bytes"));
}

std::shared_ptr<WebviewWindow> onlyWindow(App* app) {
  auto all = app->Window.GetAll();
  if (all.size() != 1) return nullptr;
  return std::dynamic_pointer_cast<WebviewWindow>(all[0]);
}

TEST(UpdaterWindowScenario, TheBuiltinWindowOpensAndAReadyPageGetsTheState) {
  App* app = New({.Logger = base::slog::DiscardLogger()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    ASSERT_FALSE(app->Updater.Init({.CurrentVersion = "1.0", .Providers = {offering()}}));
    const base::Error installed = app->Updater.CheckAndInstall(base::Background());
    ASSERT_FALSE(installed) << installed.Message();
    auto window = onlyWindow(app);
    ASSERT_TRUE(window);
    const WebviewWindowOptions opts = InvokeSyncWithResult([&] { return window->options(); });
    EXPECT_EQ(opts.Title, "Software Update");
    // The page gets the inline event shim, as every page of a window that allows simple event emits.
    EXPECT_EQ(opts.HTML, maybeInjectInlineEventShim(std::string(updater::defaultWindowHTML()), true));
    EXPECT_TRUE(opts.AllowSimpleEventEmit);
    EXPECT_EQ(window->Size(), (std::pair<int, int>{520, 540})) << "sized for \"ready\"";
    auto page = platform->For(window->ID());
    ASSERT_TRUE(page->PostPageMessage("tolvy:runtime:ready"));
    ASSERT_TRUE(page->PostPageMessage("tolvy:event:emit:tolvy:updater:window:ready"));
    auto has = [&](const std::string& needle) {
      for (const std::string& script : page->PageScripts()) {
        if (script.find(needle) != std::string::npos) return true;
      }
      return false;
    };
    EXPECT_TRUE(Driver::WaitFor([&] { return has(R"("name":"tolvy:updater:meta")"); }));
    EXPECT_TRUE(Driver::WaitFor([&] { return has(R"("name":"tolvy:updater:update-ready")"); }));
    // Close from the page: the window goes and later actions are ignored.
    ASSERT_TRUE(page->PostPageMessage("tolvy:event:emit:tolvy:updater:user:cancel"));
    EXPECT_TRUE(Driver::WaitFor([&] { return app->Window.GetAll().empty(); }));
    std::filesystem::remove_all(std::filesystem::path(app->Updater.DownloadedPath()).parent_path());
  });
}

TEST(UpdaterWindowScenario, AMainThreadCheckWhileAWorkerOpensTheWindowDoesNotHang) {
  App* app = New({.Logger = base::slog::DiscardLogger()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    ASSERT_FALSE(app->Updater.Init({.CurrentVersion = "1.0", .Providers = {offering()}}));
    std::atomic<bool> workerDone{false};
    std::atomic<int> mainChecks{0};
    for (int round = 0; round < 5; ++round) {
      workerDone = false;
      InvokeSync([&] {
        base::Go([&] {
          (void)app->Updater.CheckAndInstall(base::Background());
          workerDone = true;
        });
        // The worker may be opening its window (waiting for this thread) right now.
        (void)app->Updater.Check(base::Background());
        ++mainChecks;
      });
      ASSERT_TRUE(Driver::WaitFor([&] { return workerDone.load(); }));
    }
    EXPECT_EQ(mainChecks.load(), 5);
    std::filesystem::remove_all(std::filesystem::path(app->Updater.DownloadedPath()).parent_path());
  });
}

// Records the helper command and never spawns it.
class recordedCommand final : public updater::detachedCommand {
 public:
  base::Error Start() override { return nullptr; }
  bool Running() override { return false; }
};

TEST(UpdaterWindowScenario, RestartOnTheMainThreadAndOnAWorkerAsksToQuit) {
  std::atomic<int> quitAsked{0};
  App* app = New({.Logger = base::slog::DiscardLogger(), .ShouldQuit = [&] {
                    ++quitAsked;
                    return false;  // the test keeps running
                  }});
  auto platform = RecordingPlatform::Install(*app);
  // The application lives in a folder of the test's own: the update is staged, and the install's record
  // written, beside it.
  std::string apps = "/tmp/tolvy-restart-XXXXXX";
  ASSERT_NE(::mkdtemp(apps.data()), nullptr);
  updater::selfExecutable = [apps]() -> base::Result<std::string> { return apps + "/Demo.app/Contents/MacOS/Demo"; };
  std::atomic<int> started{0};
  updater::newDetachedCommand = [&](const std::string&) {
    ++started;
    return std::make_shared<recordedCommand>();
  };
  RunAppWith(app, [&] {
    ASSERT_FALSE(app->Updater.Init({.CurrentVersion = "1.0", .Providers = {offering()}, .Window = updater::NoWindow()}));
    ASSERT_FALSE(app->Updater.CheckAndInstall(base::Background()));
    EXPECT_FALSE(InvokeSyncWithError([&] { return app->Updater.Restart(base::Background()); }));
    EXPECT_EQ(quitAsked.load(), 1);
    EXPECT_FALSE(app->Updater.Restart(base::Background()));
    EXPECT_EQ(quitAsked.load(), 2);
    EXPECT_EQ(started.load(), 2);
    EXPECT_TRUE(std::filesystem::exists(apps + "/.Demo.app.tolvy-update"));
  });
  std::filesystem::remove_all(apps);
}

}  // namespace
}  // namespace tolvy::application
