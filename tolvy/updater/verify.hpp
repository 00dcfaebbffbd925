// Digest and signature checks of a downloaded artifact against the configured public key.
#pragma once

#include <string>
#include <string_view>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/updater/release.hpp"

namespace tolvy::updater {

// The whole decision: digest, then signature with the algorithm the record names. With a key configured, a
// record without an algorithm and a signature (or no record) is refused.
base::Error runVerification(std::string_view digest, const Verification* record, std::string_view key);

// Equal lengths and equal bytes; every byte is read whatever the first difference.
bool digestsEqual(std::string_view a, std::string_view b);

// The 32-byte Ed25519 key from 32 raw bytes, or a PKIX key in PEM (first block, any type) or DER.
base::Result<std::string> parseEd25519Public(std::string_view key);

// A PKIX ECDSA key in PEM or DER.
struct ecdsaPublicKey {
  std::string curve;  // "P-256", "P-384", ...
  std::string der;    // the SubjectPublicKeyInfo
};
base::Result<ecdsaPublicKey> parseECDSAPublic(std::string_view key);

// r and s as unsigned big-endian bytes, from 64 raw bytes or a DER SEQUENCE of two INTEGERs.
struct ecdsaSignature {
  std::string r;
  std::string s;
};
base::Result<ecdsaSignature> splitECDSASig(std::string_view sig);

// Verification primitives, exposed for tests.
bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view sig);
// Ed25519ph with an empty context, given the message's SHA-512 instead of the message.
base::Error verifyEd25519ph(std::string_view publicKey, std::string_view prehash, std::string_view sig);
bool verifyECDSAP256(const ecdsaPublicKey& key, std::string_view digest, const ecdsaSignature& sig);

}  // namespace tolvy::updater
