/*
 * Tests for the limits and error passing of ReadAll and ReadAllInto, the fields NewRequest
 * derives, and WithContext leaving the original request's context untouched.
 */
#include "tolvy/base/http/request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvy::base::http {
namespace {

// Hands out one byte per read, then fails or ends as told.
class dripBody final : public Body {
 public:
  // Returning one byte per Read makes the readers loop once per byte and reach the end, or fail_,
  // only after all the data.
  dripBody(std::string data, base::Error fail) : data_(std::move(data)), fail_(std::move(fail)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (pos_ == data_.size()) {
      if (fail_) return fail_;
      return size_t{0};
    }
    if (n == 0) return size_t{0};
    buf[0] = data_[pos_++];
    return size_t{1};
  }

 private:
  std::string data_;
  size_t pos_ = 0;
  base::Error fail_;
};

TEST(BodyTest, ReadAllHonoursTheLimitExactly) {
  const std::string payload(100, 'x');
  StringBody exact(payload);
  Result<std::string> all = ReadAll(exact, 100);
  ASSERT_TRUE(all.Ok());
  EXPECT_EQ(*all, payload);

  StringBody over(payload);
  // A limit one byte below the content fails with ErrBodyTooLarge.
  Result<std::string> tooLarge = ReadAll(over, 99);
  ASSERT_FALSE(tooLarge.Ok());
  EXPECT_EQ(tooLarge.Err(), ErrBodyTooLarge());
  EXPECT_EQ(tooLarge.Err().Message(), "http: request body too large");

  dripBody drip("hello", nullptr);
  std::string buffer = "kept:";
  // ReadAllInto appends after what the buffer already holds and returns a null Error on success.
  EXPECT_FALSE(ReadAllInto(drip, buffer, 5));
  EXPECT_EQ(buffer, "kept:hello");

  const base::Error broken = NewError("body: stream error");
  dripBody failing("abc", broken);
  // The stream's own error comes back unchanged, not a generic one.
  Result<std::string> failed = ReadAll(failing, 1 << 20);
  ASSERT_FALSE(failed.Ok());
  EXPECT_EQ(failed.Err(), broken);

  EXPECT_EQ(*ReadAll(*NoBody(), 0), "");
}

TEST(RequestTest, NewRequestLikeAClient) {
  // The empty port in "localhost:" is dropped from Host, and the two-byte StringBody gives
  // ContentLength 2.
  Result<Request> r = NewRequest(Background(), "POST", "tolvy://localhost:/tolvy/runtime?object=1#frag",
                                 std::make_shared<StringBody>("{}"));
  ASSERT_TRUE(r.Ok()) << r.Err().Message();
  EXPECT_EQ(r->Method, "POST");
  EXPECT_EQ(r->Host, "localhost");
  EXPECT_EQ(r->URL.Path, "/tolvy/runtime");
  EXPECT_EQ(r->URL.Query().Get("object"), "1");
  EXPECT_EQ(r->URL.Fragment, "frag");
  EXPECT_EQ(r->ContentLength, 2);
  EXPECT_EQ(r->Proto, "HTTP/1.1");

  Result<Request> get = NewRequest(Background(), "", "/index.html");
  ASSERT_TRUE(get.Ok());
  EXPECT_EQ(get->Method, "GET");
  EXPECT_EQ(get->ContentLength, 0);
  // Without a body the request holds the NoBody pointer itself.
  EXPECT_EQ(get->Body, NoBody());

  Result<Request> stream = NewRequest(Background(), "PUT", "/x", std::make_shared<dripBody>("ab", nullptr));
  // A body other than StringBody has unknown length.
  EXPECT_EQ(stream->ContentLength, -1);

  Result<Request> badMethod = NewRequest(Background(), "GET X", "/");
  ASSERT_FALSE(badMethod.Ok());
  EXPECT_EQ(badMethod.Err().Message(), "net/http: invalid method \"GET X\"");
  EXPECT_FALSE(NewRequest(Background(), "GET", "http://[::1/").Ok());
}

TEST(RequestTest, WithContextLeavesTheOriginalAlone) {
  Request r;
  r.URL.Path = "/a";
  auto [ctx, cancel] = WithCancel(WithValue(Background(), "k", std::string("v")));
  // Cancelling the copy's context must not reach the original, while the Body pointer stays shared
  // between them.
  Request copy = r.WithContext(ctx);
  EXPECT_FALSE(r.Context().Value("k").has_value());
  EXPECT_EQ(std::any_cast<std::string>(copy.Context().Value("k")), "v");
  EXPECT_EQ(copy.URL.Path, "/a");
  EXPECT_EQ(copy.Body, r.Body);
  cancel();
  EXPECT_TRUE(copy.Context().Done());
  EXPECT_FALSE(r.Context().Done());

  // The rvalue overload reuses the copy's fields and swaps in a fresh, uncancelled context.
  Request moved = std::move(copy).WithContext(Background());
  EXPECT_EQ(moved.URL.Path, "/a");
  EXPECT_FALSE(moved.Context().Done());
}

}  // namespace
}  // namespace tolvy::base::http
