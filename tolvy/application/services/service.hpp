// Services: objects of the application that start with it, shut down at the end and expose their declared
// methods (TOLVY_SERVICE, service_declaration.hpp) to page script.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "tolvy/application/services/service_declaration.hpp"
#include "tolvy/application/services/service_instance.hpp"

namespace tolvy::application {

class Service {
 public:
  Service() = default;
  Service(std::shared_ptr<ServiceInstance> instance, ServiceOptions options)
      : instance_(std::move(instance)), options_(std::move(options)) {}

  // The service object as the runtime sees it.
  const std::shared_ptr<ServiceInstance>& Instance() const { return instance_; }
  // The service object itself when it is a T, otherwise null.
  template <typename T>
  std::shared_ptr<T> Instance() const {
    if (!instance_ || instance_->Type() != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(instance_->Object());
  }
  const ServiceOptions& Options() const { return options_; }

 private:
  std::shared_ptr<ServiceInstance> instance_;
  ServiceOptions options_;
};

// A service over a shared object of a class that declares its methods with TOLVY_SERVICE.
template <typename T>
Service NewServiceWithOptions(std::shared_ptr<T> object, ServiceOptions options) {
  static_assert(!std::is_const_v<T>, "a service object cannot be const: its methods are called on it");
  if constexpr (std::is_class_v<T>) {
    static_assert(detail::Declared<T>,
                  "declare the service's callable methods next to its class, in its namespace: "
                  "TOLVY_SERVICE(Class, Method...) (no methods for a service with none)");
    return Service(std::make_shared<detail::typedServiceInstance<T, std::shared_ptr<T>>>(
                       std::move(object), ServiceShape::PointerToNamed),
                   std::move(options));
  } else {
    return Service(std::make_shared<detail::typedServiceInstance<T, std::shared_ptr<T>>>(std::move(object),
                                                                                        ServiceShape::Unnamed),
                   std::move(options));
  }
}

// Anything else handed over by value registers, and the bindings refuse it when the service starts: only
// a shared object of a class can be bound.
template <typename T>
  requires(!detail::isSharedPtr<std::remove_cvref_t<T>>::value)
Service NewServiceWithOptions(T value, ServiceOptions options) {
  static_assert(!std::is_pointer_v<T> || std::is_function_v<std::remove_pointer_t<T>>,
                "hand a service object over as std::shared_ptr<T>, not as a raw pointer");
  return Service(std::make_shared<detail::typedServiceInstance<T, T>>(std::make_shared<T>(std::move(value)),
                                                                      detail::valueShape<T>()),
                 std::move(options));
}

// A service with DefaultServiceOptions.
template <typename T>
Service NewService(T&& object) {
  return NewServiceWithOptions(std::forward<T>(object), DefaultServiceOptions);
}

// The service's display name: Options.Name, else the object's ServiceName, else its qualified type name
// ("main.GreetService").
std::string getServiceName(const Service& service);

// The handler mounted for a routed service without ServeHTTP: every request gets status 503 and the text
// "Service '<name>' does not handle HTTP requests".
base::http::HandlerPtr serviceUnavailableHandler(const std::string& serviceName);

}  // namespace tolvy::application
