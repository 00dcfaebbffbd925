/*
 * Answers questions about where the application runs: OS and architecture, debug mode, the
 * system's OS record, appearance, and opening the file manager. Appearance queries go to the
 * platform application once it exists and fall back to fixed values before that. Opening the file
 * manager runs on the main thread, and its error is returned.
 */
#include "tolvy/application/app/environment_manager.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/internal/fileexplorer/fileexplorer.hpp"
#include "tolvy/internal/runtime/runtime.hpp"

namespace tolvy::application {
namespace {

// The architecture exactly as the page bootstrap names it.
const std::string& archName() {
  // Parsed once, on the first call, and never freed, so the reference stays valid even during
  // static destruction.
  static const std::string* arch = [] {
    const base::JSON env = base::JSON::parse(internal::runtime::environmentJSON());
    // A missing "Arch" key gives an empty string.
    return new std::string(env.value("Arch", std::string()));
  }();
  return *arch;
}

}  // namespace

void to_json(base::JSON& j, const EnvironmentInfo& info) {
  j = base::JSON::object();
  j["OS"] = info.OS;
  j["Arch"] = info.Arch;
  j["Debug"] = info.Debug;
  // A null record is written as JSON null rather than left out, so the key is always present.
  j["OSInfo"] = info.OSInfo ? base::JSON(*info.OSInfo) : base::JSON(nullptr);
  j["PlatformInfo"] = info.PlatformInfo;
}

EnvironmentInfo EnvironmentManager::Info() {
  EnvironmentInfo info{.OS = "darwin", .Arch = archName(), .Debug = app_.isDebugMode()};
  // A failed read leaves OSInfo null; the error is not reported from here.
  if (base::Result<internal::operatingsystem::OS> os = internal::operatingsystem::platformInfo()) {
    info.OSInfo = std::make_shared<internal::operatingsystem::OS>(std::move(*os));
  }
  return info;
}

bool EnvironmentManager::IsDarkMode() {
  platformApp* impl = app_.platform();
  return impl != nullptr && impl->isDarkMode();
}

std::string EnvironmentManager::GetAccentColor() {
  platformApp* impl = app_.platform();
  return impl != nullptr ? impl->getAccentColor() : "rgb(0,122,255)";
}

base::Error EnvironmentManager::OpenFileManager(const std::string& path, bool selectFile) {
  return InvokeSyncWithError([&] { return internal::fileexplorer::OpenFileManager(path, selectFile); });
}

}  // namespace tolvy::application
