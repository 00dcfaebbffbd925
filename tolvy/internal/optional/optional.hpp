// A value that may be left unset, so that "not given" differs from the zero value (web-view preferences
// whose platform default must stay untouched unless the application chose otherwise).
#pragma once

namespace tolvy::internal::optional {

template <typename T>
class Var {
 public:
  Var() = default;

  // The value, or T's zero value when unset.
  T Get() const { return set_ ? val_ : T{}; }
  void Set(T value) {
    val_ = value;
    set_ = true;
  }
  bool IsSet() const { return set_; }
  void Unset() {
    val_ = T{};
    set_ = false;
  }

 private:
  T val_{};
  bool set_ = false;
};

}  // namespace tolvy::internal::optional
