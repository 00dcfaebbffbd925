/*
 * Joins a package path and a type name as "package.Name", reserving the exact length first.
 */
#include "tolvy/application/services/type_name.hpp"

namespace tolvy::application::detail {

std::string qualifiedName(std::string_view packagePath, std::string_view typeName) {
  std::string out;
  out.reserve(packagePath.size() + 1 + typeName.size());
  out.append(packagePath).append(".").append(typeName);
  return out;
}

}  // namespace tolvy::application::detail
