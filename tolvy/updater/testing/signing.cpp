/*
 * Builds keys and signatures for updater tests. libsodium makes Ed25519 keys and plain and
 * prehashed Ed25519ph signatures, one prehashed signer being assembled from its scalar and hash
 * primitives; OpenSSL generates ECDSA and RSA keys, exports public keys as DER, signs digests and
 * computes hashes. PKey shares one OpenSSL key between copies through Impl. Every failed step
 * throws through need.
 */
#include "tolvy/updater/testing/signing.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sodium.h>

#include <stdexcept>

#include "tolvy/base/base64.hpp"

namespace tolvy::updater::testing {
namespace {

// Reinterprets the view's chars as the unsigned bytes both libraries take; the pointer lives only
// as long as the viewed storage.
const unsigned char* u(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Every failure becomes a runtime_error naming the step, so a test stops instead of carrying on
// with a bad key or signature.
void need(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("signing helper: ") + what);
}

// The buffer fits the largest digest OpenSSL offers; n gives the real size, 32 for SHA-256 and 64
// for SHA-512.
std::string digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  need(EVP_Digest(data.data(), data.size(), out, &n, md, nullptr) == 1, "digest");
  return std::string(reinterpret_cast<const char*>(out), n);
}

}  // namespace

// PKey copies share one Impl, and the key is freed when the last copy goes.
struct PKey::Impl {
  EVP_PKEY* pkey = nullptr;
  ~Impl() { EVP_PKEY_free(pkey); }
};

Ed25519Key NewEd25519Key() {
  // sodium_init returns 1 when already done, which the >= 0 check accepts, so calling it on every
  // key is allowed.
  need(sodium_init() >= 0, "sodium_init");
  Ed25519Key k{std::string(32, '\0'), std::string(64, '\0')};
  crypto_sign_ed25519_keypair(reinterpret_cast<unsigned char*>(k.publicKey.data()),
                              reinterpret_cast<unsigned char*>(k.secretKey.data()));
  return k;
}

// The same seed always yields the same pair, which suits fixed test vectors; a seed of any length
// other than 32 throws.
Ed25519Key Ed25519KeyFromSeed(std::string_view seed32) {
  need(sodium_init() >= 0 && seed32.size() == 32, "seed");
  Ed25519Key k{std::string(32, '\0'), std::string(64, '\0')};
  crypto_sign_ed25519_seed_keypair(reinterpret_cast<unsigned char*>(k.publicKey.data()),
                                   reinterpret_cast<unsigned char*>(k.secretKey.data()), u(seed32));
  return k;
}

std::string SignEd25519(const Ed25519Key& key, std::string_view message) {
  std::string sig(64, '\0');
  crypto_sign_ed25519_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, u(message), message.size(),
                               u(key.secretKey));
  return sig;
}

// The streaming state hashes message with SHA-512 itself, so a long message need not be prehashed
// by the caller.
std::string SignEd25519ph(const Ed25519Key& key, std::string_view message) {
  crypto_sign_ed25519ph_state st;
  crypto_sign_ed25519ph_init(&st);
  crypto_sign_ed25519ph_update(&st, u(message), message.size());
  std::string sig(64, '\0');
  crypto_sign_ed25519ph_final_create(&st, reinterpret_cast<unsigned char*>(sig.data()), nullptr, u(key.secretKey));
  return sig;
}

// RFC 8032 section 5.1.6 with PH(M) given: r = H(dom2 || prefix || PH), R = rB, k = H(dom2 || R || A || PH),
// S = r + k*s.
std::string SignEd25519phPrehashed(const Ed25519Key& key, std::string_view sha512) {
  need(sha512.size() == 64, "prehash length");
  // Passed with an explicit length of 34 because a string_view built from this literal stops at
  // its embedded zero byte; the last two bytes are the prehash flag and the empty context's
  // length.
  static constexpr std::string_view kDom2 = "SigEd25519 no Ed25519 collisions\x01\x00";
  unsigned char az[64];
  // The seed is the first 32 bytes of secretKey; after clamping, the low half of its hash is the
  // secret scalar and the high half is the prefix hashed into the nonce.
  crypto_hash_sha512(az, u(key.secretKey), 32);
  az[0] &= 248;
  az[31] &= 127;
  az[31] |= 64;
  unsigned char nonce[64];
  crypto_hash_sha512_state st;
  crypto_hash_sha512_init(&st);
  crypto_hash_sha512_update(&st, u(kDom2), 34);
  crypto_hash_sha512_update(&st, az + 32, 32);
  crypto_hash_sha512_update(&st, u(sha512), 64);
  crypto_hash_sha512_final(&st, nonce);
  unsigned char r[32];
  crypto_core_ed25519_scalar_reduce(r, nonce);
  unsigned char R[32];
  // noclamp because r is already reduced and must be used unchanged.
  need(crypto_scalarmult_ed25519_base_noclamp(R, r) == 0, "R");
  unsigned char h[64];
  crypto_hash_sha512_init(&st);
  crypto_hash_sha512_update(&st, u(kDom2), 34);
  crypto_hash_sha512_update(&st, R, 32);
  crypto_hash_sha512_update(&st, u(key.publicKey), 32);
  crypto_hash_sha512_update(&st, u(sha512), 64);
  crypto_hash_sha512_final(&st, h);
  unsigned char k[32], s[32], ks[32], S[32];
  crypto_core_ed25519_scalar_reduce(k, h);
  // s is the clamped secret scalar; reduce it to a canonical scalar first.
  unsigned char wide[64] = {0};
  // Zero-extending to 64 bytes lets the 64-byte reduce bring the clamped value below the group
  // order.
  std::copy(az, az + 32, wide);
  crypto_core_ed25519_scalar_reduce(s, wide);
  crypto_core_ed25519_scalar_mul(ks, k, s);
  crypto_core_ed25519_scalar_add(S, r, ks);
  std::string sig(reinterpret_cast<const char*>(R), 32);
  sig.append(reinterpret_cast<const char*>(S), 32);
  return sig;
}

