// Signals: New prepares a handler record and nothing starts it, so interrupt and termination end a running
// application at once, without clean-up.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/scenarios/real_process.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/signal/signal.hpp"

namespace tolvy::application {
namespace {

TEST(SignalScenario, InterruptAndTerminationEndARunningApplicationWithoutCleanUp) {
  const std::string dir = tests::makeTestDir();
  // The loop starts a fresh application for each signal, each with its own output file named by
  // the signal number, so one run's lines never mix with the other's.
  for (int sig : {SIGINT, SIGTERM}) {
    auto app = tests::testApp::Start(base::Sprintf("%s/%d.out", dir, sig), {}, {base::Sprintf("TOLVY_TOOLKIT_TMPDIR=%s", dir)});
    // The signal is sent only after "ready" is printed, so it reaches an application that is
    // already running rather than one still starting.
    ASSERT_TRUE(app->WaitFor("ready"));
    ASSERT_FALSE(app->Process().Signal(sig));
    auto status = app->Wait();
    ASSERT_TRUE(status.Ok());
    // A death by signal shows up as Exited false with Signal set to that signal.
    EXPECT_FALSE(status->Exited);
    EXPECT_EQ(status->Signal, sig);
    // Neither shutdown hook ran and no quit message appeared, so nothing caught the signal.
    EXPECT_TRUE(app->With("shutdown").empty());
    EXPECT_TRUE(app->With("post-shutdown").empty());
    EXPECT_EQ(app->Output().find("Quitting"), std::string::npos) << app->Output();
  }
}

TEST(SignalScenario, NewPreparesAHandlerRecordThatQuitsTheApplication) {
  App* app = New({});
  const auto& handler = app->platformSignalHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->Logger, app->Logger);
  EXPECT_EQ(handler->ExitMessage(SIGINT), "Quitting application...");
  EXPECT_EQ(handler->MaxSignal, 3);
  EXPECT_TRUE(handler->cleanup);
}

TEST(SignalScenario, DisableDefaultSignalHandlerLeavesNoRecord) {
  App* app = New({.DisableDefaultSignalHandler = true});
  // With the option set, no record is built, so the accessor returns null.
  EXPECT_EQ(app->platformSignalHandler(), nullptr);
}

}  // namespace
}  // namespace tolvy::application
