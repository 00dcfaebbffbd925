// The records an update event carries, and their JSON form.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tolvy/base/json.hpp"

namespace tolvy::updater {

// The step that failed, as reported in an error event.
using Stage = std::string;
inline const Stage StageCheck = "check";
inline const Stage StageDownload = "download";
inline const Stage StageVerify = "verify";
inline const Stage StageInstall = "install";

struct Artifact {
  std::string Filename;  // the name the staged file takes
  std::string Filetype;
  std::int64_t Size = 0;
  std::string Platform;
  std::string Arch;
};

struct Verification {
  std::string DigestAlgo;     // "", "sha256" or "sha512"
  std::string Digest;         // raw bytes
  std::string SignatureAlgo;  // "ed25519", "ed25519ph" or "ecdsa-p256"
  std::string Signature;      // raw bytes
};

struct Release {
  std::string Version;
  std::string Channel;
  std::string Name;
  std::string Notes;  // Markdown
  // None means the provider gave no time; it is written as the zero time.
  std::optional<std::chrono::system_clock::time_point> PublishedAt;
  updater::Artifact Artifact;
  std::shared_ptr<const updater::Verification> Verification;
  base::JSON Metadata = base::JSON::object();  // provider-defined
  std::string Provider;                        // the name of the provider that offered it
};

struct Progress {
  std::int64_t Written = 0;
  std::int64_t Total = 0;  // 0 until known
  double Rate = 0;         // bytes per second since the download began
  std::string Provider;
};

struct ErrorInfo {
  updater::Stage Stage;
  std::string Message;
  std::string Provider;
};

struct Meta {
  std::string CurrentVersion;
  std::string SkippedVersion;
};

// RFC 3339 in UTC with as many fraction digits as needed; none gives "0001-01-01T00:00:00Z".
std::string FormatTime(const std::optional<std::chrono::system_clock::time_point>& t);

base::JSON ToJSON(const Artifact& a);
base::JSON ToJSON(const Verification& v);  // bytes as padded Base64
base::JSON ToJSON(const Release& r);
base::JSON ToJSON(const Progress& p);
base::JSON ToJSON(const ErrorInfo& e);
base::JSON ToJSON(const Meta& m);

}  // namespace tolvy::updater
