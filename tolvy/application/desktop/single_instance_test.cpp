/*
 * Tests the hand-over JSON codec, AES-GCM sealing, the replay guard and the macOS lock file.
 * Sealing tests use deterministic keys from key(seed). Lock tests point the toolkit's temporary
 * directory at a fresh mkdtemp directory through an environment variable, so the paths are
 * predictable and private to each test.
 */
#include "tolvy/application/desktop/single_instance.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tolvy/application/desktop/single_instance_darwin.hpp"
#include "tolvy/base/base64.hpp"

namespace tolvy::application {
namespace {

// Key bytes are seed, seed+1, … seed+31, wrapping modulo 256, so key(1) and key(2) differ in every
// byte.
std::array<uint8_t, 32> key(uint8_t seed) {
  std::array<uint8_t, 32> k{};
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(seed + i);
  return k;
}

TEST(SingleInstanceTest, HandOverJSONOmitsEmptyAdditionalDataAndRoundTrips) {
  SecondInstanceData plain{{"/app", "a b", "<&>"}, "/tmp", {}};
  EXPECT_EQ(encodeSecondInstanceData(plain),
            R"({"args":["/app","a b","\u003c\u0026\u003e"],"workingDir":"/tmp"})");
  SecondInstanceData extra{{"/app"}, "", {{"k", "v"}}};
  EXPECT_EQ(encodeSecondInstanceData(extra), R"({"args":["/app"],"workingDir":"","additionalData":{"k":"v"}})");
  for (const auto& d : {plain, extra}) EXPECT_EQ(*decodeSecondInstanceData(encodeSecondInstanceData(d)), d);
  // Rejected: a non-object top level, args that is not an array, a non-string arg, a non-string
  // additional value, and truncated JSON.
  for (const char* bad : {"[]", R"({"args":"x"})", R"({"args":[1]})", R"({"additionalData":{"k":1}})", "{"}) {
    EXPECT_FALSE(decodeSecondInstanceData(bad).Ok()) << bad;
  }
}

TEST(SingleInstanceTest, SealingOpensOnlyWithTheSameKeyAndUntouchedBytes) {
  const std::string json = encodeSecondInstanceData({{"/app", "x"}, "/", {}});
  auto sealed = encrypt(key(1), json);
  ASSERT_TRUE(sealed.Ok());
  const std::string raw = *base::Base64Decode(*sealed);
  // Layout check: a 12-byte nonce, a ciphertext as long as the plaintext, then a 16-byte tag.
  EXPECT_EQ(raw.size(), 12 + json.size() + 16);
  EXPECT_EQ(*decrypt(key(1), *sealed), json);
  EXPECT_NE(*encrypt(key(1), json), *sealed) << "every sealing takes a fresh nonce";
  EXPECT_FALSE(decrypt(key(2), *sealed).Ok());
  // Flipping the high bit of the first and last nonce byte, the first ciphertext byte, and the
  // first and last tag byte must each break authentication.
  for (size_t at : {size_t{0}, size_t{11}, size_t{12}, raw.size() - 16, raw.size() - 1}) {
    std::string flipped = raw;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x80);
    EXPECT_FALSE(decrypt(key(1), base::Base64Encode(flipped)).Ok()) << at;
  }
  // "elevenbytes" is 11 bytes, one short of a nonce, which yields the specific message. "***" is
  // not Base64, and 20 bytes hold a nonce but too few bytes for a tag.
  auto shortPayload = decrypt(key(1), base::Base64Encode("elevenbytes"));
  ASSERT_FALSE(shortPayload.Ok());
  EXPECT_EQ(shortPayload.Err().Message(), "invalid encrypted data");
  EXPECT_FALSE(decrypt(key(1), "***").Ok());
  EXPECT_FALSE(decrypt(key(1), base::Base64Encode(raw.substr(0, 20))).Ok());
}

TEST(SingleInstanceTest, ASealedHandOverIsAdmittedOnceAndOnlyWhileFresh) {
  using namespace std::chrono_literals;
  const auto now = std::chrono::system_clock::now();
  const SecondInstanceData data{{"/app", "x"}, "/", {}};
  // Seals at a chosen time and opens it again, giving the JSON a running instance would pass to
  // admit.
  auto open = [&](std::chrono::system_clock::time_point sealedAt) {
    return *decrypt(key(1), *sealHandOver(key(1), data, sealedAt));
  };
  const std::string fresh = open(now);
  EXPECT_EQ(*decodeSecondInstanceData(fresh), data) << "the seal's fields do not disturb the hand-over";
  handOverGuard guard;
  // admit returns an error, so false means admitted and true means refused.
  EXPECT_FALSE(guard.admit(fresh, now));
  EXPECT_TRUE(guard.admit(fresh, now)) << "a repeat";
  // Still refused 10 seconds later: that is within kHandOverMaxAge, so the ID is still remembered.
  EXPECT_TRUE(guard.admit(fresh, now + 10s)) << "a repeat, later";
  EXPECT_FALSE(guard.admit(open(now), now)) << "another launch's own ID";
  const std::string nowMs =
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  struct {
    const char* name;
    std::string json;
  } refused[] = {
      {"stale", open(now - kHandOverMaxAge - 1s)},
      {"from the future", open(now + kHandOverMaxAge + 1s)},
      {"without seal fields", encodeSecondInstanceData(data)},
      {"an empty ID", R"({"args":[],"sealedAt":)" + nowMs + R"(,"id":""})"},
      {"a time that is no integer", R"({"args":[],"sealedAt":"1","id":"a"})"},
  };
  // Each one is refused. A time 61 seconds off in either direction exceeds the 60-second
  // kHandOverMaxAge, and missing, empty or non-integer seal fields fail.
  for (const auto& r : refused) EXPECT_TRUE(guard.admit(r.json, now)) << r.name;
}

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, hence the writable string.
    std::string tmpl = "/tmp/tolvy-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ::setenv("TOLVY_TOOLKIT_TMPDIR", (dir_ + "/tolvy").c_str(), 1);
  }
  std::string dir_;
};

