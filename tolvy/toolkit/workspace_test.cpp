#include "tolvy/toolkit/workspace.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::toolkit {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

TEST(WorkspaceTest, InvocationsAnswerAsScripted) {
  Driver::ResetOpen();
  // The headless face opens through the model, which the Driver scripts.
  ModelWorkspace& ws = ModelWorkspace::Instance();
  ASSERT_EQ(&Workspace::Shared(), &ws);

  auto ended = ws.Open({"open", "x"});  // by default the tool ends at once with status 0
  ASSERT_TRUE(ended.Ok());
  EXPECT_TRUE(ended.Value()->Ended());
  EXPECT_EQ(ended.Value()->Wait().status, 0);

  Driver::ScriptOpen({.kind = OpenAnswer::Kind::Ends, .status = 3});
  EXPECT_EQ(ws.Open({"open", "y"}).Value()->Wait().status, 3);

  Driver::ScriptOpen({.kind = OpenAnswer::Kind::FailsToStart, .startError = "no such tool"});
  auto failed = ws.Open({"open", "z"});
  ASSERT_FALSE(failed.Ok());
  EXPECT_EQ(failed.Err().Message(), "no such tool");

  Driver::ScriptOpen({.kind = OpenAnswer::Kind::RunsUntilEnded});
  auto running = ws.Open({"open", "-R", "w"}).Value();
  EXPECT_EQ(running->WaitUntil(std::chrono::steady_clock::now() + 1ms), std::nullopt);
  std::thread ender([] { Driver::EndOpen(2, 7); });
  EXPECT_EQ(running->Wait().status, 7);
  ender.join();
  running->Kill();  // too late: it has ended
  EXPECT_FALSE(running->Killed());

  auto killed = ws.Open({"open", "v"}).Value();
  killed->Kill();
  EXPECT_TRUE(killed->Wait().killed);

  EXPECT_EQ(Driver::OpenInvocations(),
            (std::vector<Args>{{"open", "x"}, {"open", "y"}, {"open", "z"}, {"open", "-R", "w"}, {"open", "v"}}));
  EXPECT_EQ(ws.Started().size(), 4u);

  // Forgetting the invocations ends those still running, so nothing waits for them for ever.
  auto left = ws.Open({"open", "u"}).Value();
  Driver::ResetOpen();
  EXPECT_TRUE(left->Killed());
  EXPECT_TRUE(Driver::OpenInvocations().empty());
}

}  // namespace
}  // namespace tolvy::toolkit
