/*
 * Runs real system programs through the process API to check argument passing without a shell,
 * feeding input while reading output, working directory, environment, exit status and start
 * errors, descriptor inheritance, signals, deadlines, cleanup of abandoned children and detached
 * sessions. Results are read from the child's own output or from /proc.
 */
#include "tolvy/base/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

namespace tolvy::base::process {
namespace {

using namespace std::chrono_literals;

// Whether pid names no process at all: not running and not left as a zombie.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ProcessTest, ArgumentsGoThroughUnchangedWithoutAShell) {
  // A shell would expand $HOME, split at ";" and glob "*"; here printf must receive each argument
  // verbatim.
  auto out = process::Run({.Args = {"printf", "%s|%s|%s", "a b", "$HOME;echo x", "*"}});
  ASSERT_TRUE(out.Ok()) << out.Err().Message();
  EXPECT_TRUE(out->Status.Success());
  EXPECT_EQ(out->Stdout, "a b|$HOME;echo x|*");
}

TEST(ProcessTest, InputIsFedWhileOutputIsReadSoLargeStreamsDoNotDeadlock) {
  std::string input(1 << 20, 'x');
  // The 1 MiB input is far larger than a pipe buffer, so cat only finishes if input is written
  // while its output is read.
  for (size_t i = 0; i < input.size(); i += 4096) input[i] = '\n';
  auto out = process::Run({.Args = {"cat"}, .Stdin = input}, 20s);
  ASSERT_TRUE(out.Ok()) << out.Err().Message();
  EXPECT_EQ(out->Stdout, input);

  // head writes 100000 bytes but only 1000 are kept, and it still exits successfully because the
  // rest is read and dropped.
  auto capped = process::Run({.Args = {"head", "-c", "100000", "/dev/zero"}, .OutputLimit = 1000});
  ASSERT_TRUE(capped.Ok());
  EXPECT_TRUE(capped->Status.Success());
  EXPECT_EQ(capped->Stdout.size(), 1000u);
}

TEST(ProcessTest, DirectoryEnvironmentAndStatus) {
  auto pwd = process::Run({.Args = {"pwd"}, .Dir = "/usr/bin"});
  ASSERT_TRUE(pwd.Ok());
  EXPECT_EQ(pwd->Stdout, "/usr/bin\n");

  // env prints exactly the one entry given, so nothing of the parent's environment reached it.
  auto env = process::Run({.Args = {"/usr/bin/env"}, .Env = std::vector<std::string>{"ONLY=1"}});
  ASSERT_TRUE(env.Ok());
  EXPECT_EQ(env->Stdout, "ONLY=1\n");

  auto failing = process::Run({.Args = {"ls", "/no/such/dir"}});
  ASSERT_TRUE(failing.Ok());
  EXPECT_TRUE(failing->Status.Exited);
  // GNU ls reports a command-line argument it cannot access with exit status 2.
  EXPECT_EQ(failing->Status.ExitCode, 2);
  EXPECT_FALSE(failing->Stderr.empty());
  EXPECT_EQ(failing->Status.String(), "exit status 2");

  auto missing = process::Run({.Args = {"no-such-program-tolvy"}});
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.Err().Message().find("no-such-program-tolvy"), std::string::npos);
  // A missing working directory fails the start itself rather than giving a failed exit status.
  EXPECT_FALSE(process::Run({.Args = {"pwd"}, .Dir = "/no/such/dir"}).Ok());
}

TEST(ProcessTest, OnlyTheStandardStreamsAreInherited) {
  // Apart from its standard streams, the child may hold only descriptors that the parent left inheritable
  // itself; the parent's ends of the capture pipes are close-on-exec and must not show up.
  auto out = process::Run({.Args = {"ls", "-l", "/proc/self/fd/"}});
  ASSERT_TRUE(out.Ok());
  std::istringstream lines(out->Stdout);
  int pipes = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos || line.find("pipe:", arrow) == std::string::npos) continue;
    // The descriptor number is the word just before the arrow.
    const size_t start = line.rfind(' ', arrow - 1) + 1;
    const int fd = std::stoi(line.substr(start, arrow - start));
    // Pipes on 0 to 2 can only be the captured stdout and stderr, since stdin is /dev/null, so
    // exactly two are expected.
    if (fd <= 2) {
      ++pipes;
      continue;
    }
    // The same number is looked up in this process: any other pipe is acceptable only if the
    // parent holds it without close-on-exec.
    const int flags = ::fcntl(fd, F_GETFD);
    EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) == 0) << "leaked: " << line;
  }
  EXPECT_EQ(pipes, 2) << out->Stdout;
}

