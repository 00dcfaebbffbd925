/*
 * Verifies a downloaded release against its verification record and the configured public key.
 * runVerification applies the rules for which combinations of key, digest and signature pass, then
 * picks a verifier by the record's algorithm name: Ed25519 over the digest, Ed25519ph with a
 * 64-byte prehash, or ECDSA on P-256. Public keys come either as 32 raw Ed25519 bytes or as PKIX
 * DER, optionally wrapped in PEM, and are parsed through OpenSSL; signatures are checked with
 * libsodium or OpenSSL. Updater::verify copies the last digest and the key under the shared lock
 * and runs all of this without holding it.
 */
#include "tolvy/updater/verify.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sodium.h>

#include <map>
#include <memory>
#include <optional>

#include "tolvy/base/base64.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/updater/updater.hpp"

namespace tolvy::updater {
namespace {

// Runs sodium_init once during static initialisation. A negative result marks libsodium unusable,
// and both Ed25519 checks then reject every signature.
const bool sodiumReady = [] { return sodium_init() >= 0; }();

// The contents of the first well-formed PEM block, whatever its type.
std::optional<std::string> firstPEMBlock(std::string_view data) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  std::size_t from = 0;
  // Each "-----BEGIN " found is tried in turn. A candidate that is malformed, has no matching END
  // line or fails to decode is skipped, and the search goes on after it.
  while ((from = data.find(kBegin, from)) != std::string_view::npos) {
    const std::size_t at = from;
    from += kBegin.size();
    // The marker only counts at the start of the data or of a line.
    if (at != 0 && data[at - 1] != '\n') continue;
    const std::size_t typeEnd = data.find(kDashes, from);
    const std::size_t lineEnd = data.find('\n', from);
    // The type must close with dashes on the same line; for example, "-----BEGIN PUBLIC
    // KEY-----\n" gives the type "PUBLIC KEY".
    if (typeEnd == std::string_view::npos || lineEnd == std::string_view::npos || typeEnd > lineEnd) continue;
    const std::string_view type = data.substr(from, typeEnd - from);
    // The END line must name the same type.
    const std::string end = "-----END " + std::string(type) + "-----";
    const std::size_t endAt = data.find(end, lineEnd);
    if (endAt == std::string_view::npos) continue;
    std::string_view body = data.substr(lineEnd + 1, endAt - lineEnd - 1);
    // Optional "Key: value" headers end at the first empty line.
    const std::size_t firstLine = body.find('\n');
    // Headers are only recognised by a colon in the body's first line. A header block with no
    // blank line after it causes the whole block to be skipped.
    if (body.substr(0, firstLine).find(':') != std::string_view::npos) {
      const std::size_t blank = body.find("\n\n");
      if (blank == std::string_view::npos) continue;
      body = body.substr(blank + 2);
    }
    std::string text;
    for (char c : body) {
      // Line breaks, spaces and tabs are removed before base64 decoding.
      if (c != '\n' && c != '\r' && c != ' ' && c != '\t') text += c;
    }
    auto der = base::Base64Decode(text);
    // The decoded bytes are returned as DER unchecked; parsePKIX does the checking.
    if (der.Ok()) return std::move(der.Value());
  }
  return std::nullopt;
}

using pkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string curveName(const EVP_PKEY* pkey) {
  char group[64] = {0};
  std::size_t len = 0;
  // If reading the OpenSSL group name fails, or the name is not in the table, the result is an
  // empty string, which callers treat as an unsupported curve.
  if (EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) != 1) return "";
  // Maps OpenSSL's group names to the names the rest of the file compares; for example, prime256v1
  // becomes P-256.
  static const std::map<std::string, std::string, std::less<>> names = {
      {"prime256v1", "P-256"}, {"secp224r1", "P-224"}, {"secp384r1", "P-384"}, {"secp521r1", "P-521"}};
  auto it = names.find(std::string_view(group, len));
  return it == names.end() ? "" : it->second;
}

// A PKIX SubjectPublicKeyInfo read to its end, and the name of the key's type as the errors give it.
struct pkixKey {
  pkeyPtr pkey{nullptr, &EVP_PKEY_free};
  // Only used in wrong-type error messages.
  std::string typeName;
  // Keeps the DER so that an EC key can be loaded again at verification time.
  std::string der;
};

