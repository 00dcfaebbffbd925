/*
 * Keeps the user's login-item registrations as one small file per identifier in the "loginitems"
 * state directory, holding "enabled" or "approval". A ".policy" file in the same directory steers
 * Register and Unregister: a "fail:" text makes both fail, "pending" records a registration
 * awaiting approval, and anything else registers at once through an autostart entry that starts
 * the running executable. GetStatus only reads the per-identifier file back.
 */
#include "tolvy/toolkit/login_item_service.hpp"

#include <filesystem>
#include <fstream>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/main_bundle.hpp"
#include "tolvy/toolkit/system_info.hpp"
#include "tolvy/toolkit/temporary_directory.hpp"
#include "tolvy/toolkit/xdg/autostart.hpp"

namespace tolvy::toolkit {
namespace {

// Reads the whole file and drops trailing line ends, so the "enabled\n" written by Register
// compares as "enabled"; a missing or unreadable file yields an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Keeps the identifier a single file name inside the state directory: no slash and no leading dot,
// which also keeps it from naming ".policy".
bool validIdentifier(const std::string& id) {
  return !id.empty() && id.find('/') == std::string::npos && id != "." && id != ".." && id.front() != '.';
}

}  // namespace

bool LoginItemService::Available() { return CurrentSystemVersion().Major() >= 13; }

LoginItemService LoginItemService::MainApp() { return LoginItemService(MainBundle::BundleIdentifier()); }

LoginItemService::Status LoginItemService::GetStatus() const {
  if (!validIdentifier(identifier_)) return Status::NotFound;
  base::Result<std::string> dir = StateDirectory("loginitems");
  if (!dir) return Status::NotRegistered;
  const std::string state = readFile(*dir + identifier_);
  if (state == "enabled") return Status::Enabled;
  if (state == "approval") return Status::RequiresApproval;
  return Status::NotRegistered;
}

base::Error LoginItemService::Register() const {
  if (!validIdentifier(identifier_)) return base::NewError("The operation couldn't be completed. (no bundle)");
  base::Result<std::string> dir = StateDirectory("loginitems");
  if (!dir) return dir.Err();
  // The user's policy: "approve" (default), "pending" (waits for approval in System Settings) or
  // "fail:<description>".
  const std::string policy = readFile(*dir + ".policy");
  // The text after the prefix is the error, e.g. "fail:Denied" fails with "Denied".
  if (policy.starts_with("fail:")) return base::NewError(policy.substr(5));
  // An approved item is started by the session at login: the autostart entry of this very program.
  if (policy != "pending") {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return base::Errorf("The operation couldn't be completed. (%s)", ec.message());
    if (base::Error err = WriteAutostartEntry(identifier_, {self.string()})) return err;
  }
  // Written only after the autostart entry succeeded, so a failed entry leaves the recorded status
  // as it was.
  std::ofstream(*dir + identifier_) << (policy == "pending" ? "approval" : "enabled") << "\n";
  return nullptr;
}

base::Error LoginItemService::Unregister() const {
  if (!validIdentifier(identifier_)) return base::NewError("The operation couldn't be completed. (no bundle)");
  base::Result<std::string> dir = StateDirectory("loginitems");
  if (!dir) return dir.Err();
  const std::string policy = readFile(*dir + ".policy");
  if (policy.starts_with("fail:")) return base::NewError(policy.substr(5));
  // A failing removal returns before the state file goes; a state file that is already missing is
  // no error.
  if (base::Error err = RemoveAutostartEntry(identifier_)) return err;
  std::error_code ec;
  std::filesystem::remove(*dir + identifier_, ec);
  return nullptr;
}

}  // namespace tolvy::toolkit
