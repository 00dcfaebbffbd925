// What the runtime needs of a service object, whatever its type: its type's names, its declared methods
// and the optional life-cycle operations. NewService builds one for each object (service.hpp).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "tolvy/application/services/bound_method.hpp"
#include "tolvy/base/context.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/http/handler.hpp"

namespace tolvy::application {

struct ServiceOptions {
  // Display name; empty means derived from the service object.
  std::string Name;
  // Path prefix under which the asset server hands requests to the service; empty: not mounted.
  std::string Route;
  // This service's error marshaller; takes precedence over the application's.
  MarshalErrorFunc MarshalError;
};

inline const ServiceOptions DefaultServiceOptions{};

// What was handed over as a service; only a shared pointer to an object of a class type can be bound.
enum class ServiceShape { PointerToNamed, NamedValue, Function, Unnamed };

// A method as the service's declaration lists it, with everything known of it at compile time.
struct MethodDeclaration {
  using Invoker = base::Result<MethodResults> (*)(void* object, std::string_view fqn, const base::Context& ctx,
                                                  CallArguments args);
  std::string_view Name;
  std::vector<Parameter> Inputs;
  std::vector<Parameter> Outputs;
  bool needsContext = false;
  bool isVariadic = false;
  // Decodes the arguments and calls the method on object; fqn names it in argument-count errors.
  Invoker invoke = nullptr;
};

class ServiceInstance {
 public:
  virtual ~ServiceInstance() = default;

  virtual ServiceShape Shape() const = 0;
  // The package path and name of the object's type ("main", "GreetService").
  virtual std::string_view PackagePath() const = 0;
  virtual std::string_view TypeName() const = 0;
  // How refusals and the derived service name spell what was handed over: "main.GreetService" for a
  // class, the C++ spelling otherwise.
  virtual std::string TypeText() const = 0;
  // The declared callable methods in declaration order, life-cycle operations left out. Empty unless the
  // shape is PointerToNamed.
  virtual std::span<const MethodDeclaration> Methods() const = 0;
  // The object the methods are called on, and its type.
  virtual std::shared_ptr<void> Object() const = 0;
  virtual const std::type_info& Type() const = 0;

  // The optional operations; each Has... tells whether the object offers it.
  virtual std::optional<std::string> ServiceName() = 0;
  virtual bool HasServiceStartup() const = 0;
  virtual base::Error ServiceStartup(const base::Context& ctx, const ServiceOptions& options) = 0;
  virtual bool HasServiceShutdown() const = 0;
  virtual base::Error ServiceShutdown() = 0;
  // The object as an HTTP handler when it offers ServeHTTP, otherwise null.
  virtual base::http::HandlerPtr HTTPHandler() = 0;
};

}  // namespace tolvy::application
