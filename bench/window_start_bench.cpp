// Start to first frame: from the start of the window example's process until its window shows its page,
// against the bare engine (a web view in a bare GtkWindow, showing the same page) in the same run, with
// each process's resident memory at that moment. Both are watched the same way: the picture tool waits
// for the window to show more than one colour. Needs a display (scripts/test.sh or Xvfb gives one).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/baseline.hpp"

extern char** environ;

namespace {

pid_t start(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

int wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Resident memory of the process in KiB, 0 when it is gone.
double residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
  }
  return 0;
}

// Seconds from the start of the program to the first frame of its window titled title, over n starts;
// adds the program's memory at that moment to kib.
double firstFrames(int n, const std::vector<std::string>& program, const std::string& title, double& kib) {
  double seconds = 0;
  for (int i = 0; i < n; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = start(program);
    const pid_t shot = start({WINDOW_SHOT, title, "/dev/null", "30"});
    const int status = wait(shot);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kib += residentKiB(pid);
    ::kill(pid, SIGKILL);
    wait(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  }
  return seconds;
}

void BM_WindowExampleFirstFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  double exampleKiB = 0;
  double bareKiB = 0;
  int starts = 0;
  const std::vector<std::string> example{WINDOW_EXAMPLE};
  const std::vector<std::string> bare{BARE_WINDOW, "Bare Engine", EXAMPLE_PAGE};
  tolvy::bench::RunAgainstBaselines(
      state, 1,
      [&](int n) {
        starts += n;
        return firstFrames(n, example, "Tolvy Window Example", exampleKiB);
      },
      {{"bare_engine", [&](int n) { return firstFrames(n, bare, "Bare Engine", bareKiB); }}});
  if (starts == 0) return;
  state.counters["example_rss_kib"] = exampleKiB / starts;
  state.counters["bare_engine_rss_kib"] = bareKiB / starts;
}
BENCHMARK(BM_WindowExampleFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
