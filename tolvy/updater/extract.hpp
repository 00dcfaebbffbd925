// Extraction of a staged zip or gzip-compressed tar archive, treating the archive as hostile: every entry
// stays beneath the extraction root, links may not lead out of it, and entries and bytes are capped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::updater {

enum class archiveKind { archiveNone = 0, archiveZip = 1, archiveTarGz = 2 };

inline constexpr std::int64_t maxArchiveEntries = 50000;
inline constexpr std::int64_t maxArchiveTotalSize = 2147483648;  // 2 GiB of file content

// The caps; tests lower them.
struct extractLimits {
  std::int64_t maxEntries = maxArchiveEntries;
  std::int64_t maxTotalSize = maxArchiveTotalSize;
};

// By name only: ".zip", ".tar.gz" or ".tgz", in any case.
archiveKind detectArchive(std::string_view path);

// Extracts an archive into a scratch directory beside it and promotes its single top-level entry in its
// place; returns the path to install (the staged path itself for anything that is no archive).
base::Result<std::string> maybeExtractInto(const std::string& staged, const extractLimits& limits = {});

base::Error extractZip(const std::string& archive, const std::string& root, const extractLimits& limits = {});
base::Error extractTarGz(const std::string& archive, const std::string& root, const extractLimits& limits = {});

// root joined with the entry's name (backslashes read as slashes), or the escape error.
base::Result<std::string> safeJoin(std::string_view root, std::string_view name);

// Lexical: the link text, resolved against the link's directory, must stay beneath root.
base::Error validateSymlinkPath(std::string_view linkText, std::string_view linkPath, std::string_view root);

}  // namespace tolvy::updater
