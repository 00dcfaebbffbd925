// Quitting a running application: the ShouldQuit question and the one-time clean-up in its fixed order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/application/app/quit.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

namespace base = tolvy::base;

std::mutex orderLock;
std::vector<std::string> order;

void record(std::string entry) {
  std::lock_guard lock(orderLock);
  order.push_back(std::move(entry));
}

std::vector<std::string> recorded() {
  std::lock_guard lock(orderLock);
  return order;
}

class Stopping {
 public:
  explicit Stopping(std::string name) : name_(std::move(name)) {}
  std::string ServiceName() const { return name_; }
  base::Error ServiceShutdown() {
    record("stop " + name_);
    return nullptr;
  }

 private:
  std::string name_;
};
TOLVY_SERVICE(Stopping);

}  // namespace

namespace tolvy::application {
namespace {

using toolkit::Driver;

// Asked on the main thread, which answers once its loop runs.
bool loopRunning() {
  return Driver::OnMain([] { return toolkit::Application::Shared().IsRunning(); });
}

TEST(QuitScenario, QuitBeforeRunDoesNothing) {
  std::atomic<int> asked{0};
  App* app = New({.OnShutdown = [] { record("shutdown task"); }, .ShouldQuit = [&] {
                    ++asked;
                    return true;
                  }});
  app->Quit();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(recorded().empty());
  EXPECT_FALSE(app->Context().Done());
}

TEST(QuitScenarioDeathTest, ARefusedQuitKeepsRunningAndAGrantedOneCleansUpOnceInOrder) {
  EXPECT_EXIT(
      {
        static std::atomic<int> asked{0};
        App* app = New({
            .Services = {NewService(std::make_shared<Stopping>("A")), NewService(std::make_shared<Stopping>("B"))},
            .PanicHandler = [](const PanicDetails& d) { record("panic " + d.Error.Message()); },
            .OnShutdown = [] { record("option"); },
            .PostShutdown =
                [] {
                  record("post");
                  std::string line = "clean-up:";
                  for (const auto& entry : recorded()) line += " " + entry + ";";
                  std::fprintf(stderr, "%s\n", line.c_str());
                },
            .ShouldQuit = [] { return ++asked >= 2; },
        });
        app->OnShutdown([app] {
          record(app->Context().Done() ? "later cancelled" : "later live");
          // Registered while clean-up runs: runs at once, here on the main thread.
          app->OnShutdown([] { record("during"); });
          // A second clean-up request while one runs does nothing.
          cleanup();
          record("after");
        });
        app->OnShutdown([] { throw std::runtime_error("boom"); });
        app->OnShutdown([] { record("last task"); });
        std::thread([app] {
          EXPECT_TRUE(loopRunning());
          app->Quit();
          // Refused: nothing ran, the application runs on.
          EXPECT_EQ(asked, 1);
          EXPECT_TRUE(recorded().empty());
          EXPECT_FALSE(app->Context().Done());
          EXPECT_TRUE(loopRunning());
          // Granted: the clean-up lets this caller go as it starts (a service's shutdown may be joining this
          // very thread) and ends the process on the main thread.
          app->Quit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0),
      "clean-up: option; later cancelled; during; after; panic boom; last task; stop B; stop A; post;");
}

TEST(QuitScenarioDeathTest, TheSystemsQuitRunsTheSameCleanUp) {
  EXPECT_EXIT(
      {
        App* app = New({.PostShutdown = [] { std::fprintf(stderr, "post shutdown ran\n"); }});
        std::thread([] {
          EXPECT_TRUE(loopRunning());
          Driver::RequestQuit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "post shutdown ran");
}

// Code that reacts to the application context's cancellation may register a shutdown task: clean-up must
// not hold its lock while it cancels the context.
TEST(QuitScenarioDeathTest, AReactionToTheContextsCancellationMayRegisterAShutdownTask) {
  EXPECT_EXIT(
      {
        static std::atomic<bool> cleanedUp{false};
        App* app = New({.PostShutdown = [] {
          cleanedUp = true;
          std::fprintf(stderr, "%s\n", recorded().empty() ? "no late task" : recorded().front().c_str());
        }});
        // Leaked: it must outlive the cancellation, which happens as the process ends.
        new std::stop_callback(app->Context().Token(), [app] { app->OnShutdown([] { record("late task ran"); }); });
        std::thread([] {
          EXPECT_TRUE(loopRunning());
          Driver::RequestQuit();
        }).detach();
        std::thread([] {
          // A clean-up that hangs never reaches PostShutdown, whose process end would come first.
          if (!Driver::WaitFor([] { return cleanedUp.load(); })) {
            std::fprintf(stderr, "clean-up hung\n");
            std::_Exit(4);
          }
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "late task ran");
}

TEST(QuitScenarioDeathTest, CleanUpDropsTheWindowTable) {
  EXPECT_EXIT(
      {
        static App* app = nullptr;
        app = New({.PostShutdown = [] {
          std::fprintf(stderr, "windows left %zu\n", app->Window.GetAll().size());
        }});
        static auto platform = tests::RecordingPlatform::Install(*app);
        for (const char* name : {"one", "two"}) app->Window.NewWithOptions({.Name = name});
        std::thread([] {
          toolkit::Driver::WaitFor([] { return platform->For(1) && platform->For(2); });
          std::fprintf(stderr, "windows before %zu\n", app->Window.GetAll().size());
          app->Quit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "windows before 2\n(.|\n)*windows left 0");
}

}  // namespace
}  // namespace tolvy::application