base::Result<pkixKey> parsePKIX(std::string_view bytes) {
  // If there is no well-formed PEM block, the input is used as DER bytes as given.
  std::string der = firstPEMBlock(bytes).value_or(std::string(bytes));
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* start = p;
  pkixKey key;
  // d2i_PUBKEY advances p past what it consumed, which the trailing-data check relies on.
  key.pkey.reset(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (!key.pkey) return base::NewError("malformed public key");
  // The key must fill the input exactly; any byte after the SubjectPublicKeyInfo is refused.
  if (static_cast<std::size_t>(p - start) != der.size()) return base::NewError("trailing data after public key");
  switch (EVP_PKEY_get_base_id(key.pkey.get())) {
    case EVP_PKEY_ED25519:
      key.typeName = "ed25519.PublicKey";
      break;
    case EVP_PKEY_EC:
      // An EC key on a curve outside the four in the table is refused here, before any verifier
      // sees it.
      if (curveName(key.pkey.get()).empty()) return base::NewError("unsupported elliptic curve");
      key.typeName = "*ecdsa.PublicKey";
      break;
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
      key.typeName = "*rsa.PublicKey";
      break;
    case EVP_PKEY_DSA:
      key.typeName = "*dsa.PublicKey";
      break;
    // These other types are parsed only so that the verifiers' wrong-type errors can name them.
    case EVP_PKEY_X25519:
      key.typeName = "*ecdh.PublicKey";
      break;
    default:
      return base::NewError("unknown public key algorithm");
  }
  key.der = std::move(der);
  return key;
}

// A strict DER reader for what an ECDSA signature may hold: definite minimal lengths, minimal
// non-negative integers.
class derReader {
 public:
  explicit derReader(std::string_view data) : data_(data) {}
  bool empty() const { return pos_ == data_.size(); }
  std::string_view rest() const { return data_.substr(pos_); }

  // Reads one element with the given tag, returns its contents and moves past it. After an error
  // the position may be partly advanced.
  base::Result<std::string_view> element(unsigned char tag) {
    if (pos_ >= data_.size()) return base::NewError("data truncated");
    if (static_cast<unsigned char>(data_[pos_]) != tag) return base::NewError("unexpected tag");
    ++pos_;
    if (pos_ >= data_.size()) return base::NewError("data truncated");
    // A length below 0x80 is given by this one byte; otherwise the low seven bits count the length
    // bytes that follow.
    std::size_t len = static_cast<unsigned char>(data_[pos_++]);
    if (len & 0x80) {
      const std::size_t count = len & 0x7f;
      // Zero length bytes (the indefinite form) and more than four are refused.
      if (count == 0 || count > 4) return base::NewError("unsupported length");
      len = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (pos_ >= data_.size()) return base::NewError("data truncated");
        const auto b = static_cast<unsigned char>(data_[pos_++]);
        if (i == 0 && b == 0) return base::NewError("non-minimal length");
        len = (len << 8) | b;
      }
      // The long form must be needed: 0x81 0x7F is refused because 0x7F fits the short form, while
      // 0x81 0x80 gives 128.
      if (len < 0x80) return base::NewError("non-minimal length");
    }
    // Compared against the remaining bytes so that a huge len cannot overflow pos_ plus len.
    if (len > data_.size() - pos_) return base::NewError("data truncated");
    auto out = data_.substr(pos_, len);
    pos_ += len;
    return out;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// Returns a DER INTEGER's magnitude as big-endian bytes without the sign padding byte. For
// example, 00 80 gives 80; 80 is negative; 00 7F is refused because its 00 is unneeded; a lone 00
// gives an empty string, meaning zero.
base::Result<std::string> derUnsigned(std::string_view content) {
  if (content.empty()) return base::NewError("empty integer");
  const auto first = static_cast<unsigned char>(content[0]);
  if (first & 0x80) return base::NewError("negative integer");
  if (content.size() > 1 && first == 0 && !(static_cast<unsigned char>(content[1]) & 0x80)) {
    return base::NewError("integer not minimally encoded");
  }
  if (first == 0) content.remove_prefix(1);
  return std::string(content);
}

// One signature scheme. digest is the downloaded artifact's digest, record supplies the signature,
// and key holds the configured key bytes.
class verifier {
 public:
  virtual ~verifier() = default;
  virtual base::Error verify(std::string_view digest, const Verification& record, std::string_view key) const = 0;
};

class ed25519Verifier final : public verifier {
  base::Error verify(std::string_view digest, const Verification& record, std::string_view key) const override {
    auto pk = parseEd25519Public(key);
    if (!pk.Ok()) return pk.Err();
    // The digest itself is the signed message; the artifact is not hashed again.
    if (!verifyEd25519(pk.Value(), digest, record.Signature)) {
      return base::NewError("updater: ed25519 signature did not verify");
    }
    return nullptr;
  }
};

class ed25519phVerifier final : public verifier {
  base::Error verify(std::string_view digest, const Verification& record, std::string_view key) const override {
    auto pk = parseEd25519Public(key);
    if (!pk.Ok()) return pk.Err();
    // The digest serves as the SHA-512 prehash, so it must be 64 bytes; a 32-byte SHA-256 digest
    // is refused.
    if (digest.size() != 64) return base::Errorf("updater: ed25519ph requires sha512 digest, got %d bytes", digest.size());
    if (auto err = verifyEd25519ph(pk.Value(), digest, record.Signature)) {
      return base::Errorf("updater: ed25519ph signature did not verify: %w", err);
    }
    return nullptr;
  }
};

class ecdsaP256Verifier final : public verifier {
  base::Error verify(std::string_view digest, const Verification& record, std::string_view key) const override {
    auto pk = parseECDSAPublic(key);
    if (!pk.Ok()) return pk.Err();
    // A key on any other accepted curve is refused here.
    if (pk->curve != "P-256") return base::Errorf("updater: ecdsa-p256 requires P-256 key, got %s", pk->curve);
    auto sig = splitECDSASig(record.Signature);
    if (!sig.Ok()) return sig.Err();
    if (!verifyECDSAP256(pk.Value(), digest, sig.Value())) {
      return base::NewError("updater: ecdsa-p256 signature did not verify");
    }
    return nullptr;
  }
};

// The verifiers are function-local statics, so the returned pointer stays valid for the rest of
// the program. Names must match exactly, including case.
base::Result<const verifier*> verifierFor(const std::string& algo) {
  static const ed25519Verifier ed25519;
  static const ed25519phVerifier ed25519ph;
  static const ecdsaP256Verifier ecdsaP256;
  static const std::map<std::string, const verifier*, std::less<>> registry = {
      {"ed25519", &ed25519}, {"ed25519ph", &ed25519ph}, {"ecdsa-p256", &ecdsaP256}};
  auto it = registry.find(algo);
  if (it == registry.end()) return base::Errorf("updater: unsupported signature algorithm %q", algo);
  return it->second;
}

const auto* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

// Once the lengths match, the comparison takes the same time wherever the bytes differ. Different
// lengths return false at once.
bool digestsEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

base::Result<std::string> parseEd25519Public(std::string_view key) {
  // Exactly 32 bytes are always taken as a raw key and never parsed as DER.
  if (key.size() == crypto_sign_ed25519_PUBLICKEYBYTES) return std::string(key);
  auto parsed = parsePKIX(key);
  if (!parsed.Ok()) return base::Errorf("updater: ed25519 public key parse: %w", parsed.Err());
  if (EVP_PKEY_get_base_id(parsed->pkey.get()) != EVP_PKEY_ED25519) {
    return base::Errorf("updater: ed25519 public key has wrong type %s", parsed->typeName);
  }
  std::string raw(crypto_sign_ed25519_PUBLICKEYBYTES, '\0');
  std::size_t len = raw.size();
  // Extracts the raw key bytes; any length other than 32 counts as malformed.
  if (EVP_PKEY_get_raw_public_key(parsed->pkey.get(), reinterpret_cast<unsigned char*>(raw.data()), &len) != 1 ||
      len != raw.size()) {
    return base::Errorf("updater: ed25519 public key parse: %w", base::NewError("malformed public key"));
  }
  return raw;
}

base::Result<ecdsaPublicKey> parseECDSAPublic(std::string_view key) {
  auto parsed = parsePKIX(key);
  if (!parsed.Ok()) return base::Errorf("updater: ecdsa public key parse: %w", parsed.Err());
  if (EVP_PKEY_get_base_id(parsed->pkey.get()) != EVP_PKEY_EC) {
    return base::Errorf("updater: ecdsa public key has wrong type %s", parsed->typeName);
  }
  // The curve is already known here, because parsePKIX refused curves outside the table.
  return ecdsaPublicKey{.curve = curveName(parsed->pkey.get()), .der = std::move(parsed->der)};
}

base::Result<ecdsaSignature> splitECDSASig(std::string_view sig) {
  // Exactly 64 bytes are always read as r then s, 32 bytes each, and never as DER.
  if (sig.size() == 64) return ecdsaSignature{.r = std::string(sig.substr(0, 32)), .s = std::string(sig.substr(32))};
  auto unrecognised = [](const base::Error& err) {
    return base::Errorf("updater: ecdsa signature format unrecognised: %w", err);
  };
  derReader outer(sig);
  auto seq = outer.element(0x30);
  if (!seq.Ok()) return unrecognised(seq.Err());
  // The SEQUENCE must fill the whole signature.
  if (!outer.empty()) return base::NewError("updater: ecdsa signature has trailing data");
  derReader inner(seq.Value());
  std::string parts[2];
  for (auto& part : parts) {
    if (inner.empty()) return base::NewError("updater: ecdsa signature missing r/s");
    auto content = inner.element(0x02);
    if (!content.Ok()) return unrecognised(content.Err());
    auto value = derUnsigned(content.Value());
    if (!value.Ok()) return unrecognised(value.Err());
    part = std::move(value.Value());
  }
  // Exactly two INTEGERs, r then s, must fill the SEQUENCE.
  if (!inner.empty()) return unrecognised(base::NewError("extra data in sequence"));
  return ecdsaSignature{.r = std::move(parts[0]), .s = std::move(parts[1])};
}

// Checks a detached Ed25519 signature over message; wrong sizes return false rather than an error.
bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view sig) {
  if (!sodiumReady || publicKey.size() != crypto_sign_ed25519_PUBLICKEYBYTES ||
      sig.size() != crypto_sign_ed25519_BYTES) {
    return false;
  }
  return crypto_sign_ed25519_verify_detached(bytes(sig), bytes(message), message.size(), bytes(publicKey)) == 0;
}

// RFC 8032's check [S]B = R + [k]A with k = SHA-512(dom2(1, "") || R || A || PH(M)), taking PH(M) as
// given, composed from libsodium's group operations under the acceptance rules of its own verifier: S
// below the group order, neither the key nor R of small order, the computed R compared by encoding.
base::Error verifyEd25519ph(std::string_view publicKey, std::string_view prehash, std::string_view sig) {
  // Every failure returns this same error, so callers cannot tell which check failed.
  const base::Error invalid = base::NewError("ed25519: invalid signature");
  if (!sodiumReady || publicKey.size() != 32 || prehash.size() != 64 || sig.size() != 64) return invalid;
  const unsigned char* R = bytes(sig);
  const unsigned char* S = R + 32;
  const unsigned char* A = bytes(publicKey);

  // S < L: S's encoding is canonical when reducing it changes nothing.
  unsigned char wide[64] = {0};
  // S is little-endian, so reducing it from the low half of a zeroed 64-byte buffer gives S mod L,
  // which equals S only when S was already below L.
  std::copy(S, S + 32, wide);
  unsigned char reduced[32];
  crypto_core_ed25519_scalar_reduce(reduced, wide);
  if (sodium_memcmp(reduced, S, 32) != 0) return invalid;
  if (!crypto_core_ed25519_is_valid_point(A)) return invalid;  // canonical, on the curve, not of small order
  // An R that is not a canonical point of the prime-order group (small order included) can never equal the
  // point computed below except as the identity, which libsodium's verifier refuses too.
  if (!crypto_core_ed25519_is_valid_point(R)) return invalid;

  // The dom2 prefix with flag 1 and an empty context: 32 text bytes, then 0x01 and 0x00.
  static constexpr std::string_view kDom2 = "SigEd25519 no Ed25519 collisions\x01\x00";
  crypto_hash_sha512_state st;
  crypto_hash_sha512_init(&st);
  // The length is written as 34 because the view's own length stops at the embedded zero byte.
  crypto_hash_sha512_update(&st, bytes(kDom2), 34);
  crypto_hash_sha512_update(&st, R, 32);
  crypto_hash_sha512_update(&st, A, 32);
  crypto_hash_sha512_update(&st, bytes(prehash), 64);
  unsigned char h[64];
  crypto_hash_sha512_final(&st, h);
  unsigned char k[32];
  crypto_core_ed25519_scalar_reduce(k, h);

  unsigned char sB[32], kA[32], check[32];
  // Computes [S]B minus [k]A, which must encode exactly as R; crypto_verify_32 compares the two in
  // constant time.
  if (crypto_scalarmult_ed25519_base_noclamp(sB, S) != 0) return invalid;
  if (crypto_scalarmult_ed25519_noclamp(kA, k, A) != 0) return invalid;
  if (crypto_core_ed25519_sub(check, sB, kA) != 0) return invalid;
  if (crypto_verify_32(check, R) != 0) return invalid;
  return nullptr;
}

bool verifyECDSAP256(const ecdsaPublicKey& key, std::string_view digest, const ecdsaSignature& sig) {
  // The key is loaded again from its stored DER on each verification.
  const auto* p = bytes(key.der);
  pkeyPtr pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(key.der.size())), &EVP_PKEY_free);
  if (!pkey) return false;
  ECDSA_SIG* raw = ECDSA_SIG_new();
  // r and s are big-endian, so leading zeros from the 64-byte form change nothing.
  BIGNUM* r = BN_bin2bn(bytes(sig.r), static_cast<int>(sig.r.size()), nullptr);
  BIGNUM* s = BN_bin2bn(bytes(sig.s), static_cast<int>(sig.s.size()), nullptr);
  // On success ECDSA_SIG_set0 takes ownership of r and s. On any failure each one is freed here,
  // and freeing null does nothing.
  if (!raw || !r || !s || ECDSA_SIG_set0(raw, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(raw);
    return false;
  }
  unsigned char* der = nullptr;
  // The pair is encoded again as DER, the signature form EVP_PKEY_verify takes, so both accepted
  // input forms reach OpenSSL the same way.
  const int derLen = i2d_ECDSA_SIG(raw, &der);
  ECDSA_SIG_free(raw);
  if (derLen <= 0) return false;
  // A digest longer than the curve's order is cut to its leftmost 256 bits.
  const std::size_t hashLen = std::min<std::size_t>(digest.size(), 32);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey.get(), nullptr);
  const bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 &&
                  EVP_PKEY_verify(ctx, der, static_cast<std::size_t>(derLen), bytes(digest), hashLen) == 1;
  EVP_PKEY_CTX_free(ctx);
  OPENSSL_free(der);
  return ok;
}

