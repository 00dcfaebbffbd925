// Errors of runtime calls that say which kind of call went wrong. Their text is what a page receives as the
// body of a failed call: "<kind>: <message>", then ": <cause>" when there is one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::errs {

// The kind of a runtime-call error, as its text.
using ErrorType = std::string_view;

inline constexpr ErrorType kInvalidWindowCall = "Invalid window call";
inline constexpr ErrorType kInvalidApplicationCall = "Invalid application call";
inline constexpr ErrorType kInvalidBrowserCall = "Invalid browser call";
inline constexpr ErrorType kInvalidClipboardCall = "Invalid clipboard call";
inline constexpr ErrorType kInvalidScreensCall = "Invalid screens call";
inline constexpr ErrorType kInvalidDialogCall = "Invalid dialog call";
inline constexpr ErrorType kInvalidContextMenuCall = "Invalid context menu call";
inline constexpr ErrorType kInvalidEventsCall = "Invalid events call";
inline constexpr ErrorType kInvalidSystemCall = "Invalid system call";
inline constexpr ErrorType kInvalidIOSCall = "Invalid iOS call";
inline constexpr ErrorType kInvalidAndroidCall = "Invalid Android call";
inline constexpr ErrorType kInvalidBindingCall = "Invalid binding call";
inline constexpr ErrorType kBindingCallFailed = "Binding call failed";
inline constexpr ErrorType kInvalidRuntimeCall = "Invalid runtime call";

// One runtime-call error: a kind, a message formatted when the error is made, and an optional cause that
// Is and As see through.
class tolvyError final : public base::ErrorValue {
 public:
  tolvyError(base::Error cause, std::string msg, errs::ErrorType errorType)
      : cause_(std::move(cause)), msg_(std::move(msg)), errorType_(errorType) {}

  std::string Message() const override;
  std::vector<base::Error> Causes() const override;

  const base::Error& Cause() const noexcept { return cause_; }
  const base::Error& Unwrap() const noexcept { return cause_; }
  const std::string& Msg() const noexcept { return msg_; }
  errs::ErrorType ErrorType() const noexcept { return errorType_; }

 private:
  base::Error cause_;
  std::string msg_;
  errs::ErrorType errorType_;
};

// A new error of the kind, without cause.
template <typename... Args>
base::Error Newf(ErrorType kind, std::string_view format, const Args&... args) {
  return base::MakeError<tolvyError>(nullptr, base::Sprintf(format, args...), kind);
}

// An error of the kind around cause; no error at all when there is no cause.
template <typename... Args>
base::Error Wrapf(ErrorType kind, const base::Error& cause, std::string_view format, const Args&... args) {
  if (!cause) return nullptr;
  return base::MakeError<tolvyError>(cause, base::Sprintf(format, args...), kind);
}

// The kind of the nearest runtime-call error along err's chain; empty when there is none.
ErrorType KindOf(const base::Error& err);

// One constructor per kind, named after it.
#define TOLVY_ERRS_NEW(Name, kind)                                                       \
  template <typename... Args>                                                           \
  base::Error New##Name##Errorf(std::string_view format, const Args&... args) {        \
    return Newf(kind, format, args...);                                                 \
  }
#define TOLVY_ERRS_WRAP(Name, kind)                                                                  \
  template <typename... Args>                                                                       \
  base::Error Wrap##Name##Errorf(const base::Error& cause, std::string_view format, const Args&... args) { \
    return Wrapf(kind, cause, format, args...);                                                     \
  }

TOLVY_ERRS_NEW(InvalidWindowCall, kInvalidWindowCall)
TOLVY_ERRS_NEW(InvalidApplicationCall, kInvalidApplicationCall)
TOLVY_ERRS_NEW(InvalidBrowserCall, kInvalidBrowserCall)
TOLVY_ERRS_NEW(InvalidClipboardCall, kInvalidClipboardCall)
TOLVY_ERRS_NEW(InvalidScreensCall, kInvalidScreensCall)
TOLVY_ERRS_NEW(InvalidDialogCall, kInvalidDialogCall)
TOLVY_ERRS_NEW(InvalidContextMenuCall, kInvalidContextMenuCall)
TOLVY_ERRS_NEW(InvalidEventsCall, kInvalidEventsCall)
TOLVY_ERRS_NEW(InvalidSystemCall, kInvalidSystemCall)
TOLVY_ERRS_NEW(InvalidIOSCall, kInvalidIOSCall)
TOLVY_ERRS_NEW(InvalidAndroidCall, kInvalidAndroidCall)
TOLVY_ERRS_NEW(InvalidBindingCall, kInvalidBindingCall)
TOLVY_ERRS_NEW(BindingCallFailed, kBindingCallFailed)
TOLVY_ERRS_NEW(InvalidRuntimeCall, kInvalidRuntimeCall)

TOLVY_ERRS_WRAP(InvalidWindowCall, kInvalidWindowCall)
TOLVY_ERRS_WRAP(InvalidBrowserCall, kInvalidBrowserCall)
TOLVY_ERRS_WRAP(InvalidScreensCall, kInvalidScreensCall)
TOLVY_ERRS_WRAP(InvalidDialogCall, kInvalidDialogCall)
TOLVY_ERRS_WRAP(InvalidContextMenuCall, kInvalidContextMenuCall)
TOLVY_ERRS_WRAP(InvalidBindingCall, kInvalidBindingCall)
TOLVY_ERRS_WRAP(BindingCallFailed, kBindingCallFailed)
TOLVY_ERRS_WRAP(InvalidEventsCall, kInvalidEventsCall)
TOLVY_ERRS_WRAP(InvalidRuntimeCall, kInvalidRuntimeCall)

#undef TOLVY_ERRS_NEW
#undef TOLVY_ERRS_WRAP

}  // namespace tolvy::errs
