/*
 * Forwards every call to the platform implementation that newAutostartImpl picks at construction;
 * Enable is EnableWithOptions with empty options, and IsEnabled narrows Status to its Enabled
 * flag.
 */
#include "tolvy/application/desktop/autostart_manager.hpp"

namespace tolvy::application {

AutostartManager::AutostartManager(App& app) : app_(app), impl_(newAutostartImpl(app)) {}

base::Error AutostartManager::Enable() { return EnableWithOptions({}); }

base::Error AutostartManager::EnableWithOptions(const AutostartOptions& options) { return impl_->enable(options); }

base::Error AutostartManager::Disable() { return impl_->disable(); }

// An error wins over the status: whenever status() fails, the flag is reported as false along with
// that error.
std::pair<bool, base::Error> AutostartManager::IsEnabled() {
  auto [status, err] = impl_->status();
  if (err) return {false, err};
  return {status.Enabled, nullptr};
}

std::pair<AutostartStatus, base::Error> AutostartManager::Status() { return impl_->status(); }

}  // namespace tolvy::application
