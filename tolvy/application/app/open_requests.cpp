#include "tolvy/application/app/open_requests.hpp"

#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

openRequests& openRequests::process() {
  static auto* limits = new openRequests(kMaxWindowRequests, kMaxOpenRequests);
  return *limits;
}

base::Error openRequests::take() {
  std::lock_guard lock(mu_);
  if (open_ >= total_) {
    return base::Errorf("request refused: the application has %d requests open, the most it may hold", total_);
  }
  ++open_;
  return nullptr;
}

void openRequests::give() {
  std::lock_guard lock(mu_);
  if (open_ > 0) --open_;
}

base::Error openRequests::takeCall(uint32_t window) {
  std::lock_guard lock(mu_);
  size_t& mine = byWindow_[window];
  if (mine >= perWindow_) {
    return base::Errorf("request refused: window %d has %d requests open, the most one window may hold", window,
                        perWindow_);
  }
  ++mine;
  return nullptr;
}

void openRequests::giveCall(uint32_t window) {
  std::lock_guard lock(mu_);
  auto it = byWindow_.find(window);
  if (it == byWindow_.end()) return;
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

base::Error callShare::take(std::stop_token stopped) {
  if (base::Error refused = limits_.takeCall(window_)) return refused;
  held_.store(true);
  // Runs at once when the request was stopped already.
  onStop_.emplace(std::move(stopped), [this] { leave(); });
  return nullptr;
}

void callShare::leave() {
  if (held_.exchange(false)) limits_.giveCall(window_);
}

callShare::~callShare() {
  onStop_.reset();  // waits for a stop that is giving the place back
  leave();
}

}  // namespace tolvy::application
