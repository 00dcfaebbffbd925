// Services: objects of the application that start with it, shut down at the end and expose their declared
// methods to page script.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tolvy/base/error.hpp"

namespace tolvy::application {

// Turns a method's error into the JSON text of a call error's cause; nothing means "ask the next one".
using MarshalErrorFunc = std::function<std::optional<std::string>(const base::Error&)>;

struct ServiceOptions {
  // Display name; empty means derived from the service object.
  std::string Name;
  // Path prefix under which the asset server hands requests to the service; empty: not mounted.
  std::string Route;
  // This service's error marshaller; takes precedence over the application's.
  MarshalErrorFunc MarshalError;
};

inline const ServiceOptions DefaultServiceOptions{};

// The type-erased service object with what the runtime needs of it.
class ServiceInstance;

class Service {
 public:
  Service() = default;
  Service(std::shared_ptr<ServiceInstance> instance, ServiceOptions options)
      : instance_(std::move(instance)), options_(std::move(options)) {}

  const std::shared_ptr<ServiceInstance>& Instance() const { return instance_; }
  const ServiceOptions& Options() const { return options_; }

 private:
  std::shared_ptr<ServiceInstance> instance_;
  ServiceOptions options_;
};

}  // namespace tolvy::application
