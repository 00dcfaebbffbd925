// Identifiers of bound methods: the 32-bit FNV-1a hash of the method's fully qualified name, which pages
// compute the same way.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvy::internal::hash {

inline constexpr uint32_t kFnvOffsetBasis = 0x811c9dc5u;
inline constexpr uint32_t kFnvPrime = 0x01000193u;

constexpr uint32_t Fnv(std::string_view text) {
  uint32_t h = kFnvOffsetBasis;
  for (char c : text) {
    h ^= static_cast<uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

}  // namespace tolvy::internal::hash
