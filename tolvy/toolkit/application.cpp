#include "tolvy/toolkit/application.hpp"

#include <unistd.h>

#include <fstream>

#include "tolvy/base/exit.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::toolkit {

Application& Application::Shared() {
  static auto* app = new Application;  // lives for the process; native state is never torn down
  return *app;
}

void Application::Run() {
  if (!launched_) {
    launched_ = true;
    if (delegate_) delegate_->WillFinishLaunching();
    // Did-finish-launching arrives from inside the loop, as the first thing it does.
    PostToMain([this] {
      if (delegate_) delegate_->DidFinishLaunching();
    });
  }
  running_ = true;
  RunMain();
  running_ = false;
}

void Application::Stop() { StopMain(); }

void Application::Terminate() {
  if (delegate_ && delegate_->ShouldTerminate() == TerminateReply::Cancel) return;
  if (delegate_) delegate_->WillTerminate();
  base::Exit(0);
}

void Application::Hide() {
  if (hidden_) return;
  if (delegate_) delegate_->WillHide();
  hidden_ = true;
  if (delegate_) delegate_->DidHide();
}

void Application::Unhide() {
  if (!hidden_) return;
  if (delegate_) delegate_->WillUnhide();
  hidden_ = false;
  if (delegate_) delegate_->DidUnhide();
}

std::string Application::LocalizedName() const {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace tolvy::toolkit
