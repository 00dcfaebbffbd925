// launchctl: loads (bootstrap) and unloads (bootout) launch agents in the user's GUI domain.
#include <cstdio>
#include <string>

#include "tolvy/toolkit/launchd.hpp"

// Exits with 64 on a usage error, 5 when the launchd call fails and 0 on success.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: launchctl bootstrap|bootout gui/<uid> <plist>\n");
    return 64;
  }
  const std::string command = argv[1];
  tolvy::base::Error err;
  if (command == "bootstrap") {
    // The domain ("gui/<uid>") and the plist path are passed through as given, without checking.
    err = tolvy::toolkit::LaunchdBootstrap(argv[2], argv[3]);
  } else if (command == "bootout") {
    err = tolvy::toolkit::LaunchdBootout(argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "Unrecognized subcommand: %s\n", command.c_str());
    return 64;
  }
  if (err) {
    std::fprintf(stderr, "%s\n", err.Message().c_str());
    return 5;
  }
  return 0;
}
