// The login-item service of the main application, with the native result codes.
#include <cstdlib>
#include <cstring>

#include "tolvy/application/desktop/autostart_darwin.hpp"
#include "tolvy/toolkit/login_item_service.hpp"
#include "tolvy/toolkit/programs.hpp"

namespace tolvy::application {
namespace {

using toolkit::LoginItemService;

// Copies the message with strdup so that fromCode can release it with std::free; with no error it
// stays null.
char* copyMessage(const base::Error& err) { return err ? ::strdup(err.Message().c_str()) : nullptr; }

// 0 success, 1 unavailable, 4 failure with *message set.
int nativeRegister(char** message) {
  // Returns 1 before MainApp is touched, so callers can tell "service unavailable" apart from a
  // failed registration.
  if (!LoginItemService::Available()) return 1;
  if (base::Error err = LoginItemService::MainApp().Register()) {
    *message = copyMessage(err);
    return 4;
  }
  return 0;
}

// 0 success, 1 unavailable, 2 not registered, 4 failure with *message set.
int nativeUnregister(char** message) {
  // Checks the status before unregistering. NotRegistered or NotFound yields 2 without calling
  // Unregister, which lets smAppServiceUnregister report errSMAppServiceNotRegistered instead of a
  // generic failure.
  if (!LoginItemService::Available()) return 1;
  const LoginItemService service = LoginItemService::MainApp();
  const LoginItemService::Status status = service.GetStatus();
  if (status == LoginItemService::Status::NotRegistered || status == LoginItemService::Status::NotFound) return 2;
  if (base::Error err = service.Unregister()) {
    *message = copyMessage(err);
    return 4;
  }
  return 0;
}

// Turns a result code into an error. 0 gives no error and 1 gives errSMAppServiceUnavailable. Any
// other code uses message, or fallback when message is null or empty: code 4 with a null message
// becomes "SMAppService register failed". Takes ownership of message and frees it on every path;
// std::free of null does nothing.
base::Error fromCode(int code, char* message, const char* fallback) {
  base::Error err;
  if (code == 1) {
    err = errSMAppServiceUnavailable();
  } else if (code != 0) {
    err = base::NewError(message != nullptr && *message != '\0' ? message : fallback);
  }
  std::free(message);
  return err;
}

}  // namespace

// Folds the service states into the header's codes: Enabled gives 2 and RequiresApproval gives 3.
// Every other state, NotRegistered and NotFound included, gives 1.
int smAppServiceStatus() {
  if (!LoginItemService::Available()) return 0;
  switch (LoginItemService::MainApp().GetStatus()) {
    case LoginItemService::Status::Enabled:
      return 2;
    case LoginItemService::Status::RequiresApproval:
      return 3;
    default:
      return 1;
  }
}

base::Error smAppServiceRegister() {
  char* message = nullptr;
  const int code = nativeRegister(&message);
  return fromCode(code, message, "SMAppService register failed");
}

base::Error smAppServiceUnregister() {
  char* message = nullptr;
  const int code = nativeUnregister(&message);
  // Code 2 is handled here because fromCode would turn it into a generic error with the fallback
  // text.
  if (code == 2) {
    std::free(message);
    return errSMAppServiceNotRegistered();
  }
  return fromCode(code, message, "SMAppService unregister failed");
}

std::string systemToolPath(std::string_view name) { return toolkit::ProgramPath(name); }

}  // namespace tolvy::application
