// Value-or-error.
#pragma once

#include <optional>
#include <utility>

#include "tolvy/base/error.hpp"

namespace tolvy::base {

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit, so `return value;` works
  Result(Error err) : err_(std::move(err)) {}    // NOLINT: implicit, so `return err;` works
  Result(std::nullptr_t) = delete;                // a Result is a value or a real error

  bool Ok() const noexcept { return !err_ && value_.has_value(); }
  explicit operator bool() const noexcept { return Ok(); }
  const Error& Err() const noexcept { return err_; }

  // The value; only meaningful when Ok().
  T& Value() & { return *value_; }
  const T& Value() const& { return *value_; }
  T&& Value() && { return std::move(*value_); }
  T ValueOr(T fallback) const& { return Ok() ? *value_ : std::move(fallback); }

  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }

 private:
  std::optional<T> value_;
  Error err_;
};

}  // namespace tolvy::base
