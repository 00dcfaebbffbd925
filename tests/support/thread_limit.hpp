// Lowering the number of threads a process may make, for tests of what happens when the system refuses
// one. Run it in a child process of its own (a death test): the limit and the user it takes stay there.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace tolvy::tests {

// The tasks (threads of every process) of user uid, from /proc.
inline size_t TasksOf(uid_t uid) {
  size_t count = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/status");
    std::string line;
    size_t threads = 0;
    bool mine = false;
    while (std::getline(in, line)) {
      if (line.rfind("Uid:", 0) == 0) mine = std::stoul(line.substr(4)) == uid;
      if (line.rfind("Threads:", 0) == 0) threads = std::stoul(line.substr(8));
    }
    if (mine) count += threads;
  }
  ::closedir(proc);
  return count;
}

// Lets the process's user have spare threads more than it has now. The limit is checked against the
// user's tasks, and not at all for root, so a process of root first becomes the user nobody. False when
// that or the limit cannot be set.
inline bool LowerThreadLimit(size_t spare) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
  const rlim_t limit = TasksOf(::getuid()) + spare;
  const rlimit lowered{limit, limit};
  return ::setrlimit(RLIMIT_NPROC, &lowered) == 0;
}

}  // namespace tolvy::tests
