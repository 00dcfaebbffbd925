// Scope guard: runs a function when the scope ends, however it ends.
#pragma once

#include <utility>

namespace tolvy::base {

template <typename F>
class Defer {
 public:
  explicit Defer(F fn) : fn_(std::move(fn)) {}
  ~Defer() {
    if (armed_) fn_();
  }
  Defer(const Defer&) = delete;
  Defer& operator=(const Defer&) = delete;
  // Disarms the guard: the function will not run.
  void Cancel() noexcept { armed_ = false; }

 private:
  F fn_;
  bool armed_ = true;
};

}  // namespace tolvy::base
