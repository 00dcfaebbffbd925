// The native side of Command: starting "open" and waiting for it. Here the toolkit's workspace plays the
// tool.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/base/result.hpp"

namespace tolvy::internal::browser::native {

struct process;

struct exitState {
  int status = 0;
  bool killed = false;
};

base::Result<std::shared_ptr<process>> start(std::vector<std::string> argv);
exitState wait(process& p);
std::optional<exitState> waitUntil(process& p, std::chrono::steady_clock::time_point deadline);
void kill(process& p);

}  // namespace tolvy::internal::browser::native
