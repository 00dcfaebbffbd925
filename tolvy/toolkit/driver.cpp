#include "tolvy/toolkit/driver.hpp"

#include <atomic>
#include <memory>
#include <thread>

#include "tolvy/toolkit/application.hpp"

namespace tolvy::toolkit {

void Driver::RequestQuit() {
  PostToMain([] { Application::Shared().Terminate(); });
}

void Driver::StopLoop() { Application::Shared().Stop(); }

bool Driver::WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  auto pause = std::chrono::microseconds(50);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  return true;
}

bool Driver::MainThreadBlocked(std::chrono::milliseconds probe) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  PostToMain([ran] { ran->store(true); });
  return !WaitFor([&] { return ran->load(); }, probe);
}

}  // namespace tolvy::toolkit
