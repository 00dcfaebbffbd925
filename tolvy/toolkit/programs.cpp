/*
 * Joins the program name onto the folder of toolkit programs linked into the build.
 */
#include "tolvy/toolkit/programs.hpp"

#include <filesystem>

namespace tolvy::toolkit {

std::string ProgramPath(std::string_view name) {
  return (std::filesystem::path(tolvy_toolkit_programs_dir) / name).string();
}

}  // namespace tolvy::toolkit
