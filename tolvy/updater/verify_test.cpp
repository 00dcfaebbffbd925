/*
 * Runs the artifact checks end to end through runVerification, mostly against published test
 * vectors, and also tests the parsers and primitives behind it. Each test builds a Verification
 * record with the record helper, passes it a computed digest and a key in one of the accepted
 * forms, and reads the outcome from the returned error. A false error means accepted, and each
 * refusal is matched by its exact message. The signing helpers and libsodium act as independent
 * references for Ed25519 and Ed25519ph, and DecisionOrder pins the order in which digest,
 * algorithm and key presence are judged.
 */
#include "tolvy/updater/verify.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "tolvy/updater/download.hpp"
#include "tolvy/updater/testing/signing.hpp"

namespace tolvy::updater {
namespace {

using testing::FromHex;

// RFC 8032 section 7.3: the same key signs "SHA(abc)" with Ed25519 and "abc" with Ed25519ph.
const std::string kRFCSeed = FromHex("833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42");
const std::string kRFCPublic = FromHex("ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf");
const std::string kRFCEd25519Sig = FromHex(
    "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
    "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704");
const std::string kRFCEd25519phSig = FromHex(
    "98a70222f0b8121aa9d30f813d683f809e462b469c7ff87639499bb94e6dae41"
    "31f85042463c2a355a2003d062adf5aaa10b8c61e636062aaad11c2a26083406");

// RFC 6979 A.2.5: P-256 key and the signatures of "sample" with SHA-256 and SHA-512.
const std::string kP256X = FromHex("60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6");
const std::string kP256Y = FromHex("7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
const std::string kSampleSHA256Sig = FromHex(
    "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
    "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
const std::string kSampleSHA512Sig = FromHex(
    "8496A60B5E9B47C825488827E0495B0E3FA109EC4568FD3F8D1097678EB97F00"
    "2362AB1ADBE2B8ADF9CB9EDAB740EA6049C028114F2460F96554F61FAE3302FE");

// Builds the DER public key for the RFC 6979 point by putting a fixed prefix before the
// uncompressed point, which is the 0x04 byte followed by X and Y. The tests below accept the
// result as a P-256 key.
std::string p256DER() {
  return FromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200") + "\x04" + kP256X + kP256Y;
}

// An empty string stands for a part the release did not provide; for example, an empty Digest gets
// no comparison and an empty Signature counts as unsigned.
Verification record(std::string digestAlgo, std::string digest, std::string sigAlgo, std::string sig) {
  return Verification{.DigestAlgo = std::move(digestAlgo), .Digest = std::move(digest),
                      .SignatureAlgo = std::move(sigAlgo), .Signature = std::move(sig)};
}

// A DER INTEGER of an unsigned big-endian value.
std::string derInt(std::string v) {
  while (v.size() > 1 && v[0] == 0 && !(static_cast<unsigned char>(v[1]) & 0x80)) v.erase(0, 1);
  // The loop above drops leading zeros while the following byte keeps its high bit clear. A value
  // whose top bit is set then gets one zero byte so it does not read as negative: 0x00 0x7f
  // becomes 0x7f, and 0x80 becomes 0x00 0x80. v must not be empty.
  if (static_cast<unsigned char>(v[0]) & 0x80) v.insert(v.begin(), '\0');
  // Tag 0x02 and a one-byte short-form length, which is enough for the at most 33 bytes a 32-byte
  // half can grow to.
  return std::string("\x02", 1) + static_cast<char>(v.size()) + v;
}
std::string derSig(const std::string& raw) {
  // r is the first 32 raw bytes and s the last 32; the body is at most 70 bytes, so a one-byte
  // SEQUENCE length still suffices.
  const std::string body = derInt(raw.substr(0, 32)) + derInt(raw.substr(32));
  return std::string("\x30", 1) + static_cast<char>(body.size()) + body;
}

// The pure Ed25519 vector signs the 64-byte SHA-512 of "abc" as its message, so one digest serves
// as the message for ed25519 and as the prehash for ed25519ph.
TEST(VerifyTest, RFC8032Vectors) {
  const std::string digest = testing::SHA512("abc");
  // Checks the SHA-512 helper before any vector depends on it.
  ASSERT_EQ(testing::ToHex(digest).substr(0, 16), "ddaf35a193617aba");
  // The shared_ptr temporary lives until the end of the full expression, so the record pointer
  // stays valid for the call.
  EXPECT_FALSE(runVerification(digest, &*std::make_shared<Verification>(record("sha512", digest, "ed25519", kRFCEd25519Sig)),
                               kRFCPublic));
  // With no digest algorithm and no record digest, only the signature over the supplied digest
  // decides.
  auto ph = record("", "", "ed25519ph", kRFCEd25519phSig);
  EXPECT_FALSE(runVerification(digest, &ph, kRFCPublic));
  // The test helpers reproduce the vectors (Ed25519 signatures are deterministic).
  auto key = testing::Ed25519KeyFromSeed(kRFCSeed);
  EXPECT_EQ(key.publicKey, kRFCPublic);
  // Signing the prehash and signing the message must give the same bytes, since Ed25519ph first
  // hashes the message to that very digest.
  EXPECT_EQ(testing::SignEd25519phPrehashed(key, digest), kRFCEd25519phSig);
  EXPECT_EQ(testing::SignEd25519ph(key, "abc"), kRFCEd25519phSig);

  auto flipped = kRFCEd25519phSig;
  // Flips the low bit of one byte in the signature's first half.
  flipped[5] ^= 1;
  ph.Signature = flipped;
  // The ed25519ph refusal wraps the primitive's error text, while the pure path below reports a
  // bare failure.
  EXPECT_EQ(runVerification(digest, &ph, kRFCPublic).Message(),
            "updater: ed25519ph signature did not verify: ed25519: invalid signature");
  auto pure = record("", "", "ed25519", flipped);
  EXPECT_EQ(runVerification(digest, &pure, kRFCPublic).Message(), "updater: ed25519 signature did not verify");
  // A pure signature is no Ed25519ph signature and the other way round.
  auto crossed = record("", "", "ed25519ph", kRFCEd25519Sig);
  // A set error means refused.
  EXPECT_TRUE(runVerification(digest, &crossed, kRFCPublic));
}

TEST(VerifyTest, RFC6979P256Vectors) {
  // The records carry only an algorithm and a signature, so no digest comparison takes place.
  const std::string key = p256DER();
  auto sha256 = record("sha256", "", "ecdsa-p256", kSampleSHA256Sig);
  EXPECT_FALSE(runVerification(testing::SHA256("sample"), &sha256, key));
  // A SHA-512 digest is cut to its leftmost 256 bits.
  auto sha512 = record("sha512", "", "ecdsa-p256", kSampleSHA512Sig);
  EXPECT_FALSE(runVerification(testing::SHA512("sample"), &sha512, key));
  // The same signatures in DER.
  sha256.Signature = derSig(kSampleSHA256Sig);
  EXPECT_FALSE(runVerification(testing::SHA256("sample"), &sha256, key));
  // A digest of another message must fail with the generic message, which shows the DER form is
  // verified and not only parsed.
  EXPECT_EQ(runVerification(testing::SHA256("sample!"), &sha256, key).Message(),
            "updater: ecdsa-p256 signature did not verify");
  // DER plus one byte.
  sha256.Signature = derSig(kSampleSHA256Sig) + "x";
  // Trailing bytes after the SEQUENCE give a parse error rather than a verification failure.
  EXPECT_EQ(runVerification(testing::SHA256("sample"), &sha256, key).Message(),
            "updater: ecdsa signature has trailing data");
}

// Runs 64 rounds with fresh keys and random messages of 0 to 4095 bytes; every odd round damages
// the signature.
TEST(VerifyTest, Ed25519phAgreesWithLibsodium) {
  ASSERT_GE(sodium_init(), 0);
  for (int i = 0; i < 64; ++i) {
    auto key = testing::NewEd25519Key();
    std::string msg(static_cast<std::size_t>(randombytes_uniform(4096)), '\0');
    randombytes_buf(msg.data(), msg.size());
    std::string sig = testing::SignEd25519ph(key, msg);
    // randombytes_uniform(64) picks a byte and 1 << randombytes_uniform(8) picks a bit in it, so
    // exactly one bit changes.
    if (i % 2) sig[randombytes_uniform(64)] ^= static_cast<char>(1 << randombytes_uniform(8));
    // libsodium's multi-part Ed25519ph API hashes the message itself, which gives an independent
    // reference; it returns 0 for a valid signature.
    crypto_sign_ed25519ph_state st;
    crypto_sign_ed25519ph_init(&st);
    crypto_sign_ed25519ph_update(&st, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    const bool theirs = crypto_sign_ed25519ph_final_verify(
                            &st, reinterpret_cast<const unsigned char*>(sig.data()),
                            reinterpret_cast<const unsigned char*>(key.publicKey.data())) == 0;
    // Our primitive instead receives the message's SHA-512, and an empty error means valid.
    const bool ours = !verifyEd25519ph(key.publicKey, testing::SHA512(msg), sig);
    EXPECT_EQ(ours, theirs) << "message " << i;
    // Besides agreeing with libsodium, every untouched signature must verify and every single-bit
    // change must be rejected.
    EXPECT_EQ(ours, i % 2 == 0);
  }
}

// A canonical S is below L, and L is below 2^253, so S + L stays below 2^254 and fits the 32 bytes
// with no final carry.
TEST(VerifyTest, SignatureScalarAtOrAboveTheGroupOrderIsRefused) {
  // L, little-endian.
  const std::string L = FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  auto key = testing::NewEd25519Key();
  const std::string digest = testing::SHA512("payload");
  for (const bool ph : {false, true}) {
    // The pure signature signs the digest bytes as its message, while the ph signature signs them
    // as the prehash.
    std::string sig = ph ? testing::SignEd25519phPrehashed(key, digest) : testing::SignEd25519(key, digest);
    auto rec = record("sha512", "", ph ? "ed25519ph" : "ed25519", sig);
    // Confirms first that the untouched signature passes, so a later refusal comes from the
    // altered scalar.
    ASSERT_FALSE(runVerification(digest, &rec, key.publicKey));
    // S + L is the same scalar mod L, but not canonical.
    unsigned char s[32];
    unsigned carry = 0;
    // Adds byte by byte with carry, matching S's little-endian layout in the signature's second 32
    // bytes.
    for (int i = 0; i < 32; ++i) {
      const unsigned sum = static_cast<unsigned char>(sig[32 + i]) + static_cast<unsigned char>(L[i]) + carry;
      s[i] = static_cast<unsigned char>(sum);
      carry = sum >> 8;
    }
    // R stays as it was, so only the scalar differs from the accepted signature.
    rec.Signature = sig.substr(0, 32) + std::string(reinterpret_cast<char*>(s), 32);
    EXPECT_TRUE(runVerification(digest, &rec, key.publicKey)) << (ph ? "ed25519ph" : "ed25519");
  }
  // A key of small order (the identity) is refused.
  const std::string identity = FromHex("0100000000000000000000000000000000000000000000000000000000000000");
  // The signature here is 64 zero bytes, and an error must come back.
  EXPECT_TRUE(verifyEd25519ph(identity, digest, std::string(32, '\0') + std::string(32, '\0')));
}

// One Ed25519 key must be accepted in every form it may take, and keys of other kinds are refused
// with messages that name their type.
TEST(VerifyTest, KeyForms) {
  auto key = testing::NewEd25519Key();
  const std::string digest = testing::SHA256("artifact");
  const std::string sig = testing::SignEd25519(key, digest);
  const std::string der = testing::Ed25519PublicDER(key.publicKey);
  auto rec = record("", digest, "ed25519", sig);
  // The last form puts text before the PEM, labels the block with another type and adds a second
  // block after it. Only the first block is read, whatever its label.
  for (const std::string& form : {key.publicKey, der, testing::PEM(der),
                                  "leading text\n" + testing::PEM(der, "SOMETHING ELSE") + testing::PEM("junk")}) {
    EXPECT_FALSE(runVerification(digest, &rec, form));
  }
  EXPECT_EQ(runVerification(digest, &rec, der + "x").Message(),
            "updater: ed25519 public key parse: trailing data after public key");
  EXPECT_EQ(runVerification(digest, &rec, "not a key").Message(), "updater: ed25519 public key parse: malformed public key");

  auto p256 = testing::PKey::Generate("P-256");
  auto p384 = testing::PKey::Generate("P-384");
  auto rsa = testing::PKey::Generate("rsa");
  // Both keys are valid, only of the wrong type: P-256 in DER and RSA in PEM.
  EXPECT_EQ(runVerification(digest, &rec, p256.PublicDER()).Message(),
            "updater: ed25519 public key has wrong type *ecdsa.PublicKey");
  EXPECT_EQ(runVerification(digest, &rec, testing::PEM(rsa.PublicDER())).Message(),
            "updater: ed25519 public key has wrong type *rsa.PublicKey");

  // The ECDSA key is first given in PEM with a DER signature, then in DER with the signature
  // converted to 64 raw bytes; both combinations must verify.
  auto ecdsa = record("", "", "ecdsa-p256", p256.SignDigestDER(digest));
  EXPECT_FALSE(runVerification(digest, &ecdsa, testing::PEM(p256.PublicDER())));
  ecdsa.Signature = testing::ECDSADERToRaw(ecdsa.Signature);
  EXPECT_FALSE(runVerification(digest, &ecdsa, p256.PublicDER())) << "64 raw bytes";
  // The ecdsa-p256 algorithm fixes the curve, so a valid P-384 key is still refused.
  EXPECT_EQ(runVerification(digest, &ecdsa, p384.PublicDER()).Message(),
            "updater: ecdsa-p256 requires P-256 key, got P-384");
  EXPECT_EQ(runVerification(digest, &ecdsa, der).Message(),
            "updater: ecdsa public key has wrong type ed25519.PublicKey");
  // Raw 32-byte keys work for Ed25519 only; an ECDSA key must come as PKIX.
  EXPECT_EQ(runVerification(digest, &ecdsa, key.publicKey).Message(),
            "updater: ecdsa public key parse: malformed public key") << "no raw form for ECDSA keys";
}

TEST(VerifyTest, SignatureFormats) {
  struct {
    std::string sig;
    const char* want;
  } cases[] = {
      {FromHex("3000"), "updater: ecdsa signature missing r/s"},
      {FromHex("30030201 01"), "updater: ecdsa signature missing r/s"},
      {FromHex("3006020101020101") + "x", "updater: ecdsa signature has trailing data"},
      {FromHex("31060201010201 01"), "updater: ecdsa signature format unrecognised: unexpected tag"},
      {FromHex("3007020101020101"), "updater: ecdsa signature format unrecognised: data truncated"},
      {FromHex("300702020001020101"), "updater: ecdsa signature format unrecognised: integer not minimally encoded"},
      {FromHex("3006020181020101"), "updater: ecdsa signature format unrecognised: negative integer"},
      {FromHex("3009020101020101020101"), "updater: ecdsa signature format unrecognised: extra data in sequence"},
      {FromHex("308106020101020101"), "updater: ecdsa signature format unrecognised: non-minimal length"},
  };
  // splitECDSASig is called directly, so each message comes from the parser alone.
  for (const auto& c : cases) {
    auto got = splitECDSASig(c.sig);
    EXPECT_EQ(got.Err().Message(), c.want) << testing::ToHex(c.sig);
  }
  // The zero byte that keeps r from reading as negative is dropped, while s keeps both of its
  // bytes.
  auto ok = splitECDSASig(FromHex("300802020080020201ff"));
  ASSERT_TRUE(ok.Ok());
  EXPECT_EQ(testing::ToHex(ok->r), "80");
  EXPECT_EQ(testing::ToHex(ok->s), "01ff");
}

TEST(VerifyTest, DecisionOrder) {
  const std::string digest = testing::SHA256("x");
  auto key = testing::NewEd25519Key();
  // Without a key, a digest alone is enough, an unknown algorithm is refused before the missing
  // key is noticed, and any signature needs a key. With a key, anything short of an algorithm plus
  // a signature counts as unsigned, and ed25519ph rejects a 32-byte digest before looking at the
  // signature. A digest of the wrong length is a plain mismatch.
  struct {
    const char* name;
    std::optional<Verification> rec;
    std::string key;
    const char* want;  // nullptr: accepted
  } cases[] = {
      {"no record, no key", std::nullopt, "", nullptr},
      {"digest only", record("", digest, "", ""), "", nullptr},
      {"digest mismatch", record("", testing::SHA256("y"), "", ""), "", "updater: digest mismatch"},
      {"digest of another length", record("", digest.substr(0, 31), "", ""), "", "updater: digest mismatch"},
      {"rsa without key", record("", "", "rsa", "sig"), "", "updater: unsupported signature algorithm \"rsa\""},
      {"signature without key", record("", "", "ed25519", "sig"), "", "updater: signature requires a public key but none configured"},
      {"key, no record", std::nullopt, key.publicKey, "updater: release is not signed but a public key is configured"},
      {"key, digest only", record("", digest, "", ""), key.publicKey, "updater: release is not signed but a public key is configured"},
      {"key, algorithm without signature", record("", "", "ed25519", ""), key.publicKey, "updater: release is not signed but a public key is configured"},
      {"ed25519ph with a short digest", record("", "", "ed25519ph", std::string(64, 's')), key.publicKey,
       "updater: ed25519ph requires sha512 digest, got 32 bytes"},
  };
  for (const auto& c : cases) {
    // A missing record is passed as nullptr.
    auto err = runVerification(digest, c.rec ? &*c.rec : nullptr, c.key);
    if (c.want) {
      EXPECT_EQ(err.Message(), c.want) << c.name;
    } else {
      EXPECT_FALSE(err) << c.name << ": " << err.Message();
    }
  }
  EXPECT_TRUE(digestsEqual("abc", "abc"));
  EXPECT_FALSE(digestsEqual("abc", "abd"));
  // A difference in length alone makes digests unequal.
  EXPECT_FALSE(digestsEqual("abc", "ab"));
}

// The empty name selects SHA-256, and feeding "ab" then "c" must give the one-shot hash of "abc",
// so the hasher works incrementally.
TEST(DownloadTest, Digests) {
  EXPECT_EQ(digestHasher("md5").Err().Message(), "updater: unknown digest algorithm \"md5\"");
  for (const char* algo : {"", "sha256", "sha512"}) {
    auto h = digestHasher(algo);
    ASSERT_TRUE(h.Ok());
    h.Value()->update("ab");
    h.Value()->update("c");
    EXPECT_EQ(h.Value()->final(), std::string(algo) == "sha512" ? testing::SHA512("abc") : testing::SHA256("abc"));
  }
}

}  // namespace
}  // namespace tolvy::updater