TEST_F(LockTest, OnlyALockHeldElsewhereMeansAlreadyRunning) {
  // A null manager suffices because notify is never called here.
  darwinLock first(nullptr), second(nullptr);
  ASSERT_FALSE(first.acquire("com.example.lock"));
  EXPECT_EQ(first.path(), dir_ + "/tolvy/com.example.lock.lock");
  struct stat st {};
  ASSERT_EQ(::stat(first.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second descriptor in the same process still conflicts, because flock locks belong to the
  // open file description.
  EXPECT_EQ(second.acquire("com.example.lock"), alreadyRunningError());
  first.release();
  EXPECT_NE(::stat(first.path().c_str(), &st), 0) << "released: the file is gone";
  EXPECT_FALSE(second.acquire("com.example.lock"));
  second.release();

  // The empty name, "." and "..", a slash and an embedded NUL are each rejected with an error that
  // differs from alreadyRunningError.
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
    darwinLock bad(nullptr);
    base::Error err = bad.acquire(id);
    ASSERT_TRUE(err) << id;
    EXPECT_NE(err, alreadyRunningError()) << id;
  }
  // A link planted at the lock's path is not followed.
  darwinLock linked(nullptr);
  const std::string target = dir_ + "/elsewhere";
  const std::string path = dir_ + "/tolvy/linked.lock";
  // O_NOFOLLOW makes open fail on the link, so the target must not get created.
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  base::Error err = linked.acquire("linked");
  ASSERT_TRUE(err);
  EXPECT_NE(err, alreadyRunningError());
  EXPECT_NE(::stat(target.c_str(), &st), 0);
}

}  // namespace
}  // namespace tolvy::application
