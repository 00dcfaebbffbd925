// Aborting a reply that cannot be completed.
#pragma once

#include "tolvy/base/error.hpp"

namespace tolvy::base::http {

// Raised with base::Panic by a handler whose reply cannot be completed after its status went out (a
// proxied reply cut off mid-body): the client then sees the reply fail instead of a shorter one that looks
// whole. Callers that serve requests recognise it and log nothing more.
inline const Error& ErrAbortHandler() {
  static const auto* err = new Error(NewError("net/http: abort Handler"));
  return *err;
}

}  // namespace tolvy::base::http
