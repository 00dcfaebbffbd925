/*
 * Checks the JSON form of each update record: which keys are written, which empty ones are left
 * out, how a time is formatted and how raw bytes are encoded.
 */
#include "tolvy/updater/release.hpp"

#include <gtest/gtest.h>

namespace tolvy::updater {
namespace {

TEST(ReleaseTest, JSONKeysOmissionsAndBytes) {
  // With only Version set, empty strings, the null Verification and empty Metadata are left out.
  // publishedAt is still written as the zero time, and the artifact keeps its filename key even
  // though it is empty.
  Release bare{.Version = "1.2"};
  EXPECT_EQ(base::json::Write(ToJSON(bare)),
            R"({"version":"1.2","publishedAt":"0001-01-01T00:00:00Z","artifact":{"filename":""}})");

  using namespace std::chrono;
  Release full{.Version = "2.0",
               .Channel = "beta",
               .Name = "Two",
               .Notes = "# Notes",
               .PublishedAt = sys_days{2024y / 3 / 9} + 13h + 5min + 7s + 250ms,
               .Artifact = {.Filename = "a.zip", .Filetype = "zip", .Size = 42, .Platform = "darwin", .Arch = "arm64"},
               .Verification = std::make_shared<Verification>(
                   Verification{.DigestAlgo = "sha256", .Digest = std::string("\x00\xff\x10", 3),
                                .SignatureAlgo = "ed25519", .Signature = "sig"}),
               .Metadata = base::JSON{{"url", "https://x"}},
               .Provider = "p"};
  // The 250 ms fraction is written as .25, with only the digits it needs. The three raw digest
  // bytes and the three bytes of "sig" each become four Base64 characters, with no padding needed.
  EXPECT_EQ(base::json::Write(ToJSON(full)),
            R"({"version":"2.0","channel":"beta","name":"Two","notes":"# Notes",)"
            R"("publishedAt":"2024-03-09T13:05:07.25Z",)"
            R"("artifact":{"filename":"a.zip","filetype":"zip","size":42,"platform":"darwin","arch":"arm64"},)"
            R"("verification":{"digestAlgo":"sha256","digest":"AP8Q","signatureAlgo":"ed25519","signature":"c2ln"},)"
            R"("metadata":{"url":"https://x"},"provider":"p"})");

  // A Total of 0 is still written, but the empty Provider is dropped.
  EXPECT_EQ(base::json::Write(ToJSON(Progress{.Written = 5, .Total = 0, .Rate = 2.5})),
            R"({"written":5,"total":0,"rate":2.5})");
  EXPECT_EQ(base::json::Write(ToJSON(ErrorInfo{.Stage = StageVerify, .Message = "m", .Provider = "p"})),
            R"({"stage":"verify","message":"m","provider":"p"})");
  // An empty SkippedVersion is left out; the next case sets it to show the key.
  EXPECT_EQ(base::json::Write(ToJSON(Meta{.CurrentVersion = "1"})), R"({"currentVersion":"1"})");
  EXPECT_EQ(base::json::Write(ToJSON(Meta{.CurrentVersion = "1", .SkippedVersion = "2"})),
            R"({"currentVersion":"1","skippedVersion":"2"})");
}

}  // namespace
}  // namespace tolvy::updater
