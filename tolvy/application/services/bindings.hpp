// The registry of service methods that page script may call, filed under their fully qualified names and
// their 32-bit IDs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tolvy/application/services/bound_method.hpp"
#include "tolvy/application/services/service.hpp"
#include "tolvy/base/error.hpp"

namespace tolvy::application {

class Bindings {
 public:
  // marshalError is the application's marshaller (see applicationMarshalError); aliases map alias IDs to
  // real IDs.
  Bindings(MarshalErrorFunc marshalError, std::map<uint32_t, uint32_t> aliases);

  // Registers every declared method of the service; on a refusal or a clash nothing of it is registered.
  base::Error Add(const Service& service);
  // The method of that fully qualified name, or null. The pointer lives as long as the registry.
  const BoundMethod* Get(std::string_view fqn) const;
  // The method of that ID, an alias resolved first (one step), or null.
  const BoundMethod* GetByID(uint32_t id) const;

 private:
  struct stringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  // Filled while services start, before any page can call; read without a lock afterwards.
  MarshalErrorFunc marshalError_;
  std::unordered_map<std::string, std::unique_ptr<BoundMethod>, stringHash, std::equal_to<>> boundMethods_;
  std::unordered_map<uint32_t, const BoundMethod*> boundByID_;
  std::map<uint32_t, uint32_t> methodAliases_;
};

// The application's marshaller: the MarshalError option, falling back to the default one.
MarshalErrorFunc applicationMarshalError(MarshalErrorFunc option);

}  // namespace tolvy::application