// The rules, in order: a configured key requires a signed release; with no record nothing more is
// checked; a record's digest, when present, must match; an unsigned record passes; an unknown
// algorithm fails before the key is looked at; a signed record with no key fails. For example, no
// key plus a record with a matching digest and no signature returns null.
base::Error runVerification(std::string_view digest, const Verification* record, std::string_view key) {
  // A release only counts as signed when it has both an algorithm name and signature bytes.
  const bool signedRelease = record && !record->SignatureAlgo.empty() && !record->Signature.empty();
  if (!key.empty() && !signedRelease) {
    return base::NewError("updater: release is not signed but a public key is configured");
  }
  if (!record) return nullptr;
  if (!record->Digest.empty() && !digestsEqual(record->Digest, digest)) {
    return base::NewError("updater: digest mismatch");
  }
  if (!signedRelease) return nullptr;
  auto v = verifierFor(record->SignatureAlgo);
  if (!v.Ok()) return v.Err();
  if (key.empty()) return base::NewError("updater: signature requires a public key but none configured");
  return v.Value()->verify(digest, *record, key);
}

base::Error Updater::verify(const Release& release) {
  std::string digest;
  std::string key;
  {
    // Copies the digest and the key under the shared lock so the checks below run without holding
    // it.
    std::shared_lock lock(mu_);
    digest = lastDigest_;
    key = cfg_ ? cfg_->PublicKey : std::string();
  }
  // A record paired with an empty digest fails here rather than being compared against nothing.
  if (release.Verification && digest.empty()) {
    return base::NewError("updater: no digest available; download path bug");
  }
  return runVerification(digest, release.Verification.get(), key);
}

}  // namespace tolvy::updater
