/*
 * Makes a byte stream defined by a seed, which can be read from any offset and hashed in pieces.
 */
#include "tolvy/updater/testing/generated.hpp"

#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace tolvy::updater::testing {
namespace {

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

void FillGenerated(std::uint64_t seed, std::uint64_t offset, char* out, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint64_t pos = offset + i;
    // The body is a run of 8-byte words, and word k is mixed from the seed and k alone. So any
    // byte depends only on the seed and its offset. A word's bytes are copied in host byte order.
    const std::uint64_t word = mix(seed * 0x100000001b3ULL ^ (pos / 8));
    const std::size_t within = pos % 8;
    // Example: offset 5 with n 10 takes bytes 5 to 7 of word 0, then the first 7 bytes of word 1.
    const std::size_t take = std::min<std::size_t>(8 - within, n - i);
    char bytes[8];
    std::memcpy(bytes, &word, 8);
    std::memcpy(out + i, bytes + within, take);
    i += take;
  }
}

std::string Generated(std::uint64_t seed, std::uint64_t offset, std::size_t n) {
  std::string out(n, '\0');
  FillGenerated(seed, offset, out.data(), n);
  return out;
}

std::string GeneratedDigest(std::uint64_t seed, std::uint64_t size, std::string_view algo) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Any algo other than "sha512" gives SHA-256.
  EVP_DigestInit_ex(ctx, algo == "sha512" ? EVP_sha512() : EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 20);
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size - at));
    FillGenerated(seed, at, buf.data(), n);
    EVP_DigestUpdate(ctx, buf.data(), n);
    at += n;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  return std::string(reinterpret_cast<const char*>(md), len);
}

}  // namespace tolvy::updater::testing