TEST(ProcessTest, SignalsDeadlinesAndAbandonedChildrenEndTheChild) {
  auto child = Child::Start({.Args = {"sleep", "30"}});
  ASSERT_TRUE(child.Ok());
  // Success is a null Error, which tests false.
  ASSERT_FALSE((*child)->Signal(SIGTERM));
  auto status = (*child)->Wait(10s);
  ASSERT_TRUE(status.Ok());
  EXPECT_FALSE(status->Exited);
  EXPECT_EQ(status->Signal, SIGTERM);
  EXPECT_TRUE((*child)->Signal(SIGTERM)) << "a reaped child takes no signal";

  auto slow = Child::Start({.Args = {"sleep", "30"}});
  ASSERT_TRUE(slow.Ok());
  const pid_t slowPid = (*slow)->Pid();
  // A 100 ms deadline against a 30 s sleep forces the kill path.
  auto late = (*slow)->Wait(100ms);
  ASSERT_FALSE(late.Ok());
  EXPECT_EQ(late.Err(), ErrDeadline());
  // gone requires ESRCH, so a zombie would fail it: the deadline path must have reaped as well as
  // killed.
  EXPECT_TRUE(gone(slowPid));

  pid_t abandoned = 0;
  {
    // Capture gives the destructor an open pipe to close as well as a running child to kill and
    // reap.
    auto left = Child::Start({.Args = {"sleep", "30"}, .Stdout = Stream::Capture});
    ASSERT_TRUE(left.Ok());
    abandoned = (*left)->Pid();
  }
  EXPECT_TRUE(gone(abandoned));
}

TEST(ProcessTest, DetachedChildRunsInItsOwnSessionWithNothingButNullStreams) {
  // An inheritable descriptor of ours must not reach the detached child.
  const int leak = ::open("/dev/null", O_RDONLY);
  // This descriptor is inheritable, so only the closefrom action keeps it out of the detached
  // child.
  ASSERT_GE(leak, 3);
  auto pid = StartDetached({.Args = {"sleep", "30"}});
  ::close(leak);
  ASSERT_TRUE(pid.Ok()) << pid.Err().Message();
  // The spawn returns once the program is exec'd, but its loader may still hold a library open for a moment;
  // a descriptor leaked to it would stay, so wait for the set to settle and compare that.
  const std::vector<std::string> expected{"0>/dev/null", "1>/dev/null", "2>/dev/null"};
  std::vector<std::string> fds;
  // Rereads /proc until the set matches or 10 s pass; entries whose link cannot be read are
  // skipped.
  for (auto until = std::chrono::steady_clock::now() + 10s;;) {
    fds.clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(*pid) + "/fd", ec)) {
      const auto target = std::filesystem::read_symlink(entry.path(), ec);
      if (!ec) fds.push_back(entry.path().filename().string() + ">" + target.string());
    }
    std::sort(fds.begin(), fds.end());
    if (fds == expected || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(fds, expected);
  // A session leader's session ID equals its pid, which the setsid flag makes it.
  EXPECT_EQ(::getsid(*pid), *pid);
  // Still running, so ReapIfEnded must report false and leave it unreaped.
  EXPECT_FALSE(ReapIfEnded(*pid));
  ::kill(*pid, SIGKILL);
  pid_t reaped = 0;
  // The test reaps the child itself, so the next ReapIfEnded sees a pid that is no longer its
  // child.
  while ((reaped = ::waitpid(*pid, nullptr, 0)) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(reaped, *pid);
  EXPECT_TRUE(ReapIfEnded(*pid)) << "not our child any more";

  auto missing = StartDetached({.Args = {"/nonexistent/no-such-program"}});
  ASSERT_FALSE(missing.Ok());
  // The start error must carry the exec failure's own text, not a later exit status.
  EXPECT_NE(missing.Err().Message().find("No such file"), std::string::npos) << missing.Err().Message();
  char plain[] = "/tmp/tolvy-not-executable-XXXXXX";
  // mkstemp creates the file with mode 0600, so it exists but cannot be executed and the exec
  // fails with EACCES.
  const int plainFd = ::mkstemp(plain);
  ASSERT_GE(plainFd, 0);
  ::close(plainFd);
  auto notExecutable = StartDetached({.Args = {plain}});
  ::unlink(plain);
  ASSERT_FALSE(notExecutable.Ok());
  EXPECT_NE(notExecutable.Err().Message().find("Permission denied"), std::string::npos)
      << notExecutable.Err().Message();
}

}  // namespace
}  // namespace tolvy::base::process
