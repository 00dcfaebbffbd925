/*
 * Keeps cancels per window in arrival-ordered deques under one mutex. An atomic count of all
 * entries lets Take skip the lock when nothing is kept. Remember and Take both sweep expired
 * entries before acting.
 */
#include "tolvy/application/services/early_cancels.hpp"

#include <algorithm>

namespace tolvy::application {

bool earlyCancels::Remember(uint32_t window, const std::string& callID) {
  if (callID.empty() || callID.size() > kMaxEarlyCancelIDBytes) return false;
  const auto now = now_();
  std::lock_guard lock(mu_);
  // Sweeping first keeps expired entries from counting against either bound.
  sweep(now);
  std::deque<entry>& list = windows_[window];
  // A repeated ID is accepted without a second entry or a new expiry.
  if (std::any_of(list.begin(), list.end(), [&](const entry& e) { return e.callID == callID; })) return true;
  if (list.size() >= limits_.perWindow) {
    list.pop_front();
    count_.fetch_sub(1);
  }
  // Checked after the eviction, so a full window can still replace its oldest entry.
  if (count_.load() >= limits_.total) {
    // Drops the empty list that windows_[window] has just created.
    if (list.empty()) windows_.erase(window);
    return false;
  }
  list.push_back(entry{callID, now + limits_.lifetime});
  count_.fetch_add(1);
  return true;
}

bool earlyCancels::Take(uint32_t window, const std::string& callID) {
  if (count_.load() == 0) return false;
  const auto now = now_();
  std::lock_guard lock(mu_);
  sweep(now);
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  std::deque<entry>& list = it->second;
  auto pos = std::find_if(list.begin(), list.end(), [&](const entry& e) { return e.callID == callID; });
  if (pos == list.end()) return false;
  list.erase(pos);
  count_.fetch_sub(1);
  if (list.empty()) windows_.erase(it);
  return true;
}

size_t earlyCancels::Size() const { return count_.load(); }

void earlyCancels::sweep(std::chrono::steady_clock::time_point now) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    std::deque<entry>& list = it->second;
    while (!list.empty() && list.front().expires <= now) {
      list.pop_front();
      count_.fetch_sub(1);
    }
    it = list.empty() ? windows_.erase(it) : std::next(it);
  }
}

}  // namespace tolvy::application
