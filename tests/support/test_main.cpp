// The main of scenario tests. A test that ends its process through the runtime's own exit (a granted quit,
// a fatal error) would otherwise leave with that status whatever its assertions said: the exit drain
// turns a failed test into status 99.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tolvy/base/exit.hpp"

namespace {

// Without a display of its own, a test takes the one ctest's fixture started for the engine tests, if any.
void useEngineDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return;
  std::ifstream file(TOLVY_ENGINE_DISPLAY_FILE);
  std::string name;
  if (file >> name && !name.empty()) ::setenv("DISPLAY", name.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  useEngineDisplay();
  tolvy::base::AddExitDrain([] {
    if (::testing::Test::HasFailure()) {
      std::fputs("\n[scenario failed before the process ended]\n", stderr);
      std::fflush(nullptr);
      ::_exit(99);
    }
  });
  return RUN_ALL_TESTS();
}
