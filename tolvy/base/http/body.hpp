// Request bodies: a byte stream read in pieces, possibly on a worker thread while the producer fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::base::http {

class Body {
 public:
  virtual ~Body() = default;
  // Reads up to n bytes into buf. A read with n > 0 returns at least one byte, or 0 at the end of the
  // stream; a failure is an error. One reader at a time.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  // Releases the stream; later reads end the stream or fail. Idempotent.
  virtual base::Error Close() { return nullptr; }
};

// A body over bytes it owns.
class StringBody final : public Body {
 public:
  explicit StringBody(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(char* buf, size_t n) override;
  // Bytes not yet read.
  size_t Len() const noexcept { return data_.size() - offset_; }

 private:
  std::string data_;
  size_t offset_ = 0;
};

// The body of a request without one: always at its end. Shared, stateless.
const std::shared_ptr<Body>& NoBody();

// "http: request body too large": a body went past the limit given to ReadAll.
const base::Error& ErrBodyTooLarge();

// Appends the rest of body to out. More than limit bytes fail with ErrBodyTooLarge (out then holds the
// first limit bytes or a few more); exactly limit bytes succeed.
base::Error ReadAllInto(Body& body, std::string& out, size_t limit);
// The rest of body as one string, under the same limit.
Result<std::string> ReadAll(Body& body, size_t limit);

}  // namespace tolvy::base::http
