/*
 * Tests the opener against the toolkit driver, which records each argument vector given to "open"
 * and plays a scripted answer: ending with a status, running until told to end, or failing to
 * start. The fixture resets the driver before and after every test, so scripted answers and
 * recorded invocations do not carry over. Warnings come from the background task that waits for
 * the tool, so the tests wait for them with WaitFor or WaitTasksIdle instead of reading them at
 * once.
 */
#include "tolvy/internal/browser/browser.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tolvy/base/go.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::internal::browser {
namespace {

using toolkit::Driver;
using toolkit::OpenAnswer;
using Args = std::vector<std::string>;

// Collects warnings under a mutex because the callback runs on the waiting task, not on the test
// thread. The returned function captures this, so a Warnings must outlive every task that may
// still call it.
class Warnings {
 public:
  WarningFunc Func() {
    return [this](const std::string& text) {
      std::lock_guard lock(mu_);
      texts_.push_back(text);
    };
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(mu_);
    return texts_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> texts_;
};

class BrowserTest : public testing::Test {
 protected:
  void SetUp() override { Driver::ResetOpen(); }
  void TearDown() override { Driver::ResetOpen(); }
};

TEST_F(BrowserTest, OpenURLStartsTheToolWithTheURLAndReportsABadEndAsAWarning) {
  Warnings warnings;
  Driver::ScriptOpen({.kind = OpenAnswer::Kind::Ends, .status = 1});
  EXPECT_FALSE(OpenURL("https://a.example/x", warnings.Func()));
  EXPECT_EQ(Driver::OpenInvocations(), (std::vector<Args>{{"open", "https://a.example/x"}}));
  // OpenURL has already returned by this point; the warning appears only once the background wait
  // sees status 1.
  ASSERT_TRUE(Driver::WaitFor([&] { return !warnings.Texts().empty(); }));
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{"open \"https://a.example/x\" exited with status 1"}));
}

TEST_F(BrowserTest, ReturnsOnceStartedWhileTheToolRunsOn) {
  Warnings warnings;
  Driver::ScriptOpen({.kind = OpenAnswer::Kind::RunsUntilEnded});
  EXPECT_FALSE(OpenFile("/tmp/report.pdf", warnings.Func()));
  // The first started invocation has not ended yet, which shows that OpenFile returned without
  // waiting for the tool.
  auto running = Driver::StartedOpen(0);
  ASSERT_NE(running, nullptr);
  EXPECT_FALSE(running->Ended());
  EXPECT_EQ(running->Arguments(), (Args{"open", "/tmp/report.pdf"}));
  Driver::EndOpen(0, 0);
  // Waiting until the tasks are idle ensures the wait task has seen the status 0 end, so the empty
  // warning list is a real result.
  ASSERT_TRUE(base::WaitTasksIdle(std::chrono::seconds(10)));
  EXPECT_TRUE(warnings.Texts().empty());
}

TEST_F(BrowserTest, AFailedStartIsReturned) {
  Driver::ScriptOpen({.kind = OpenAnswer::Kind::FailsToStart, .startError = "exec: \"open\": not found"});
  base::Error err = OpenURL("https://a.example/");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "exec: \"open\": not found");
  // The scripted start failure holds for this second call as well, so OpenFile also returns an
  // error.
  EXPECT_TRUE(OpenFile("/x"));
}

TEST_F(BrowserTest, ALeadingDashIsNeverReadAsAnOption) {
  base::Error err = OpenURL("-a Calculator");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "cannot open \"-a Calculator\": it begins with \"-\"");
  // The refused URL never reaches the tool, so the only recorded invocation is the file's, with
  // "./" put in front.
  EXPECT_FALSE(OpenFile("-R"));
  EXPECT_EQ(Driver::OpenInvocations(), (std::vector<Args>{{"open", "./-R"}}));
}

TEST_F(BrowserTest, TheCommandFactoryIsReplaceable) {
  // The default factory is put back right after the call, so later tests see the plain command.
  CommandFactory saved = openCmd;
  openCmd = [](const std::string& target) { return std::make_unique<Command>(Args{"open", "-g", target}); };
  EXPECT_FALSE(OpenURL("https://a.example/"));
  openCmd = saved;
  EXPECT_EQ(Driver::OpenInvocations(), (std::vector<Args>{{"open", "-g", "https://a.example/"}}));
}

}  // namespace
}  // namespace tolvy::internal::browser
