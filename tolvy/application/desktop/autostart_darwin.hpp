// The macOS start-at-login implementation and the helpers it is made of.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "tolvy/application/desktop/autostart_manager.hpp"

namespace tolvy::application {

const base::Error& errSMAppServiceUnavailable();
const base::Error& errSMAppServiceNotRegistered();
const base::Error& errSMAppServiceRequiresApproval();

// Replaceable: load and unload a property list with launchctl in the user's GUI domain.
extern std::function<base::Error(const std::string& plistPath)> launchctlBootstrap;
extern std::function<base::Error(const std::string& plistPath)> launchctlBootout;

base::Result<std::string> resolvedExecutable();
base::Error writeFileAtomic(const std::string& path, std::string_view data, mode_t mode);
base::Error validateAutostartIdentifier(std::string_view identifier);
std::string autostartSlug(std::string_view name);
bool runningFromAppBundle();
std::pair<int, base::Error> darwinMajorVersion();
std::pair<std::string, base::Error> launchAgentPlist(const std::string& label, const std::string& executable,
                                                     const std::vector<std::string>& arguments);
std::string xmlEscape(std::string_view text);
std::string plistFirstProgramArg(std::string_view data);

// The login-item service, over the native result codes.
base::Error smAppServiceRegister();
base::Error smAppServiceUnregister();
// 0 unavailable, 1 not enabled, 2 enabled, 3 waiting for approval.
int smAppServiceStatus();
// The path of the system's command-line tool name ("launchctl", "sw_vers"), never looked up on PATH.
std::string systemToolPath(std::string_view name);

class darwinAutostart final : public autostartImpl {
 public:
  explicit darwinAutostart(App& app) : app_(app) {}

  base::Error disable() override;
  base::Error enable(const AutostartOptions& options) override;
  std::pair<AutostartStatus, base::Error> status() override;

  AutostartStrategy strategy() const;
  base::Result<std::string> launchAgentsDir() const;
  std::string defaultLabel() const;
  base::Error enableLaunchAgent(const AutostartOptions& options);
  base::Error disableLaunchAgent();
  struct found {
    std::string path;
    bool ok = false;
    base::Error err;
  };
  found findLaunchAgent() const;

 private:
  App& app_;
};

}  // namespace tolvy::application
