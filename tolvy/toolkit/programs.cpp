#include "tolvy/toolkit/programs.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tolvy/toolkit/programs_dir.hpp"

namespace tolvy::toolkit {
namespace {

bool executable(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::string ProgramPath(std::string_view name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    if (auto beside = self.parent_path() / name; executable(beside)) return beside.string();
  }
  if (auto built = std::filesystem::path(TOLVY_TOOLKIT_PROGRAMS_DIR) / name; executable(built)) return built.string();
  // Installed: an application installed into the same prefix finds them from its own folder wherever the
  // prefix was moved; any other finds them where the prefix was when the toolkit was built.
  if (!ec) {
    auto installed = self.parent_path().parent_path() / TOLVY_TOOLKIT_INSTALLED_PROGRAMS_SUBDIR / name;
    if (executable(installed)) return installed.string();
  }
  if (auto installed = std::filesystem::path(TOLVY_TOOLKIT_INSTALLED_PROGRAMS_DIR) / name; executable(installed)) {
    return installed.string();
  }
  return std::string(name);
}

}  // namespace tolvy::toolkit
