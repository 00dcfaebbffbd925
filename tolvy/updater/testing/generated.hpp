// Large bodies made while they are sent: the byte at every offset is a function of a seed, so a server can
// produce any slice and a test can compute the same digest without holding the body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvy::updater::testing {

// Fills out with the bytes of the body (seed) from offset on.
void FillGenerated(std::uint64_t seed, std::uint64_t offset, char* out, std::size_t n);

std::string Generated(std::uint64_t seed, std::uint64_t offset, std::size_t n);

// SHA-256 ("sha256") or SHA-512 ("sha512") of the first size bytes of the body, computed in chunks.
std::string GeneratedDigest(std::uint64_t seed, std::uint64_t size, std::string_view algo);

}  // namespace tolvy::updater::testing
