/*
 * Bounds the queue by count and bytes and keeps a running byte total, so push never re-sums the
 * queue. take moves everything out and resets the total and the drop count.
 */
#include "tolvy/application/windows/pending_scripts.hpp"

#include <iterator>
#include <utility>

namespace tolvy::application {

size_t pendingScripts::push(std::string script) {
  // Without this check, an oversize script would evict every other script before evicting itself.
  if (script.size() > maxBytes_) {
    ++dropped_;
    return 1;
  }
  bytes_ += script.size();
  scripts_.push_back(std::move(script));
  size_t dropped = 0;
  // For example, with a bound of 10 bytes, holding 8 and then pushing 6 gives 14, and dropping the
  // 4-byte oldest leaves 10.
  while (scripts_.size() > maxCount_ || bytes_ > maxBytes_) {
    bytes_ -= scripts_.front().size();
    scripts_.pop_front();
    ++dropped;
  }
  dropped_ += dropped;
  return dropped;
}

std::vector<std::string> pendingScripts::take() {
  std::vector<std::string> out(std::make_move_iterator(scripts_.begin()), std::make_move_iterator(scripts_.end()));
  scripts_.clear();
  bytes_ = 0;
  dropped_ = 0;
  return out;
}

}  // namespace tolvy::application
