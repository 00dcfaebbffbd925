// A stand-in application for the update helper's tests. As a helper it swaps and relaunches. As an
// ordinary start it appends one line to the file named by DEMO_RECORD: the version in the bundle's
// Contents/Resources/version (or "?") and "helper-env" when any helper variable reached it. When its
// version equals DEMO_UPDATE_FROM it then updates itself from the feed at DEMO_FEED (Ed25519 key in
// DEMO_KEY, Base64) and restarts into the new build; exit 4 when the update failed (recording
// "update-failed: " and the error), 5 when the restart did.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tolvy/base/base64.hpp"
#include "tolvy/updater/helper.hpp"
#include "tolvy/updater/testing/curl_provider.hpp"
#include "tolvy/updater/updater.hpp"

extern char** environ;

namespace {

using namespace tolvy;

// The application as far as the updater needs it: quitting means leaving main.
class demoHost final : public updater::Host {
 public:
  bool Emit(const std::string&, std::vector<base::JSON>) override { return false; }
  std::function<void()> OnEvent(const std::string&, std::function<void(const base::JSON&)>) override {
    return [] {};
  }
  std::shared_ptr<updater::WindowHandle> OpenWindow(const updater::WindowOptions&) override { return nullptr; }
  void Quit() override { quit = true; }
  bool quit = false;
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

int update(const std::string& version) {
  auto host = std::make_shared<demoHost>();
  updater::Updater u(host);
  auto key = base::Base64Decode(env("DEMO_KEY"));
  if (!key) return 4;
  updater::Config cfg{.CurrentVersion = version,
                      .Providers = {std::make_shared<updater::testing::CurlProvider>("feed", env("DEMO_FEED"))},
                      .PublicKey = *key};
  cfg.Window = updater::NoWindow();
  if (auto err = u.Init(std::move(cfg))) return 4;
  if (auto err = u.CheckAndInstall(base::Background())) {
    std::cerr << "update: " << err.Message() << "\n";
    std::ofstream(env("DEMO_RECORD"), std::ios::app) << "update-failed: " << err.Message() << "\n";
    return 4;
  }
  if (auto err = u.Restart(base::Background())) {
    std::cerr << "restart: " << err.Message() << "\n";
    return 5;
  }
  return host->quit ? 0 : 5;
}

}  // namespace

int main() {
  updater::HandleHelperMode();
  const std::string record = env("DEMO_RECORD");
  if (record.empty()) return 3;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string version = "?";
  std::ifstream in(exe.parent_path().parent_path() / "Resources" / "version");
  std::getline(in, version);
  bool helperEnv = false;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("TOLVY_UPDATER_HELPER", 0) == 0) helperEnv = true;
  }
  {
    std::ofstream out(record, std::ios::app);
    out << version << (helperEnv ? " helper-env" : "") << "\n";
  }
  if (!env("DEMO_UPDATE_FROM").empty() && env("DEMO_UPDATE_FROM") == version) return update(version);
  return 0;
}
