// Cancellation contexts over std::stop_source: a context is cancelled when its own cancel function runs or
// when its parent is cancelled, and carries values looked up along its chain.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "tolvy/base/error.hpp"

namespace tolvy::base {

// The error of a cancelled context: "context canceled".
const Error& ErrCanceled();

class Context {
 public:
  // A default context is the background context: never cancelled, no values.
  Context();

  // No error while the context is live; ErrCanceled() once it is cancelled.
  Error Err() const;
  // Whether the context is cancelled.
  bool Done() const;
  // The token that reports cancellation; use it with std::stop_callback to react to it.
  std::stop_token Token() const;

  // Waits until the context is cancelled or the time has passed; true when cancelled.
  bool WaitFor(std::chrono::nanoseconds timeout) const;
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

  // The value stored under key by the nearest WithValue, or an empty std::any.
  std::any Value(std::string_view key) const;

  struct Node;

 private:
  explicit Context(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;

  friend Context Background();
  friend std::pair<Context, std::function<void()>> WithCancel(const Context& parent);
  friend Context WithoutCancel(const Context& parent);
  friend Context WithValue(const Context& parent, std::string key, std::any value);
};

using CancelFunc = std::function<void()>;

Context Background();
// A child that is cancelled by the returned function (idempotent, callable from any thread) or with its
// parent.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);
// A child that keeps the parent's values but is never cancelled.
Context WithoutCancel(const Context& parent);
Context WithValue(const Context& parent, std::string key, std::any value);

}  // namespace tolvy::base
