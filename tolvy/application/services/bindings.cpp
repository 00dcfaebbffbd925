/*
 * Registers the methods of services under a fully qualified name and a 32-bit FNV hash of it, and
 * finds them by either key. Add refuses any instance that is not a pointer to a named, non-generic
 * type. It then checks every method for a taken name or a hash collision before storing any, so a
 * service that fails leaves both tables as they were. Lookup by ID first replaces an alias ID with
 * the ID it stands for. Error marshalling puts a service's own function ahead of the default given
 * to the Bindings.
 */
#include "tolvy/application/services/bindings.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/hash/fnv.hpp"

namespace tolvy::application {
namespace {

// Only a shared object of a class can be bound; the texts name what was handed over instead.
base::Error refusal(const ServiceInstance* instance) {
  // A missing instance gets the same message as an unnamed type, with "<nil>" in place of the type
  // text.
  if (instance == nullptr) return base::Errorf("%s is not a pointer to named type", "<nil>");
  switch (instance->Shape()) {
    case ServiceShape::Function:
      return base::Errorf(
          "%s is a function, not a pointer to named type. Tolvy v2 has deprecated the binding of functions. "
          "Please define your functions as methods on a struct and bind a pointer to that struct",
          instance->TypeText());
    case ServiceShape::Unnamed:
      return base::Errorf("%s is not a pointer to named type", instance->TypeText());
    case ServiceShape::NamedValue:
      return base::Errorf("%s is a named type, not a pointer to named type", instance->TypeText());
    case ServiceShape::PointerToNamed:
      break;
  }
  // A '<' in the type name marks a template instance, which cannot be bound.
  if (instance->TypeName().find('<') != std::string_view::npos) {
    return base::Errorf("%s.%s is a generic type. Generic bound types are not supported", instance->PackagePath(),
                        instance->TypeName());
  }
  return nullptr;
}

}  // namespace

// aliases maps an alias ID to the ID of a bound method; GetByID and the debug log both consult it.
Bindings::Bindings(MarshalErrorFunc marshalError, std::map<uint32_t, uint32_t> aliases)
    : marshalError_(std::move(marshalError)), methodAliases_(std::move(aliases)) {}

base::Error Bindings::Add(const Service& service) {
  const ServiceInstance* instance = service.Instance().get();
  if (base::Error refused = refusal(instance)) return refused;

  // Sorting by name makes the order of registration and of the first error independent of how
  // Methods() lists the methods. Stability keeps overloads that share a name in their listed
  // order.
  std::vector<const MethodDeclaration*> methods;
  for (const MethodDeclaration& m : instance->Methods()) methods.push_back(&m);
  std::stable_sort(methods.begin(), methods.end(),
                   [](const MethodDeclaration* a, const MethodDeclaration* b) { return a->Name < b->Name; });

  // Without a service option, the Bindings' own function is used alone.
  const MarshalErrorFunc marshal = service.Options().MarshalError
                                       ? ChainMarshalError(service.Options().MarshalError, marshalError_)
                                       : marshalError_;
  // Each bound method's callable holds a copy of this pointer, which keeps the object alive for as
  // long as the method stays bound.
  const std::shared_ptr<void> object = instance->Object();
  App* app = globalApplication();

  // Checked against earlier services and, so that overloads or a name listed twice cannot replace one
  // another, against the methods of this service that passed before.
  std::vector<std::unique_ptr<BoundMethod>> passed;
  for (const MethodDeclaration* m : methods) {
    std::string fqn = base::Sprintf("%s.%s.%s", instance->PackagePath(), instance->TypeName(), m->Name);
    // Distinct names can hash alike, which the check below reports.
    const uint32_t id = internal::hash::Fnv(fqn);
    const bool nameTaken = boundMethods_.contains(fqn) ||
                           std::any_of(passed.begin(), passed.end(), [&](const auto& b) { return b->FQN == fqn; });
    if (nameTaken) {
      return base::Errorf(
          "bound method '%s' is already registered. Please note that you can register at most one service of each "
          "type; additional instances must be wrapped in dedicated structs",
          fqn);
    }
    // The name is known to be new at this point, so an equal ID is a true collision. Earlier
    // services are checked before this service's methods, and the first match is the one named.
    const BoundMethod* sameID = nullptr;
    if (auto it = boundByID_.find(id); it != boundByID_.end()) sameID = it->second;
    for (const auto& b : passed) {
      if (sameID == nullptr && b->ID == id) sameID = b.get();
    }
    if (sameID != nullptr) {
      return base::Errorf(
          "oh wow, we're sorry about this! Amazingly, a hash collision was detected for method '%s' (it generates "
          "the same hash as '%s'). To use this method, please rename it. Sorry :(",
          fqn, sameID->FQN);
    }
    // Alias entries are keyed by alias, so finding one for this ID scans the values.
    if (app != nullptr) {
      auto alias = std::find_if(methodAliases_.begin(), methodAliases_.end(),
                                [id](const auto& entry) { return entry.second == id; });
      if (alias != methodAliases_.end()) {
        app->debug("Registering bound method:", "fqn", fqn, "id", id, "alias", alias->first);
      } else {
        app->debug("Registering bound method:", "fqn", fqn, "id", id);
      }
    }

    auto bound = std::make_unique<BoundMethod>();
    bound->Method = [object, invoke = m->invoke, fqn](const base::Context& ctx, CallArguments args) {
      return invoke(object.get(), fqn, ctx, args);
    };
    bound->Name = std::string(m->Name);
    bound->FQN = std::move(fqn);
    bound->Inputs = m->Inputs;
    bound->Outputs = m->Outputs;
    bound->marshalError = marshal;
    bound->ID = id;
    bound->needsContext = m->needsContext;
    bound->isVariadic = m->isVariadic;
    passed.push_back(std::move(bound));
  }

  // Storing starts only once every method has passed.
  for (auto& bound : passed) {
    boundByID_.emplace(bound->ID, bound.get());
    // The key is copied out first so it does not depend on reading bound while bound is being
    // moved into the map.
    std::string fqn = bound->FQN;
    boundMethods_.emplace(std::move(fqn), std::move(bound));
  }
  return nullptr;
}

const BoundMethod* Bindings::Get(std::string_view fqn) const {
  auto it = boundMethods_.find(fqn);
  return it == boundMethods_.end() ? nullptr : it->second.get();
}

const BoundMethod* Bindings::GetByID(uint32_t id) const {
  // An ID with no alias entry is looked up as it is; an unknown ID yields null.
  if (auto alias = methodAliases_.find(id); alias != methodAliases_.end()) id = alias->second;
  auto it = boundByID_.find(id);
  return it == boundByID_.end() ? nullptr : it->second;
}

// Without an option, the default alone is used; otherwise the option runs first, ahead of the
// default.
MarshalErrorFunc applicationMarshalError(MarshalErrorFunc option) {
  if (!option) return DefaultMarshalError;
  return ChainMarshalError(std::move(option), DefaultMarshalError);
}

}  // namespace tolvy::application
