// What the kernel says of this process: a numeric line of /proc/self/status.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace tolvy::tests {

// The value of the line key ("Threads", "VmRSS" in KiB, ...), or 0 when there is none.
inline size_t ProcessStatus(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key + ":")) return std::stoul(line.substr(key.size() + 1));
  }
  return 0;
}

}  // namespace tolvy::tests
