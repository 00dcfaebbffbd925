// Aborting a reply that cannot be completed.
#pragma once

#include "tolvy/base/error.hpp"
#include "tolvy/base/http/handler.hpp"

namespace tolvy::base::http {

// Raised with base::Panic by a handler whose reply cannot be completed after its status went out (a
// proxied reply cut off mid-body): the client then sees the reply fail instead of a shorter one that looks
// whole. Callers that serve requests recognise it and log nothing more.
inline const base::Error& ErrAbortHandler() {
  static const auto* err = new base::Error(base::NewError("net/http: abort Handler"));
  return *err;
}

// Implemented by writers that can end a reply as a failure the client sees. Found at run time: use
// Abort(w, cause) below rather than casting by hand.
class Aborter {
 public:
  virtual ~Aborter() = default;
  // Ends the reply as failed; only the first end of a reply counts.
  virtual void Abort(const base::Error& cause) = 0;
};

// Aborts w when it supports aborting; false when it does not.
inline bool Abort(ResponseWriter& w, const base::Error& cause) {
  auto* aborter = dynamic_cast<Aborter*>(&w);
  if (aborter == nullptr) return false;
  aborter->Abort(cause);
  return true;
}

}  // namespace tolvy::base::http
