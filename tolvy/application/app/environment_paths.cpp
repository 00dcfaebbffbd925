/*
 * Builds the standard directory lists from HOME and the XDG variables, with Library folders as the
 * defaults. The data and configuration lists put the user's entry first, then the system entries
 * taken from the variable or from the defaults. The font and application lists are fixed. pathdirs
 * keeps one snapshot taken during static initialisation, while lookupPathDirs reads the
 * environment again on every call.
 */
#include "tolvy/application/app/environment_paths.hpp"

#include <cstdlib>
#include <string_view>

namespace tolvy::application {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable reads as empty, the same as one that is set but empty.
  return value != nullptr ? std::string(value) : std::string();
}

// A colon-separated list; empty entries are skipped.
std::vector<std::string> split(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t colon = list.find(':');
    // A colon at 0 marks an empty entry; with no colon, substr takes the rest. Example: "/d1::/d2"
    // gives /d1 and then /d2.
    if (colon != 0) out.emplace_back(list.substr(0, colon));
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

// The home entry first, then the system entries (the variable's, else the defaults).
std::vector<std::string> withHome(std::string home, const char* variable, std::vector<std::string> defaults) {
  std::vector<std::string> out{std::move(home)};
  std::vector<std::string> rest = split(env(variable));
  // A variable that is unset, empty or made only of colons falls back to the defaults.
  if (rest.empty()) rest = std::move(defaults);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// pathdirs is filled at program start, as the lists are defined to be.
[[maybe_unused]] const auto& kFilledAtStart = pathdirs();

}  // namespace

std::map<PathTypes, std::vector<std::string>> lookupPathDirs() {
  const std::string home = env("HOME");
  const std::string library = home + "/Library";
  std::string dataHome = env("XDG_DATA_HOME");
  if (dataHome.empty()) dataHome = library + "/Application Support";
  std::string configHome = env("XDG_CONFIG_HOME");
  if (configHome.empty()) configHome = library + "/Application Support";
  return {
      {PathTypes::PathsDataDirs, withHome(dataHome, "XDG_DATA_DIRS", {"/Library/Application Support"})},
      {PathTypes::PathsConfigDirs,
       withHome(configHome, "XDG_CONFIG_DIRS",
                {library + "/Preferences", "/Library/Application Support", "/Library/Preferences"})},
      {PathTypes::PathsFontDirs,
       {dataHome + "/fonts", library + "/Fonts", "/Library/Fonts", "/System/Library/Fonts",
        "/Network/Library/Fonts"}},
      {PathTypes::PathsApplicationDirs, {home + "/Applications", "/Applications"}},
  };
}

const std::map<PathTypes, std::vector<std::string>>& pathdirs() {
  // Allocated once and never destroyed, so references stay valid through process exit.
  static const auto* dirs = new std::map<PathTypes, std::vector<std::string>>(lookupPathDirs());
  return *dirs;
}

}  // namespace tolvy::application
