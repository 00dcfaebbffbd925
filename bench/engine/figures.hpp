// The native half of the engine benchmark, shared by the bare engine's program and the application's: it
// keeps the time at which each of the page's calls arrived, turns those times into the figures, and prints
// them as one line for the runner. Standard library only, so the bare program stays free of the product.
//
// Every figure is taken on the native side from arrival times: in a phase where the page makes one call at
// a time, the time between two arrivals is one whole round trip (page, engine, handler, answer, page); in
// the phase with 64 in flight, arrivals come at the rate answers do.
#pragma once

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tolvy::bench::engine {

// CLOCK_MONOTONIC in nanoseconds: the runner stamps a child's start with it (TOLVY_BENCH_T0_NS).
inline int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline int64_t StatusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtoll(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

// The CPU time a process's main thread has run, in ns (its scheduler statistics), or -1.
inline int64_t MainThreadCpuNs(int pid = getpid()) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  return in >> ns ? ns : -1;
}

// The CPU time the main threads of this process's web processes have run, in ns, or -1 when it has none. A
// web process is a descendant (the engine starts it through its sandbox) named after the engine's program.
inline int64_t WebProcessesMainCpuNs() {
  std::map<int, std::pair<int, std::string>> processes;  // pid: parent, name
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    const int parent = std::atoi(stat.c_str() + close + 4);  // after ") S "
    processes[std::atoi(name.c_str())] = {parent, stat.substr(open + 1, close - open - 1)};
  }
  const int self = getpid();
  int64_t total = -1;
  for (const auto& [pid, process] : processes) {
    const auto& [parent, comm] = process;
    if (comm.rfind("WebKitWebProces", 0) != 0) continue;
    int up = parent;
    for (int depth = 0; up > 1 && up != self && depth < 16; ++depth) {
      auto it = processes.find(up);
      up = it != processes.end() ? it->second.first : 0;
    }
    if (up != self) continue;
    if (const int64_t ns = MainThreadCpuNs(pid); ns >= 0) total = std::max<int64_t>(total, 0) + ns;
  }
  return total;
}

// The CPU time of the whole process, all its threads, in ns.
inline int64_t ProcessCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class Arrivals {
 public:
  // Called by every page call as it arrives, from any thread.
  void Arrive(const std::string& phase) {
    const int64_t now = MonotonicNs();
    bool first;
    {
      std::lock_guard lock(mu_);
      std::vector<int64_t>& times = times_[phase];
      first = times.empty();
      times.push_back(now);
    }
    // The CPU the UI process and the web process spend on the calls in flight: taken when the first of them
    // arrives and when the phase after it begins, outside the lock (it reads /proc), so that the calls
    // arriving meanwhile are not held up.
    if (first && (phase == "Burst" || phase == "Echo")) {
      const Cpu cpu{MainThreadCpuNs(), ProcessCpuNs(), WebProcessesMainCpuNs()};
      std::lock_guard lock(mu_);
      cpu_[phase] = cpu;
    }
  }

  // A figure of the process's own beside the arrivals (as "name":value in the report), from any thread.
  void Note(const std::string& name, double value) {
    std::lock_guard lock(mu_);
    notes_[name] = value;
  }

  // The line the runner reads: start to ready, sequential p50, calls per second in flight and the CPU per
  // call among them (the UI process's main thread and all its threads, the web process's main thread), echo
  // p50, the process's memory now, and the noted figures.
  std::string Report() {
    std::lock_guard lock(mu_);
    const char* t0 = std::getenv("TOLVY_BENCH_T0_NS");
    const auto& ready = times_["Ready"];
    const double readyMs = t0 != nullptr && !ready.empty() ? (ready.front() - std::strtoll(t0, nullptr, 10)) / 1e6 : -1;
    double mainCpuUs = -1, processCpuUs = -1, webCpuUs = -1;
    if (cpu_.contains("Burst") && cpu_.contains("Echo") && times_["Burst"].size() > 1) {
      const Cpu& from = cpu_["Burst"];
      const Cpu& to = cpu_["Echo"];
      const double calls = static_cast<double>(times_["Burst"].size());
      // Microseconds per call between two readings, or -1 when either could not be taken.
      auto perCall = [&](int64_t a, int64_t b) { return a >= 0 && b >= 0 ? (b - a) / 1e3 / calls : -1.0; };
      mainCpuUs = perCall(from.main, to.main);
      processCpuUs = perCall(from.process, to.process);
      webCpuUs = perCall(from.web, to.web);
    }
    char line[640];
    std::snprintf(line, sizeof line,
                  "engine-bench {\"ready_ms\":%.3f,\"seq_p50_us\":%.3f,\"seq_calls\":%zu,\"burst_calls_per_s\":%.1f,"
                  "\"burst_calls\":%zu,\"burst_main_cpu_us\":%.2f,\"burst_cpu_us\":%.2f,\"burst_web_main_cpu_us\":%.2f,"
                  "\"echo_p50_ms\":%.3f,\"echo_calls\":%zu,\"rss_kib\":%lld,\"hwm_kib\":%lld",
                  readyMs, medianGap(times_["Seq"]) / 1e3, times_["Seq"].size(), rate(times_["Burst"]),
                  times_["Burst"].size(), mainCpuUs, processCpuUs, webCpuUs, medianGap(times_["Echo"]) / 1e6,
                  times_["Echo"].size(), static_cast<long long>(StatusKiB("VmRSS")),
                  static_cast<long long>(StatusKiB("VmHWM")));
    std::string out = line;
    for (const auto& [name, value] : notes_) {
      char field[96];
      std::snprintf(field, sizeof field, ",\"%s\":%.3f", name.c_str(), value);
      out += field;
    }
    return out + "}\n";
  }

 private:
  // The median time between consecutive arrivals, in ns.
  static double medianGap(const std::vector<int64_t>& times) {
    if (times.size() < 2) return -1;
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return static_cast<double>(gaps[gaps.size() / 2]);
  }

  // Arrivals per second once the first volley (sent all at once) is in.
  static double rate(const std::vector<int64_t>& times) {
    constexpr size_t kVolley = 64;
    if (times.size() < kVolley + 2) return -1;
    return static_cast<double>(times.size() - 1 - kVolley) / ((times.back() - times[kVolley]) / 1e9);
  }

  std::mutex mu_;
  std::map<std::string, std::vector<int64_t>> times_;
  struct Cpu {
    int64_t main, process, web;
  };
  std::map<std::string, Cpu> cpu_;
  std::map<std::string, double> notes_;
};

}  // namespace tolvy::bench::engine
