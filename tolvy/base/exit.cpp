#include "tolvy/base/exit.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <vector>

namespace tolvy::base {
namespace {

struct Drains {
  std::mutex mu;
  std::vector<std::function<void()>> fns;
};

Drains& drains() {
  static auto* d = new Drains;  // never destroyed: Exit may run while other threads use it
  return *d;
}

}  // namespace

void AddExitDrain(std::function<void()> drain) {
  auto& d = drains();
  std::lock_guard lock(d.mu);
  d.fns.push_back(std::move(drain));
}

void Exit(int code) {
  std::vector<std::function<void()>> fns;
  {
    auto& d = drains();
    std::lock_guard lock(d.mu);
    fns = d.fns;
  }
  for (auto& fn : fns) {
    try {
      fn();
    } catch (...) {
      // A failing drain must not keep the process alive.
    }
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace tolvy::base
