// The greeter: one window with its front end, until the user closes it.
#include <cstdio>

#include "greeter.hpp"
#include "tolvy/base/exit.hpp"

int main() {
  tolvy::application::App* app = greeter::NewApp();
  greeter::OpenWindow(app);
  if (tolvy::base::Error err = app->Run()) {
    std::fprintf(stderr, "greeter: %s\n", err.Message().c_str());
    tolvy::base::Exit(1);
  }
  tolvy::base::Exit(0);
}
