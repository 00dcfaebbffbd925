// Reporting through the application: handlers, the default logger, fatal errors and panics.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using toolkit::Driver;

TEST(LoggingScenario, HandlersReplaceTheLogAndNothingIsWritten) {
  std::vector<std::string> warnings;
  std::vector<base::Error> errors;
  // Level 4 keeps start-up records off standard error, so the empty capture below shows that the
  // handlers replaced the log.
  App* app = New({
      .LogLevel = 4,  // no start-up records on standard error
      .WarningHandler = [&](const std::string& w) { warnings.push_back(w); },
      .ErrorHandler = [&](const base::Error& e) { errors.push_back(e); },
  });
  base::Error cause = base::NewError("disk full");
  ::testing::internal::CaptureStderr();
  app->warning("low on %s", "space");
  // %w wraps the cause, so base::Is finds "disk full" inside the error the handler receives.
  app->error("save failed: %w", cause);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(warnings, std::vector<std::string>{"low on space"});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Message(), "save failed: disk full");
  EXPECT_TRUE(base::Is(errors[0], cause));
}

TEST(LoggingScenario, TheDefaultLoggerDropsRecordsBelowItsLevel) {
  // At level 4 info is dropped, while warnings and errors are written with WRN and ERR prefixes.
  App* app = New({.LogLevel = 4});
  ::testing::internal::CaptureStderr();
  app->info("not written");
  app->warning("careful");
  app->error("broken");
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("not written"), std::string::npos);
  EXPECT_NE(out.find("WRN careful"), std::string::npos) << out;
  EXPECT_NE(out.find("ERR broken"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // standard error is not a terminal here
}

// noinline keeps this frame in the stack, so the trace can begin with its name.
[[gnu::noinline]] void panicsWithBoom() { base::Panic("boom"); }

TEST(LoggingScenario, APanicInAnInvokeReachesThePanicHandlerWithItsStack) {
  std::atomic<bool> handled{false};
  PanicDetails got;
  App* app = New({.PanicHandler = [&](const PanicDetails& d) {
    got = d;
    handled = true;
  }});
  std::thread worker([] {
    InvokeAsync([] { panicsWithBoom(); });
  });
  // This thread stops the loop once the handler has run, so Run returns and the panic details can
  // be checked afterwards.
  std::thread os([&] {
    EXPECT_TRUE(Driver::WaitFor([&] { return handled.load(); }));
    Driver::StopLoop();
  });
  const auto before = std::chrono::system_clock::now();
  app->Run();
  worker.join();
  os.join();
  EXPECT_EQ(got.Error.Message(), "boom");
  EXPECT_EQ(got.StackTrace.rfind("tolvy::application::(anonymous namespace)::panicsWithBoom()", 0), 0u)
      << got.StackTrace;
  size_t frames = 0;
  // Each "\n\tat " marks one frame's location, and the count must fall between 1 and 32.
  for (size_t at = got.StackTrace.find("\n\tat "); at != std::string::npos;
       at = got.StackTrace.find("\n\tat ", at + 1)) {
    ++frames;
  }
  EXPECT_GE(frames, 1u);
  EXPECT_LE(frames, 32u);
  EXPECT_GE(got.Time, before);
}

TEST(LoggingScenarioDeathTest, WithoutAPanicHandlerAPanicIsFatal) {
  EXPECT_EXIT(
      {
        New({});
        std::thread([] { InvokeAsync([] { panicsWithBoom(); }); }).detach();
        toolkit::RunMain();
      },
      ::testing::ExitedWithCode(1), "FATAL.*panic error: boom\n.*panicsWithBoom");
}

// Each ruled line of the banner is 72 characters wide: 32 stars, " FATAL " (7), then 33 stars.
TEST(LoggingScenarioDeathTest, AFatalErrorBeforeAnyApplicationGoesToStandardOutput) {
  // A death test reads standard error only: standard output is moved there, and what the process writes to
  // standard error is dropped, so that only the text on standard output can match.
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDERR_FILENO);
        Fatal("no application: %d", 7);
      },
      ::testing::ExitedWithCode(1),
      "\n\n\\*{32} FATAL \\*{33}\n"
      "\\*      There has been a catastrophic failure in your application\\.      \\*\n"
      "\\* Please report this error at the Tolvy issue tracker {18}\\*\n"
      "\\*{28} Error Details \\*{29}\n"
      "no application: 7\n"
      "\\*{72}\n\n");
}

}  // namespace
}  // namespace tolvy::application
