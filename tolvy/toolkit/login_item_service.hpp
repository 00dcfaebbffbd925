// The login-item service of the main application (available from macOS 13): registering the application
// bundle to open at login, with the user's approval. Registrations are the user's, shared by every process;
// the user's approval policy is set through the Driver.
#pragma once

#include <string>

#include "tolvy/base/error.hpp"

namespace tolvy::toolkit {

class LoginItemService {
 public:
  enum class Status { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };

  // Whether the service exists on this system (macOS 13 or later).
  static bool Available();
  // The service of the main bundle (by its identifier).
  static LoginItemService MainApp();
  explicit LoginItemService(std::string identifier) : identifier_(std::move(identifier)) {}

  Status GetStatus() const;
  // Fails with the system's description when registration is refused (set through the Driver), or when the
  // process has no bundle identifier.
  base::Error Register() const;
  base::Error Unregister() const;
  const std::string& Identifier() const { return identifier_; }

 private:
  std::string identifier_;
};

}  // namespace tolvy::toolkit
