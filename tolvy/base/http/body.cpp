/*
 * Reads request bodies: StringBody serves its own bytes from an offset, NoBody hands out one
 * shared body that is always at its end, and ReadAllInto drains any body into a string in chunks
 * of at most 32 KiB under a byte limit, with ReadAll wrapping it for a fresh string.
 */
#include "tolvy/base/http/body.hpp"

#include <algorithm>
#include <cstring>

namespace tolvy::base::http {
namespace {

class emptyBody final : public Body {
 public:
  Result<size_t> Read(char*, size_t) override { return size_t{0}; }
};

}  // namespace

Result<size_t> StringBody::Read(char* buf, size_t n) {
  // Clipping to the unread bytes makes a read at the end return 0, which ends the stream.
  const size_t count = std::min(n, data_.size() - offset_);
  std::memcpy(buf, data_.data() + offset_, count);
  offset_ += count;
  return count;
}

const std::shared_ptr<Body>& NoBody() {
  static const auto* body = new std::shared_ptr<Body>(std::make_shared<emptyBody>());
  return *body;
}

const base::Error& ErrBodyTooLarge() {
  static const auto* err = new base::Error(NewError("http: request body too large"));
  return *err;
}

base::Error ReadAllInto(Body& body, std::string& out, size_t limit) {
  constexpr size_t kChunk = 32 * 1024;
  const size_t start = out.size();
  for (;;) {
    const size_t read = out.size() - start;
    // Ask for one byte past the limit, so that a body of exactly limit bytes is told from a longer one.
    const size_t left = limit - std::min(limit, read);
    // Example: limit 100 with nothing read asks for 101 bytes; a 100-byte body reads 100 then 0
    // and succeeds, while a longer one reaches 101 and fails.
    const size_t want = left >= kChunk ? kChunk : left + 1;
    const size_t before = out.size();
    out.resize(before + want);
    Result<size_t> n = body.Read(out.data() + before, want);
    if (!n) {
      out.resize(before);
      return n.Err();
    }
    out.resize(before + *n);
    if (*n == 0) return nullptr;
    if (out.size() - start > limit) return ErrBodyTooLarge();
  }
}

Result<std::string> ReadAll(Body& body, size_t limit) {
  std::string out;
  if (base::Error err = ReadAllInto(body, out, limit)) return err;
  return out;
}

}  // namespace tolvy::base::http
