// Opening URLs and files in their default applications through App::Browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::TextLog;
using toolkit::Driver;
using toolkit::OpenAnswer;
using Args = std::vector<std::string>;

// Scripts the outcome of the open tool through the Driver and checks what App::Browser returns and
// logs. An open that starts but later exits with status 1 still makes OpenURL return no error; the
// bad end arrives afterwards as a warning, so the test waits for the log.
TEST(BrowserScenario, OpenURLReturnsOnceStartedAndWarnsOfABadEnd) {
  TextLog* log = TextLog::Make();
  App* app = New({.WarningHandler = log->WarningHandler()});
  Driver::ScriptOpen({.kind = OpenAnswer::Kind::Ends, .status = 1});
  EXPECT_FALSE(app->Browser.OpenURL("https://a.example/x"));
  EXPECT_EQ(Driver::OpenInvocations(), (std::vector<Args>{{"open", "https://a.example/x"}}));
  ASSERT_TRUE(Driver::WaitFor([&] { return log->Size() > 0; }));
  EXPECT_EQ(log->Texts(), (std::vector<std::string>{"open \"https://a.example/x\" exited with status 1"}));

  Driver::ScriptOpen({.kind = OpenAnswer::Kind::FailsToStart, .startError = "no open tool"});
  base::Error err = app->Browser.OpenFile("/tmp/a.pdf");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "no open tool");
  // A target starting with a dash is refused, and the unchanged invocation list shows that the
  // tool was never run for it.
  ASSERT_TRUE(app->Browser.OpenURL("--help"));
  EXPECT_EQ(Driver::OpenInvocations(), (std::vector<Args>{{"open", "https://a.example/x"}, {"open", "/tmp/a.pdf"}}));
}

}  // namespace
}  // namespace tolvy::application
