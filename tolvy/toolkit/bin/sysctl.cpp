// sysctl: prints each named system setting as "name: value".
#include <cstdio>
#include <cstdlib>

#include "tolvy/toolkit/system_info.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sysctl name ...\n");
    return 1;
  }
  int status = 0;
  // An unknown name is reported and skipped, the remaining names are still printed, and the exit
  // status becomes 1 if any name failed.
  for (int i = 1; i < argc; ++i) {
    tolvy::base::Result<std::string> value = tolvy::toolkit::Sysctl(argv[i]);
    if (!value) {
      std::fprintf(stderr, "sysctl: unknown oid '%s'\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s: %s\n", argv[i], value->c_str());
  }
  return status;
}
