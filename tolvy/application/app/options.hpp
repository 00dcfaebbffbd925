// The application's options, read once by application::New.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvy/application/services/service.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/panic.hpp"

namespace tolvy::base::http {
class Handler;
}
namespace tolvy::base::slog {
class Logger;
}

namespace tolvy::application {

class Window;
class Transport;
struct OriginInfo;

struct SingleInstanceOptions;

// Passed unchanged to the native application's activation policy, whose numbers are the same.
enum class ActivationPolicy : int {
  ActivationPolicyRegular = 0,
  ActivationPolicyAccessory = 1,
  ActivationPolicyProhibited = 2,
};
// Aliases of the enumerators at namespace scope, so MacOptions and callers can name a policy
// without the enum's prefix.
inline constexpr ActivationPolicy ActivationPolicyRegular = ActivationPolicy::ActivationPolicyRegular;
inline constexpr ActivationPolicy ActivationPolicyAccessory = ActivationPolicy::ActivationPolicyAccessory;
inline constexpr ActivationPolicy ActivationPolicyProhibited = ActivationPolicy::ActivationPolicyProhibited;

struct MacOptions {
  application::ActivationPolicy ActivationPolicy = ActivationPolicyRegular;
  bool ApplicationShouldTerminateAfterLastWindowClosed = false;
};

struct WindowsOptions {
  // When empty, New fills in "TolvyWebviewWindow" before the App is built.
  std::string WndClass;
};
struct LinuxOptions {};
struct IOSOptions {};
struct AndroidOptions {};

using HTTPMiddleware = base::http::Middleware;

struct AssetOptions {
  // Serves the application's front end.
  std::shared_ptr<base::http::Handler> Handler;
  // Wraps the asset chain, outermost.
  HTTPMiddleware Middleware;
  // Gives the asset server a logger that discards everything.
  bool DisableLogging = false;
};

struct TLSOptions {
  std::string CertFile;
  std::string KeyFile;
};

// Settings of a server mode; carried in the options and not acted on.
struct ServerOptions {
  std::string Host;
  int Port = 0;
  std::chrono::nanoseconds ReadTimeout{0};
  std::chrono::nanoseconds WriteTimeout{0};
  std::chrono::nanoseconds IdleTimeout{0};
  std::chrono::nanoseconds ShutdownTimeout{0};
  std::shared_ptr<TLSOptions> TLS;
};

using FlagsTable = std::map<std::string, base::JSON>;
using KeyBindingCallback = std::function<void(std::shared_ptr<Window>)>;

// New fills an empty Name with "My Tolvy Application" and an empty Description with its own
// default text, and App::Config hands out a copy taken under the run lock, so changing a returned
// copy changes nothing in the running application.
struct Options {
  std::string Name;
  std::string Description;
  // Passed to the platform's setIcon as Run starts the native loop, and only when not empty.
  std::vector<uint8_t> Icon;
  MacOptions Mac;
  WindowsOptions Windows;
  LinuxOptions Linux;
  IOSOptions IOS;
  AndroidOptions Android;
  // Started in order by Run; on any return after that, those that started are shut down.
  std::vector<Service> Services;
  MarshalErrorFunc MarshalError;
  std::map<uint32_t, uint32_t> BindAliases;
  // Copied into App::Logger by the App's init.
  std::shared_ptr<base::slog::Logger> Logger;
  int LogLevel = 0;
  AssetOptions Assets;
  FlagsTable Flags;
  std::function<void(const base::PanicDetails&)> PanicHandler;
  bool DisableDefaultSignalHandler = false;
  std::map<std::string, KeyBindingCallback> KeyBindings;
  std::function<void()> OnShutdown;
  // Called last in the clean-up, on the main thread, after the services are down, the windows
  // closed, the tray destroyed and the single-instance hold released.
  std::function<void()> PostShutdown;
  // Asked at every termination request; unset means every request is granted, and false keeps the
  // application running.
  std::function<bool()> ShouldQuit;
  std::function<void(std::shared_ptr<Window>, const std::string&, const OriginInfo&)> RawMessageHandler;
  std::function<void(const std::string&)> WarningHandler;
  std::function<void(const base::Error&)> ErrorHandler;
  std::vector<std::string> FileAssociations;
  std::shared_ptr<SingleInstanceOptions> SingleInstance;
  std::shared_ptr<application::Transport> Transport;
  ServerOptions Server;
};

}  // namespace tolvy::application