// OpenSSL accepts only a 32-byte raw key here; any other length makes creation fail and throws.
std::string Ed25519PublicDER(std::string_view publicKey) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u(publicKey), publicKey.size());
  need(pkey != nullptr, "ed25519 key");
  unsigned char* der = nullptr;
  const int n = i2d_PUBKEY(pkey, &der);
  EVP_PKEY_free(pkey);
  need(n > 0, "i2d_PUBKEY");
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return out;
}

std::string PEM(std::string_view der, std::string_view type) {
  const std::string b64 = base::Base64Encode(der);
  std::string out = "-----BEGIN " + std::string(type) + "-----\n";
  // Lines hold 64 characters: 100 bytes of DER give 136 characters, split 64, 64 and 8.
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  out += "-----END " + std::string(type) + "-----\n";
  return out;
}

// Any kind other than "rsa" yields an EC key, and any EC name other than "P-384", unknown ones
// included, yields P-256; RSA keys are 2048 bits.
PKey PKey::Generate(std::string_view kind) {
  PKey k;
  k.impl = std::make_shared<Impl>();
  if (kind == "rsa") {
    k.impl->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048));
  } else {
    k.impl->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", kind == "P-384" ? "P-384" : "P-256");
  }
  need(k.impl->pkey != nullptr, "keygen");
  return k;
}

PKey PKey::FromPrivatePEM(std::string_view pem) {
  PKey k;
  k.impl = std::make_shared<Impl>();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  k.impl->pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  need(k.impl->pkey != nullptr, "private key");
  return k;
}

std::string PKey::PublicDER() const {
  unsigned char* der = nullptr;
  const int n = i2d_PUBKEY(impl->pkey, &der);
  need(n > 0, "i2d_PUBKEY");
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return out;
}

// The first sign call, with no buffer, gives the largest size; the resize keeps only the bytes
// written, since DER signature length varies.
std::string PKey::SignDigestDER(std::string_view digest) const {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(impl->pkey, nullptr);
  need(ctx && EVP_PKEY_sign_init(ctx) == 1, "sign init");
  std::size_t len = 0;
  need(EVP_PKEY_sign(ctx, nullptr, &len, u(digest), digest.size()) == 1, "sign size");
  std::string sig(len, '\0');
  need(EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len, u(digest), digest.size()) == 1, "sign");
  EVP_PKEY_CTX_free(ctx);
  sig.resize(len);
  return sig;
}

// r and s are each written big-endian and left-padded with zeros to 32 bytes, giving 64 bytes for
// a 256-bit curve.
std::string ECDSADERToRaw(std::string_view der) {
  const unsigned char* p = u(der);
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  need(sig != nullptr, "d2i_ECDSA_SIG");
  std::string out(64, '\0');
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(out.data()), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(out.data()) + 32, 32);
  ECDSA_SIG_free(sig);
  return out;
}

std::string SHA256(std::string_view data) { return digest(EVP_sha256(), data); }
std::string SHA512(std::string_view data) { return digest(EVP_sha512(), data); }

// Non-hex characters are skipped and digits pair across them; a trailing unpaired digit is
// dropped: "0a ff" gives two bytes, "abc" gives one byte 0xab.
std::string FromHex(std::string_view hex) {
  std::string out;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int hi = -1;
  for (char c : hex) {
    const int v = val(c);
    if (v < 0) continue;  // spaces and line breaks in pasted vectors
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi * 16 + v);
      hi = -1;
    }
  }
  return out;
}

// Lowercase, two digits per byte, high nibble first: byte 0x3c becomes "3c".
std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace tolvy::updater::testing
