// The error a page receives for a failed binding call: {"message", "cause" (when present), "kind"}.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

// The kind of a failed call as the page names it.
using ErrorKind = std::string_view;
inline constexpr ErrorKind kReferenceError = "ReferenceError";
inline constexpr ErrorKind kTypeError = "TypeError";
inline constexpr ErrorKind kRuntimeError = "RuntimeError";

class CallError final : public base::ErrorValue {
 public:
  // cause is JSON text (a marshaller's output, or a list of them), or nothing.
  CallError(std::string message, std::optional<std::string> cause, ErrorKind kind)
      : message_(std::move(message)), cause_(std::move(cause)), kind_(kind) {}

  std::string Message() const override { return message_; }
  const std::optional<std::string>& Cause() const noexcept { return cause_; }
  ErrorKind Kind() const noexcept { return kind_; }

  // The error's JSON; fails when the cause is not valid JSON text.
  base::Result<std::string> MarshalJSON() const;

 private:
  std::string message_;
  std::optional<std::string> cause_;
  ErrorKind kind_;
};

}  // namespace tolvy::application
