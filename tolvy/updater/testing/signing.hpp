// Keys and signatures for tests: Ed25519 and Ed25519ph with libsodium, ECDSA with OpenSSL, public keys in the
// forms the updater reads (raw, PEM, DER).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tolvy::updater::testing {

struct Ed25519Key {
  std::string publicKey;  // 32 bytes
  std::string secretKey;  // 64 bytes (seed and public key)
};

Ed25519Key NewEd25519Key();
Ed25519Key Ed25519KeyFromSeed(std::string_view seed32);
std::string SignEd25519(const Ed25519Key& key, std::string_view message);
// Ed25519ph with an empty context over message (hashed here with SHA-512).
std::string SignEd25519ph(const Ed25519Key& key, std::string_view message);
// The same, for a message given by its SHA-512 (composed in the test helper from libsodium's primitives).
std::string SignEd25519phPrehashed(const Ed25519Key& key, std::string_view sha512);

// The PKIX SubjectPublicKeyInfo of an Ed25519 public key.
std::string Ed25519PublicDER(std::string_view publicKey);
// DER wrapped in a PEM block of the given type.
std::string PEM(std::string_view der, std::string_view type = "PUBLIC KEY");

// An ECDSA key on "P-256" or "P-384" (or an RSA key, for wrong-type tests: "rsa").
class PKey {
 public:
  static PKey Generate(std::string_view kind);
  // From a PEM or DER private key.
  static PKey FromPrivatePEM(std::string_view pem);
  std::string PublicDER() const;
  // An ECDSA signature over a hash value, in DER.
  std::string SignDigestDER(std::string_view digest) const;

  struct Impl;
  std::shared_ptr<Impl> impl;
};

// A DER ECDSA signature as 64 raw bytes, r then s.
std::string ECDSADERToRaw(std::string_view der);

std::string SHA256(std::string_view data);
std::string SHA512(std::string_view data);
std::string FromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);

}  // namespace tolvy::updater::testing
