// Error values: a cheap, shareable handle to an immutable error (null means "no error"), with a cause chain
// that Is and As walk.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvy::base {

class Error;

// Base of every concrete error type. Derive from it to carry extra fields that As<T> can recover.
class ErrorValue {
 public:
  virtual ~ErrorValue() = default;
  // The full text of the error, causes included where the type prints them.
  virtual std::string Message() const = 0;
  // The errors this one wraps, nearest first. Empty for a leaf.
  virtual std::vector<Error> Causes() const;
};

class Error {
 public:
  Error() noexcept = default;
  Error(std::nullptr_t) noexcept {}  // NOLINT: lets functions `return nullptr;` for "no error"
  template <typename T>
    requires std::is_base_of_v<ErrorValue, T>
  Error(std::shared_ptr<const T> value) noexcept : value_(std::move(value)) {}  // NOLINT

  explicit operator bool() const noexcept { return value_ != nullptr; }
  // The error's text; "<nil>" for no error.
  std::string Message() const;
  // The first error this one wraps, or no error.
  Error Unwrap() const;
  std::vector<Error> Causes() const;
  const ErrorValue* Value() const noexcept { return value_.get(); }

  // Identity: two handles are equal when they share one error value (sentinel comparison).
  friend bool operator==(const Error& a, const Error& b) noexcept { return a.value_ == b.value_; }
  friend bool operator==(const Error& a, std::nullptr_t) noexcept { return a.value_ == nullptr; }

 private:
  std::shared_ptr<const ErrorValue> value_;
};

// A leaf error with a fixed text (errors.New).
Error NewError(std::string text);

// An error with a text of its own and explicit causes; the text is printed as given.
Error WrapError(std::string text, std::vector<Error> causes);

// Makes an error of a concrete type T (derived from ErrorValue).
template <typename T, typename... Args>
Error MakeError(Args&&... args) {
  return Error(std::shared_ptr<const T>(std::make_shared<T>(std::forward<Args>(args)...)));
}

// True when target is err itself or any error along its cause chain (depth first).
bool Is(const Error& err, const Error& target);

// The first error of type T along the cause chain, or nullptr. The pointer lives as long as err does.
template <typename T>
const T* As(const Error& err) {
  if (!err) return nullptr;
  if (auto* v = dynamic_cast<const T*>(err.Value())) return v;
  for (const Error& cause : err.Causes()) {
    if (auto* v = As<T>(cause)) return v;
  }
  return nullptr;
}

// Joins errors (null ones skipped); the text is the texts joined by newlines. No errors gives null.
Error Join(std::vector<Error> errs);

}  // namespace tolvy::base

template <>
struct fmt::formatter<tolvy::base::Error> : fmt::formatter<std::string_view> {
  auto format(const tolvy::base::Error& err, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(err.Message(), ctx);
  }
};
