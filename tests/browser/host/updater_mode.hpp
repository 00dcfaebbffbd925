// The host's updater mode: the application's updater, configured with a scripted release provider, opens
// its built-in window through the application; each window opened so far is served to the browser on a
// port of its own. The provider's downloads can be made to fail or to stall half way. The helper that
// Restart would start is recorded on standard output and never run.
// Pages reach the updater through "main.UpdaterTestService.<Method>".
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "tolvy/application/services/service_declaration.hpp"

namespace tolvy::application {
class App;
}

namespace tolvy::tests {
class RecordingPlatform;
}

class UpdaterTestService {
 public:
  // The application's CheckAndInstall, run to its end: "" or its error.
  std::string CheckAndInstall();
  // The application's own Check: the state it left, or its error.
  std::string Check();
  std::string State();
  std::string SkippedVersion();
  void SkipVersion(const std::string& version);
  // How many downloads the provider has begun.
  int Downloads();
  // The provider's next download fails with text.
  void FailNextDownload(const std::string& text);
  // Downloads from now on write half the artifact, then report that progress until released (or cancelled);
  // ReleaseDownloads lets them finish and later ones run straight through.
  void HoldDownloads();
  void ReleaseDownloads();
  // Whether the platform window with this ID has closed (false before it exists).
  bool WindowClosed(int windowID);
};

TOLVY_SERVICE(UpdaterTestService, CheckAndInstall, Check, State, SkippedVersion, SkipVersion, Downloads,
              FailNextDownload, HoldDownloads, ReleaseDownloads, WindowClosed);

namespace tolvy::tests::browser {

// The release the provider offers: version, notes and the artifact's bytes.
inline constexpr const char* kUpdateVersion = "2.0";
inline constexpr const char* kUpdateNotes = "## What's new\n- **Faster** start\n- Fixes";
inline constexpr const char* kUpdateBody = "the bytes of the new build";

// Before the run: configures the updater, replaces the process hooks and serves each window made after the
// first (whose platform windows the host's RecordingPlatform makes) once its web view exists, printing
//   browser_host window <ID> served on http://127.0.0.1:<port>/
// afterNavigation: what those windows run in their page once a navigation has finished.
void SetUpUpdaterMode(application::App& app, const std::shared_ptr<RecordingPlatform>& platform,
                      uint32_t firstWindowID, std::string afterNavigation);

}  // namespace tolvy::tests::browser
