#include "tolvy/application/app/open_requests.hpp"

#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

openRequests& openRequests::process() {
  static auto* limits = new openRequests(kMaxWindowRequests, kMaxOpenRequests);
  return *limits;
}

base::Error openRequests::take(uint32_t window) {
  std::lock_guard lock(mu_);
  size_t& mine = byWindow_[window];
  if (mine >= perWindow_) {
    return base::Errorf("request refused: window %d has %d requests open, the most one window may hold", window,
                        perWindow_);
  }
  if (open_ >= total_) {
    if (mine == 0) byWindow_.erase(window);
    return base::Errorf("request refused: the application has %d requests open, the most it may hold", total_);
  }
  ++mine;
  ++open_;
  return nullptr;
}

void openRequests::give(uint32_t window) {
  std::lock_guard lock(mu_);
  auto it = byWindow_.find(window);
  if (it == byWindow_.end()) return;
  --open_;
  if (--it->second == 0) byWindow_.erase(it);
}

size_t openRequests::open() const {
  std::lock_guard lock(mu_);
  return open_;
}

size_t openRequests::open(uint32_t window) const {
  std::lock_guard lock(mu_);
  auto it = byWindow_.find(window);
  return it == byWindow_.end() ? 0 : it->second;
}

}  // namespace tolvy::application
