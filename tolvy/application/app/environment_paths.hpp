// The standard lists of directories (data, configuration, fonts, applications), read once at program start
// from the XDG base-directory variables with the Library folders as their defaults.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tolvy::application {

enum class PathTypes : int {
  PathsDataDirs = 0,
  PathsConfigDirs = 1,
  PathsFontDirs = 2,
  PathsApplicationDirs = 3,
};

// The user's single directories; named only, no table is built for them.
enum class PathType : int {
  PathHome = 0,
  PathDataHome = 1,
  PathConfigHome = 2,
  PathStateHome = 3,
  PathCacheHome = 4,
  PathRuntimeDir = 5,
  PathDesktop = 6,
  PathDownload = 7,
  PathDocuments = 8,
  PathMusic = 9,
  PathPictures = 10,
  PathVideos = 11,
  PathTemplates = 12,
  PathPublicShare = 13,
};

// The lists as they were at program start.
const std::map<PathTypes, std::vector<std::string>>& pathdirs();

// The lists as the environment gives them now.
std::map<PathTypes, std::vector<std::string>> lookupPathDirs();

}  // namespace tolvy::application
