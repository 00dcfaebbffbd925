// sw_vers: prints the system's product name, version and build.
#include <cstdio>
#include <cstring>

#include "tolvy/toolkit/system_info.hpp"

int main(int argc, char** argv) {
  const tolvy::toolkit::SystemVersion v = tolvy::toolkit::CurrentSystemVersion();
  // With no arguments, all three values are printed, tab-aligned, one per line.
  if (argc == 1) {
    std::printf("ProductName:\t\t%s\nProductVersion:\t\t%s\nBuildVersion:\t\t%s\n", v.ProductName.c_str(),
                v.ProductVersion.c_str(), v.BuildVersion.c_str());
    return 0;
  }
  // Each flag, with one dash or two, prints its value on its own line in argument order; an
  // unknown flag stops with exit 1 after any values already printed.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-productName") == 0 || std::strcmp(argv[i], "--productName") == 0) {
      std::printf("%s\n", v.ProductName.c_str());
    } else if (std::strcmp(argv[i], "-productVersion") == 0 || std::strcmp(argv[i], "--productVersion") == 0) {
      std::printf("%s\n", v.ProductVersion.c_str());
    } else if (std::strcmp(argv[i], "-buildVersion") == 0 || std::strcmp(argv[i], "--buildVersion") == 0) {
      std::printf("%s\n", v.BuildVersion.c_str());
    } else {
      std::fprintf(stderr, "usage: sw_vers [-productName|-productVersion|-buildVersion]\n");
      return 1;
    }
  }
  return 0;
}
