/*
 * Contexts are immutable nodes linked to their parents by shared pointers: value lookups walk up
 * the chain, and cancellation travels through stop tokens. Each WithCancel node owns a stop source
 * and registers a callback on its parent's token that stops it, while WithValue nodes share their
 * parent's token and WithoutCancel nodes hold a default token that can never stop. The background
 * node is one shared instance with no parent.
 */
#include "tolvy/base/context.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tolvy::base {

struct Context::Node {
  std::shared_ptr<const Node> parent;  // for value lookup
  std::stop_token token;               // cancellation seen by this context
  std::string key;
  std::any value;
  bool hasValue = false;
  // Present only on contexts made by WithCancel: links the parent's cancellation to this one.
  struct Link {
    std::stop_source source;
    std::optional<std::stop_callback<std::function<void()>>> fromParent;
  };
  std::shared_ptr<Link> link;
};

const Error& ErrCanceled() {
  // Never deleted, so the reference stays valid through static destruction at exit; the background
  // node below is kept the same way.
  static const Error* err = new Error(NewError("context canceled"));
  return *err;
}

namespace {

std::shared_ptr<const Context::Node> backgroundNode() {
  static const auto* node = new std::shared_ptr<const Context::Node>(std::make_shared<Context::Node>());
  return *node;
}

}  // namespace

Context::Context() : node_(backgroundNode()) {}

Context Background() { return Context(backgroundNode()); }

Error Context::Err() const { return Done() ? ErrCanceled() : Error(); }

bool Context::Done() const { return node_->token.stop_requested(); }

std::stop_token Context::Token() const { return node_->token; }

bool Context::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  std::stop_token token = node_->token;
  // A default token can never be stopped, so the wait becomes a plain sleep that ends in false.
  if (!token.stop_possible()) {
    std::this_thread::sleep_until(deadline);
    return false;
  }
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // The stop_token overload wakes when a stop is requested; because the predicate is always false,
  // the call returns false, so the stop is read again to tell cancellation from the deadline.
  return cv.wait_until(lock, token, deadline, [] { return false; }) || token.stop_requested();
}

bool Context::WaitFor(std::chrono::nanoseconds timeout) const {
  return WaitUntil(std::chrono::steady_clock::now() + timeout);
}

std::any Context::Value(std::string_view key) const {
  // Nearest first, so an inner key shadows the same key further up.
  for (const Node* n = node_.get(); n != nullptr; n = n->parent.get()) {
    if (n->hasValue && n->key == key) return n->value;
  }
  return {};
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto node = std::make_shared<Context::Node>();
  node->parent = parent.node_;
  node->link = std::make_shared<Context::Node::Link>();
  node->token = node->link->source.get_token();
  std::stop_token parentToken = parent.node_->token;
  // If the parent is already stopped, constructing the callback runs it at once, so the child is
  // born cancelled.
  if (parentToken.stop_possible()) {
    // Holds only a weak reference, so a long-lived parent does not keep cancelled children alive.
    std::weak_ptr<Context::Node::Link> weak = node->link;
    node->link->fromParent.emplace(parentToken, std::function<void()>([weak] {
                                     if (auto link = weak.lock()) link->source.request_stop();
                                   }));
  }
  // The copied stop source shares the stop state, so cancel works after the context is gone; a
  // second request_stop does nothing.
  CancelFunc cancel = [source = node->link->source]() mutable { source.request_stop(); };
  return {Context(std::move(node)), std::move(cancel)};
}

Context WithoutCancel(const Context& parent) {
  auto node = std::make_shared<Context::Node>();
  node->parent = parent.node_;
  return Context(std::move(node));
}

Context WithValue(const Context& parent, std::string key, std::any value) {
  auto node = std::make_shared<Context::Node>();
  node->parent = parent.node_;
  node->token = parent.node_->token;
  node->key = std::move(key);
  node->value = std::move(value);
  node->hasValue = true;
  return Context(std::move(node));
}

}  // namespace tolvy::base
