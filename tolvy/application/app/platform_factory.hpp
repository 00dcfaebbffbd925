#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace tolvy::application {

// The maker of a model object's platform object, which tests replace; without a replacement the build's own
// maker is used. The replacement is copied out under the lock and called outside it.
template <typename Impl, typename Model>
class platformFactory {
 public:
  using Maker = std::function<std::shared_ptr<Impl>(Model&)>;

  void Set(Maker maker) {
    std::lock_guard lock(mu_);
    maker_ = std::move(maker);
  }

  template <typename Fallback>
  std::shared_ptr<Impl> Make(Model& model, Fallback&& fallback) const {
    Maker maker;
    {
      std::lock_guard lock(mu_);
      maker = maker_;
    }
    return maker ? maker(model) : std::forward<Fallback>(fallback)(model);
  }

 private:
  mutable std::mutex mu_;
  Maker maker_;
};

}  // namespace tolvy::application
